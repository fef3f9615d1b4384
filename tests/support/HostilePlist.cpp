#include "support/HostilePlist.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace morvane::test {

namespace {

constexpr std::size_t referenceSize = 4;
constexpr std::size_t offsetSize = 8;
constexpr std::uint8_t asciiMarker = 0x50;
constexpr std::uint8_t arrayMarker = 0xA0;
constexpr std::uint8_t dictionaryMarker = 0xD0;
constexpr std::uint8_t inlineCountLimit = 0x0F;
constexpr std::uint8_t fourByteInteger = 0x12;

void appendBigEndian(std::string& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A binary property list written object by object; references are object numbers.
class BinaryPlistWriter {
  public:
    std::uint32_t string(std::string_view text) {
        std::string object = header(asciiMarker, text.size());
        object += text;
        return add(std::move(object));
    }
    std::uint32_t array(const std::vector<std::uint32_t>& elements) {
        std::string object = header(arrayMarker, elements.size());
        for (const auto element : elements) appendBigEndian(object, element, referenceSize);
        return add(std::move(object));
    }
    std::uint32_t dictionary(const std::vector<std::uint32_t>& keys,
                             const std::vector<std::uint32_t>& values) {
        std::string object = header(dictionaryMarker, keys.size());
        for (const auto key : keys) appendBigEndian(object, key, referenceSize);
        for (const auto value : values) appendBigEndian(object, value, referenceSize);
        return add(std::move(object));
    }
    // Reserves an object number to be filled in later, for references to what comes after.
    std::uint32_t reserve() { return add({}); }
    void fill(std::uint32_t number, std::uint32_t filledFrom) {
        objects_[number] = objects_[filledFrom];
    }

    [[nodiscard]] std::string bytes(std::uint32_t root) const {
        std::string out = "bplist00";
        std::vector<std::uint64_t> offsets;
        for (const auto& object : objects_) {
            offsets.push_back(out.size());
            out += object;
        }
        const std::uint64_t table = out.size();
        for (const auto offset : offsets) appendBigEndian(out, offset, offsetSize);
        out.append(6, '\0');
        out += static_cast<char>(offsetSize);
        out += static_cast<char>(referenceSize);
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, root, 8);
        appendBigEndian(out, table, 8);
        return out;
    }

  private:
    static std::string header(std::uint8_t marker, std::size_t count) {
        std::string out;
        if (count < inlineCountLimit) {
            out += static_cast<char>(marker | count);
        } else {
            out += static_cast<char>(marker | inlineCountLimit);
            out += static_cast<char>(fourByteInteger);
            appendBigEndian(out, count, 4);
        }
        return out;
    }
    std::uint32_t add(std::string object) {
        objects_.push_back(std::move(object));
        return static_cast<std::uint32_t>(objects_.size() - 1);
    }

    std::vector<std::string> objects_;
};

// The root dictionary's keys and string values, with "Nested" last; its value is `nested`.
std::uint32_t infoDictionary(BinaryPlistWriter& writer, std::uint32_t nested) {
    const std::vector<std::uint32_t> keys = {writer.string("CFBundleIdentifier"),
                                             writer.string("CFBundleExecutable"),
                                             writer.string("Nested")};
    const std::vector<std::uint32_t> values = {writer.string(hostileIdentifier),
                                               writer.string("Hostile"), nested};
    return writer.dictionary(keys, values);
}

std::string nestedXml(std::size_t depth) {
    const std::size_t arrays = depth > 1 ? depth - 1 : 0;
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "<key>CFBundleIdentifier</key><string>";
    out += hostileIdentifier;
    out += "</string>\n<key>CFBundleExecutable</key><string>Hostile</string>\n";
    if (arrays > 0) {
        out += "<key>Nested</key>";
        for (std::size_t i = 0; i < arrays; ++i) out += "<array>";
        for (std::size_t i = 0; i < arrays; ++i) out += "</array>";
        out += "\n";
    }
    out += "</dict>\n</plist>\n";
    return out;
}

std::string nestedBinary(std::size_t depth) {
    BinaryPlistWriter writer;
    const std::size_t arrays = depth > 1 ? depth - 1 : 0;
    // The innermost array first, so that each array refers to one already written.
    std::uint32_t inner = writer.array({});
    for (std::size_t i = 1; i < arrays; ++i) inner = writer.array({inner});
    return writer.bytes(infoDictionary(writer, inner));
}

}  // namespace

std::string nestedInfoPlist(PlistForm form, std::size_t depth) {
    return form == PlistForm::xml ? nestedXml(depth) : nestedBinary(depth);
}

std::string cyclicInfoPlist() {
    BinaryPlistWriter writer;
    const std::uint32_t root = writer.reserve();
    const std::uint32_t loop = writer.array({root});
    writer.fill(root, infoDictionary(writer, loop));
    return writer.bytes(root);
}

std::string sharedInfoPlist(std::size_t levels) {
    BinaryPlistWriter writer;
    std::uint32_t inner = writer.string("leaf");
    for (std::size_t i = 0; i < levels; ++i) inner = writer.array({inner, inner});
    return writer.bytes(infoDictionary(writer, inner));
}

}  // namespace morvane::test
