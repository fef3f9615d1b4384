#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

inline constexpr std::int64_t currentCacheVersion = 3;

// The scan cache record.
struct ScanFile {
    std::optional<std::int64_t> version;  // absent when the file had none
    double date = 0;                      // seconds since the reference date
    std::vector<std::string> roots;
    std::vector<BinaryHit> hits;
    SignatureMap signatures;
};

// Compact JSON (no indentation) with all keys; doubles round-trip exactly.
[[nodiscard]] std::string encodeScanFile(const ScanFile& file);
// Absent when the text is not JSON or any required place holds a value of the wrong type.
// Does not judge the version.
[[nodiscard]] std::optional<ScanFile> decodeScanFile(std::string_view text);

}  // namespace morvane
