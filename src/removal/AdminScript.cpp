#include "removal/AdminScript.hpp"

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

std::string adminScriptText(const std::vector<std::string>& paths, std::string_view home) {
    const std::string trashFolder = shellQuote(std::string(home) + "/.Trash");
    std::string script = "#!/bin/sh\n";
    for (const auto& path : paths)
        script += "mv -f " + shellQuote(path) + " " + trashFolder + "/ 2>/dev/null || true\n";
    return script;
}

}  // namespace morvane
