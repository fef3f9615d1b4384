#include "homebrew/Utf8.hpp"

#include <cstdint>

namespace morvane {

namespace {

struct LeadByte {
    int continuations;
    std::uint8_t secondLow;   // allowed range of the second byte, narrower where needed to
    std::uint8_t secondHigh;  // exclude overlong forms, surrogates and values past U+10FFFF
};

constexpr std::uint8_t continuationLow = 0x80;
constexpr std::uint8_t continuationHigh = 0xBF;

// Per the well-formed byte sequences of Unicode (table 3-7).
bool classify(std::uint8_t lead, LeadByte& out) {
    if (lead >= 0xC2 && lead <= 0xDF)
        out = {1, continuationLow, continuationHigh};
    else if (lead == 0xE0)
        out = {2, 0xA0, continuationHigh};
    else if (lead == 0xED)
        out = {2, continuationLow, 0x9F};
    else if (lead >= 0xE1 && lead <= 0xEF)
        out = {2, continuationLow, continuationHigh};
    else if (lead == 0xF0)
        out = {3, 0x90, continuationHigh};
    else if (lead >= 0xF1 && lead <= 0xF3)
        out = {3, continuationLow, continuationHigh};
    else if (lead == 0xF4)
        out = {3, continuationLow, 0x8F};
    else
        return false;
    return true;
}

bool inRange(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
    return byte >= low && byte <= high;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    constexpr std::uint8_t asciiEnd = 0x80;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < asciiEnd) {
            ++i;
            continue;
        }
        LeadByte shape{};
        if (!classify(lead, shape)) return false;
        if (bytes.size() - i <= static_cast<std::size_t>(shape.continuations)) return false;
        if (!inRange(static_cast<std::uint8_t>(bytes[i + 1]), shape.secondLow, shape.secondHigh))
            return false;
        for (int k = 2; k <= shape.continuations; ++k) {
            if (!inRange(static_cast<std::uint8_t>(bytes[i + k]), continuationLow,
                         continuationHigh))
                return false;
        }
        i += static_cast<std::size_t>(shape.continuations) + 1;
    }
    return true;
}

}  // namespace morvane
