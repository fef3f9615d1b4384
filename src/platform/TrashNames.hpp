#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// The longest name an item may take in a Trash: its restore record is NAME.trashinfo, and a
// file name holds at most 255 bytes.
inline constexpr std::size_t longestTrashName = 245;

// The `copy`th name tried for an item whose own name is `name`: the name itself for copy 1, then
// "NAME 2", "NAME 3", ... Every claim of a Trash name goes through here. A candidate longer than
// longestTrashName keeps its extension and its number and loses the end of the rest, cut where
// no UTF-8 character is split.
[[nodiscard]] std::string trashName(std::string_view name, int copy);

}  // namespace morvane
