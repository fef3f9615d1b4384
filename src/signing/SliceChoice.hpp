#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "signing/FileReader.hpp"

namespace morvane {

// A byte range of a file.
struct FileRange {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The Mach-O image an Apple Silicon Mac would run from this file: the whole file when it is a
// single Mach-O, else the universal slice for arm64e, then arm64, then x86_64, else the first.
// Absent when the file is neither, or the chosen slice does not lie inside it.
[[nodiscard]] std::optional<FileRange> chooseSlice(const FileReader& file);

// Every Mach-O image of the file: the whole file when it is a single Mach-O, else each universal
// slice, in stored order. Empty when the file is neither, or some slice does not lie inside it:
// a slice that cannot be read cannot be judged either.
[[nodiscard]] std::vector<FileRange> allSlices(const FileReader& file);

}  // namespace morvane
