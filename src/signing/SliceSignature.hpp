#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "signing/FileReader.hpp"
#include "signing/SliceChoice.hpp"

namespace morvane {

// The embedded signature of the slice an Apple Silicon Mac would run, with the open file so
// its pages can be hashed.
struct SliceSignature {
    FileReader file;
    FileRange slice;
    std::vector<std::byte> blob;
};

// Reads the header, the load commands and the signature blob of the chosen slice; absent when
// the file is not Mach-O or carries no signature that lies inside its slice.
[[nodiscard]] std::optional<SliceSignature> readSliceSignature(const std::string& path);
// The same from a file already open.
[[nodiscard]] std::optional<SliceSignature> readSliceSignature(FileReader file);

}  // namespace morvane
