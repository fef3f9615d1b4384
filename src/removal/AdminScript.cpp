/*
 * Builds the text of a shell script that moves items into the Trash, and picks the names they take
 * there. namesInTrash lists the folder once and pairs each source with a free name;
 * adminScriptText turns such pairs into lines and touches no file itself. Paths and names enter
 * the script only through shellQuote.
 */
#include "removal/AdminScript.hpp"

#include <filesystem>
#include <set>

#include "platform/TrashNames.hpp"
#include "removal/VolumeNames.hpp"

namespace morvane {

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        // The word is closed, an escaped quote added and the word opened again: it's becomes
        // 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

// "/a/b//" gives "b"; "/" keeps its one slash and gives an empty name.
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    return std::string(path.substr(path.rfind('/') + 1));  // npos + 1 is 0
}

namespace {

std::string_view moveCommand(MoveTool tool) {
    return tool == MoveTool::gnu ? "mv -n -T " : "mv -n -h ";
}

// A listing error does not throw: it ends the loop with the keys read so far.
std::set<std::string> entryKeys(const std::string& folder) {
    std::set<std::string> keys;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        keys.insert(volumeNameKey(it->path().filename().string()));
    return keys;
}

}  // namespace

std::string adminScriptText(const AdminScriptPlan& plan) {
    const std::string folder = shellQuote(plan.trashFolder);
    const std::string refuse = " || exit " + std::to_string(adminTrashRefusedStatus) + "\n";
    std::string script = "#!/bin/sh\n";
    // Keeps the shell from expanding a * among the fields of the unquoted ls output below.
    script += "set -f\n";
    script += "cd -P " + folder + " 2>/dev/null" + refuse;
    script += "[ \"$(pwd -P)\" = " + folder + " ]" + refuse;
    // The third field of a long listing with numeric ids is the owner's id.
    script += "set -- $(ls -ldn .)\n";
    script += "[ \"$3\" = " + shellQuote(std::to_string(plan.ownerUid)) + " ]" + refuse;
    for (const auto& move : plan.moves)
        script += std::string(moveCommand(plan.tool)) + shellQuote(move.source) + " " +
                  shellQuote("./" + move.name) + " 2>/dev/null || true\n";
    return script;
}

std::vector<AdminMove> namesInTrash(const std::vector<std::string>& sources,
                                    const std::string& trashFolder) {
    std::set<std::string> taken = entryKeys(trashFolder);
    std::vector<AdminMove> moves;
    for (const auto& source : sources) {
        const std::string name = lastPathComponent(source);
        std::string candidate = trashName(name, 1);
        // Keys are compared but the candidate itself is stored: /a/x and /b/x going into an empty
        // Trash become "x" and "x 2".
        for (int copy = 2; taken.contains(volumeNameKey(candidate)); ++copy)
            candidate = trashName(name, copy);
        taken.insert(volumeNameKey(candidate));
        moves.push_back({source, candidate});
    }
    return moves;
}

}  // namespace morvane
