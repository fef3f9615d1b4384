#include "signing/BerReader.hpp"

namespace morvane {

namespace {

constexpr std::uint8_t highTagNumber = 0x1F;
constexpr std::uint8_t moreTagOctets = 0x80;
constexpr std::uint8_t longLengthBit = 0x80;
constexpr std::uint8_t indefiniteLength = 0x80;
constexpr std::size_t maxLengthOctets = 8;
// CMS nests a few levels; a deeper indefinite structure is hostile input.
constexpr int maxDepth = 32;

std::optional<BerElement> readAt(ByteView bytes, int depth);

// Contents of an indefinite-length element: children up to the end-of-contents octets.
std::optional<BerElement> indefinite(ByteView bytes, std::uint8_t tag, std::size_t headerSize,
                                     int depth) {
    std::size_t offset = headerSize;
    for (;;) {
        const auto first = readInteger<std::uint8_t>(bytes, offset, Endian::big);
        const auto second = readInteger<std::uint8_t>(bytes, offset + 1, Endian::big);
        if (!first || !second) return std::nullopt;
        if (*first == 0 && *second == 0) break;
        const auto child = readAt(bytes.subspan(offset), depth + 1);
        if (!child) return std::nullopt;
        offset += child->whole.size();
    }
    return BerElement{tag, bytes.first(offset + 2), bytes.subspan(headerSize, offset - headerSize)};
}

std::optional<BerElement> readAt(ByteView bytes, int depth) {
    if (depth > maxDepth) return std::nullopt;
    const auto tag = readInteger<std::uint8_t>(bytes, 0, Endian::big);
    if (!tag) return std::nullopt;
    std::size_t offset = 1;
    if ((*tag & highTagNumber) == highTagNumber) {
        std::optional<std::uint8_t> octet;
        do {
            octet = readInteger<std::uint8_t>(bytes, offset++, Endian::big);
            if (!octet) return std::nullopt;
        } while (*octet & moreTagOctets);
    }
    const auto lengthOctet = readInteger<std::uint8_t>(bytes, offset++, Endian::big);
    if (!lengthOctet) return std::nullopt;
    if (*lengthOctet == indefiniteLength) {
        if (!(*tag & berConstructedBit)) return std::nullopt;
        return indefinite(bytes, *tag, offset, depth);
    }
    std::uint64_t length = *lengthOctet;
    if (*lengthOctet & longLengthBit) {
        const std::size_t octets = *lengthOctet & ~longLengthBit;
        if (octets > maxLengthOctets) return std::nullopt;
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) {
            const auto octet = readInteger<std::uint8_t>(bytes, offset++, Endian::big);
            if (!octet) return std::nullopt;
            length = (length << 8) | *octet;
        }
    }
    const auto content = bytesAt(bytes, offset, length);
    if (!content) return std::nullopt;
    return BerElement{*tag, bytes.first(offset + content->size()), *content};
}

}  // namespace

std::optional<BerElement> readBerElement(ByteView bytes) { return readAt(bytes, 0); }

std::optional<std::vector<BerElement>> berChildren(const BerElement& element) {
    if (!(element.tag & berConstructedBit)) return std::nullopt;
    std::vector<BerElement> children;
    ByteView rest = element.content;
    while (!rest.empty()) {
        const auto child = readBerElement(rest);
        if (!child) return std::nullopt;
        children.push_back(*child);
        rest = rest.subspan(child->whole.size());
    }
    return children;
}

}  // namespace morvane
