#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/ArchNames.hpp"

namespace morvane {

// One Mach-O file found by a scan.
struct BinaryHit {
    std::string path;
    ArchNames archs;  // distinct CPU names, in no particular order
    std::int64_t size = 0;
    double mtime = 0;  // seconds since the reference date; 0 = not available
    double ctime = 0;  // creation time, same unit

    [[nodiscard]] const std::string& id() const { return path; }
    // The archs sorted ascending and joined with ", ".
    [[nodiscard]] std::string archsText() const;

    bool operator==(const BinaryHit&) const = default;
};

class JsonReader;

// Appends the hit as a JSON object with all five keys; path bytes are kept (see JsonWriter).
void appendJson(std::string& out, const BinaryHit& hit);
// Reads one hit object: "path", "archs", "size" (integer) and "mtime" are required, a missing or
// null "ctime" takes the "mtime", other keys are ignored; false on any missing key or any present
// value of the wrong type.
[[nodiscard]] bool readBinaryHit(JsonReader& reader, BinaryHit& hit);

// The JSON text of one hit, and the hit of a text that holds exactly one hit object.
[[nodiscard]] std::string toJson(const BinaryHit& hit);
[[nodiscard]] std::optional<BinaryHit> binaryHitFromJson(std::string_view text);

}  // namespace morvane

template <>
struct std::hash<morvane::BinaryHit> {
    std::size_t operator()(const morvane::BinaryHit& hit) const noexcept;
};
