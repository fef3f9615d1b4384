#include "removal/AdminScript.hpp"

#include <sys/stat.h>

#include <set>

namespace morvane {

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

namespace {

bool existsAt(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    return std::string(path.substr(path.rfind('/') + 1));  // npos + 1 is 0
}

// The destination word of one line: the Trash folder itself, or a free name inside it when the
// item's own name is taken there or by an earlier line.
std::string destinationFor(const std::string& path, const std::string& trash,
                           std::set<std::string>& namesUsed) {
    const std::string name = lastComponent(path);
    std::string candidate = name;
    for (int copy = 2; namesUsed.contains(candidate) || existsAt(trash + "/" + candidate); ++copy)
        candidate = name + " " + std::to_string(copy);
    namesUsed.insert(candidate);
    if (candidate == name) return shellQuote(trash) + "/";
    return shellQuote(trash + "/" + candidate);
}

}  // namespace

std::string adminScriptText(const std::vector<std::string>& paths, std::string_view home) {
    const std::string trash = std::string(home) + "/.Trash";
    std::set<std::string> namesUsed;
    std::string script = "#!/bin/sh\n";
    for (const auto& path : paths)
        script += "mv -f " + shellQuote(path) + " " + destinationFor(path, trash, namesUsed) +
                  " 2>/dev/null || true\n";
    return script;
}

}  // namespace morvane
