#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace morvane::test {

// Inverts the lowest bit of the byte at `at` in place.
void flipByte(const std::filesystem::path& path, std::size_t at);

// Writes `bytes` as the whole file, creating its parent folders.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace morvane::test
