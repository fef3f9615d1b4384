#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/fwd.hpp>

namespace morvane {

// One Mach-O file found by a scan.
struct BinaryHit {
    std::string path;
    std::vector<std::string> archs;  // distinct CPU names, in no particular order
    std::int64_t size = 0;
    double mtime = 0;  // seconds since the reference date; 0 = not available
    double ctime = 0;  // creation time, same unit

    [[nodiscard]] const std::string& id() const { return path; }
    // The archs sorted ascending and joined with ", ".
    [[nodiscard]] std::string archsText() const;

    bool operator==(const BinaryHit&) const = default;
};

// Writes all five keys.
[[nodiscard]] boost::json::object toJson(const BinaryHit& hit);
// Absent on any missing required key or any present value of the wrong type; a missing or null
// "ctime" takes the "mtime".
[[nodiscard]] std::optional<BinaryHit> binaryHitFromJson(const boost::json::value& value);

}  // namespace morvane

template <>
struct std::hash<morvane::BinaryHit> {
    std::size_t operator()(const morvane::BinaryHit& hit) const noexcept;
};
