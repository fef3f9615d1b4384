#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// Name of the administrator cleanup script inside its private folder.
inline constexpr std::string_view adminScriptName = "qf_sys_cleanup.sh";

// Shown when the administrator prompt was cancelled or refused, or the runner failed.
inline constexpr std::string_view adminFailureMessage =
    "System items were not removed (admin prompt cancelled or failed).";

// Why a system item is named in the alert when the script ran but it is not in the Trash.
inline constexpr std::string_view adminNotArrivedReason = "it did not reach the Trash";

// Shown when the script found the Trash folder missing, moved or not the user's, and so moved
// nothing.
inline constexpr std::string_view adminTrashRefusedMessage =
    "System items were not moved: the Trash folder is missing or not yours.";

// The script's exit status when it refuses the Trash folder.
inline constexpr int adminTrashRefusedStatus = 3;

// How the script tells mv never to replace the destination nor follow a link planted there.
enum class MoveTool {
    gnu,  // mv -n -T
    bsd,  // mv -n -h (the Mac's)
};

#ifdef __APPLE__
inline constexpr MoveTool nativeMoveTool = MoveTool::bsd;
#else
inline constexpr MoveTool nativeMoveTool = MoveTool::gnu;
#endif

// One system item and the name it takes inside the Trash folder (a single path component).
struct AdminMove {
    std::string source;
    std::string name;
    bool operator==(const AdminMove&) const = default;
};

// What one run moves where.
struct AdminScriptPlan {
    std::string trashFolder;  // the real path (no links) of the folder the items go into
    unsigned ownerUid = 0;    // its owner: the user the items are moved for
    MoveTool tool = nativeMoveTool;
    std::vector<AdminMove> moves;
};

// `text` as one literal POSIX shell word: wrapped in single quotes, each single quote inside
// written as '\''. No other character is special inside such a word.
[[nodiscard]] std::string shellQuote(std::string_view text);

// The cleanup script: "#!/bin/sh"; then it enters the Trash folder once ("cd -P") and goes on
// only when the folder it is in is the plan's real path and owned by the plan's user (root is
// running it, so "test -O" would ask about root), else it ends with adminTrashRefusedStatus,
// having moved nothing; then one line per move, in order, that renames the item to "./NAME"
// there without ever replacing or following what may be at that name, and never fails. Every
// line ends with a line feed. Since the folder is entered once, swapping it for a link later
// changes nothing.
[[nodiscard]] std::string adminScriptText(const AdminScriptPlan& plan);

// The name of each item of `sources` inside `trashFolder`: the first of trashName's candidates
// for its own last component ("NAME", "NAME 2", ..., each short enough) that compares (as the Mac's
// volumes compare names) unlike every entry of the folder and every name given to an earlier item.
[[nodiscard]] std::vector<AdminMove> namesInTrash(const std::vector<std::string>& sources,
                                                  const std::string& trashFolder);

// The last component of a path, trailing slashes ignored.
[[nodiscard]] std::string lastPathComponent(std::string_view path);

}  // namespace morvane
