#pragma once

namespace morvane {

// Seconds between the Unix epoch and the reference date 2001-01-01 00:00:00 UTC, in which every
// time of the program is kept.
inline constexpr double referenceDateOffset = 978307200.0;

[[nodiscard]] constexpr double referenceTimeFromUnix(double unixSeconds) {
    return unixSeconds - referenceDateOffset;
}

[[nodiscard]] constexpr double unixTimeFromReference(double referenceSeconds) {
    return referenceSeconds + referenceDateOffset;
}

}  // namespace morvane
