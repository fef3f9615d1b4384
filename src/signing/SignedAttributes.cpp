#include "signing/SignedAttributes.hpp"

#include <cstdint>

#include "signing/BerReader.hpp"

namespace morvane {

namespace {

constexpr std::uint8_t tagSequence = 0x30;
constexpr std::uint8_t tagSet = 0x31;
constexpr std::uint8_t tagContextZero = 0xA0;
constexpr std::uint8_t tagObjectIdentifier = 0x06;
constexpr std::uint8_t indefiniteLength = 0x80;
// SignedData: version, digestAlgorithms, encapContentInfo come before the optional parts.
constexpr std::size_t firstOptionalSignedDataField = 3;
// SignerInfo: version, sid, digestAlgorithm, then [0] signedAttrs.
constexpr std::size_t signedAttributesField = 3;

std::optional<BerElement> onlyChild(const BerElement& element, std::uint8_t tag) {
    const auto children = berChildren(element);
    if (!children || children->empty() || children->front().tag != tag) return std::nullopt;
    return children->front();
}

// The signerInfos SET is the last field of SignedData.
std::optional<BerElement> firstSignerInfo(const BerElement& signedData) {
    const auto fields = berChildren(signedData);
    if (!fields || fields->size() <= firstOptionalSignedDataField || fields->back().tag != tagSet)
        return std::nullopt;
    return onlyChild(fields->back(), tagSequence);
}

std::optional<BerElement> signedDataOf(ByteView cmsDer) {
    const auto contentInfo = readBerElement(cmsDer);
    if (!contentInfo || contentInfo->tag != tagSequence) return std::nullopt;
    const auto fields = berChildren(*contentInfo);
    if (!fields || fields->size() < 2 || (*fields)[1].tag != tagContextZero) return std::nullopt;
    return onlyChild((*fields)[1], tagSequence);
}

std::optional<SignedAttribute> attributeOf(const BerElement& element) {
    const auto fields = element.tag == tagSequence ? berChildren(element) : std::nullopt;
    if (!fields || fields->size() != 2 || (*fields)[0].tag != tagObjectIdentifier ||
        (*fields)[1].tag != tagSet)
        return std::nullopt;
    auto values = berChildren((*fields)[1]);
    if (!values) return std::nullopt;
    return SignedAttribute{(*fields)[0].content, std::move(*values)};
}

}  // namespace

std::optional<std::vector<SignedAttribute>> parseSignedAttributes(ByteView storedAttributes) {
    const auto set = readBerElement(storedAttributes);
    const auto elements = set && set->tag == tagSet ? berChildren(*set) : std::nullopt;
    if (!elements) return std::nullopt;
    std::vector<SignedAttribute> attributes;
    for (const auto& element : *elements) {
        auto attribute = attributeOf(element);
        if (!attribute) return std::nullopt;
        attributes.push_back(std::move(*attribute));
    }
    return attributes;
}

std::optional<std::vector<std::byte>> storedSignedAttributes(ByteView cmsDer) {
    const auto signedData = signedDataOf(cmsDer);
    const auto signerInfo = signedData ? firstSignerInfo(*signedData) : std::nullopt;
    const auto fields = signerInfo ? berChildren(*signerInfo) : std::nullopt;
    if (!fields || fields->size() <= signedAttributesField) return std::nullopt;
    const auto& attributes = (*fields)[signedAttributesField];
    // An indefinite length cannot be what was signed: the signature covers a DER SET.
    if (attributes.tag != tagContextZero || attributes.whole.size() < 2 ||
        std::to_integer<std::uint8_t>(attributes.whole[1]) == indefiniteLength)
        return std::nullopt;
    std::vector<std::byte> bytes(attributes.whole.begin(), attributes.whole.end());
    bytes.front() = std::byte{tagSet};
    return bytes;
}

}  // namespace morvane
