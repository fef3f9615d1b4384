#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace morvane {

// How far a property list may reach before it is refused unread. Real ones nest a handful of
// levels and hold at most a few hundred thousand values (the CodeResources seal of a very large
// bundle); libplist frees what it read by recursion and copies a shared binary object once for
// every reference to it, so a deeper or larger list could exhaust the stack or the memory.
inline constexpr std::size_t maxPlistDepth = 32;  // values on the way from the root, it included
inline constexpr std::uint64_t maxPlistNodes = 1u << 22;  // values once expanded
// A binary list names shared values once, but real ones hardly share more than their keys: past
// this many values per byte of the file, a small list is a bomb even below maxPlistNodes.
inline constexpr std::uint64_t maxPlistNodesPerByte = 16;
inline constexpr std::uint64_t maxPlistExpandedBytes = 256u << 20;  // their data and text

// A binary property list starts with these bytes; anything else is read as XML.
[[nodiscard]] bool isBinaryPlist(std::span<const std::byte> bytes);

// True when the XML property list `text` stays within the bounds as libplist reads it: every
// element counts (the outermost plist wrapper aside), comments, CDATA sections, processing
// instructions and the document type declaration are passed over as libplist passes over them.
// False for what libplist could not read either: a NUL byte, markup left open, an unknown "<!"
// declaration. Runs without recursion, in time linear in the text.
[[nodiscard]] bool xmlPlistWithinBounds(std::string_view text);

// True when the binary property list `bytes` is well formed as far as its structure goes (header,
// trailer, offsets and references inside the file, known object types), its references form no
// cycle, and the tree libplist would expand from it stays within the bounds. Runs without
// recursion, in time linear in the number of objects and references.
[[nodiscard]] bool binaryPlistWithinBounds(std::span<const std::byte> bytes);

}  // namespace morvane
