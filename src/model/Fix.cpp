#include "model/Fix.hpp"

#include <array>

namespace morvane {

namespace {

struct FixTraits {
    Fix fix;
    std::string_view raw;
    int rank;
    RgbColor light;
    RgbColor dark;
};

constexpr RgbColor greenLight{0.13, 0.50, 0.24};
constexpr RgbColor greenDark{0.35, 0.85, 0.48};

constexpr std::array<FixTraits, 5> traits = {{
    {Fix::apple, "Apple", 4, {0.52, 0.52, 0.55}, {0.60, 0.60, 0.63}},
    {Fix::homebrew, "brew", 0, greenLight, greenDark},
    {Fix::macports, "MacPorts", 1, greenLight, greenDark},
    {Fix::manual, "Manual", 2, {0.80, 0.34, 0.02}, {1.00, 0.62, 0.27}},
    {Fix::keep, "Keep", 3, {0.10, 0.42, 0.80}, {0.43, 0.67, 1.00}},
}};

const FixTraits& traitsOf(Fix fix) { return traits[static_cast<std::size_t>(fix)]; }

}  // namespace

std::string_view rawValue(Fix fix) { return traitsOf(fix).raw; }

std::optional<Fix> fixFromRawValue(std::string_view text) {
    for (const auto& entry : traits)
        if (entry.raw == text) return entry.fix;
    return std::nullopt;
}

int fixRank(Fix fix) { return traitsOf(fix).rank; }

RgbColor fixColor(Fix fix, Appearance appearance) {
    return appearance == Appearance::dark ? traitsOf(fix).dark : traitsOf(fix).light;
}

}  // namespace morvane
