#pragma once

#include <optional>
#include <string_view>

namespace morvane {

// The suggested remedy of a row; the raw value is the badge text.
enum class Fix { apple, homebrew, macports, manual, keep };

struct RgbColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const RgbColor&) const = default;
};

enum class Appearance { light, dark };

[[nodiscard]] std::string_view rawValue(Fix fix);
[[nodiscard]] std::optional<Fix> fixFromRawValue(std::string_view text);
// Sort key: homebrew 0, macports 1, manual 2, keep 3, apple 4.
[[nodiscard]] int fixRank(Fix fix);
// The badge colour (sRGB, alpha 1) for the given appearance.
[[nodiscard]] RgbColor fixColor(Fix fix, Appearance appearance);

}  // namespace morvane
