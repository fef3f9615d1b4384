#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "macho/ByteReader.hpp"

namespace morvane {

// One BER/DER element: its identifier octet, all of its bytes, and the bytes of its contents.
struct BerElement {
    std::uint8_t tag = 0;  // the first identifier octet (class, constructed bit, low tag number)
    ByteView whole;
    ByteView content;  // without the end-of-contents octets of an indefinite length
};

inline constexpr std::uint8_t berConstructedBit = 0x20;

// The element at the start of `bytes`, with definite or (for constructed elements) indefinite
// length. Absent when it does not lie wholly inside `bytes` or nests too deeply.
[[nodiscard]] std::optional<BerElement> readBerElement(ByteView bytes);

// The elements inside a constructed element, in order; absent when they are malformed.
[[nodiscard]] std::optional<std::vector<BerElement>> berChildren(const BerElement& element);

}  // namespace morvane
