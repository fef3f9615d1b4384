#pragma once

#include <cstddef>
#include <string>

namespace morvane::test {

enum class PlistForm { xml, binary };

inline constexpr const char* hostileIdentifier = "org.example.hostile";

// An Info.plist dictionary with CFBundleIdentifier hostileIdentifier, CFBundleExecutable "Hostile"
// and a key "Nested" whose arrays nest so that the deepest one lies `depth` values from the root,
// the root dictionary counted. Built without recursion, so any depth can be made.
[[nodiscard]] std::string nestedInfoPlist(PlistForm form, std::size_t depth);

// A binary Info.plist whose "Nested" array holds the root dictionary itself.
[[nodiscard]] std::string cyclicInfoPlist();

// A binary Info.plist whose "Nested" value starts `levels` arrays that each hold the next one
// twice: a few hundred bytes that expand to 2^levels values.
[[nodiscard]] std::string sharedInfoPlist(std::size_t levels);

}  // namespace morvane::test
