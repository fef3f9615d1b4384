#include "platform/BundleInfo.hpp"

#include <cstdint>
#include <span>

#include "platform/BoundedPlist.hpp"
#include "platform/BundleLayout.hpp"
#include "platform/WholeFile.hpp"

namespace morvane {

namespace {

// Far beyond any real Info.plist; keeps a hostile file from being read whole.
constexpr std::uintmax_t maxInfoPlistSize = 8u << 20;

std::optional<std::string> stringValue(plist_t dictionary, const char* key) {
    const plist_t node = plist_dict_get_item(dictionary, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    // plist_get_string_val asserts on a string with an embedded NUL, which a hostile binary
    // plist can hold; such a string could also name another file than it seems to, so it counts
    // as no string at all.
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text) return std::nullopt;
    std::string value(text, static_cast<std::size_t>(length));
    if (value.find('\0') != std::string::npos) return std::nullopt;
    return value;
}

// Only a regular file of sensible size is read, so a FIFO or device never blocks us.
std::optional<std::string> readInfoPlist(const std::string& path) {
    return readWholeFile(path, maxInfoPlistSize);
}

}  // namespace

std::optional<BundleKeys> bundleKeysOf(std::string_view infoPlist) {
    const auto root = parseBoundedPlist(std::as_bytes(std::span(infoPlist)));
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return std::nullopt;
    return BundleKeys{stringValue(root.get(), "CFBundleExecutable"),
                      stringValue(root.get(), "NSExecutable"),
                      stringValue(root.get(), "CFBundleIdentifier"),
                      stringValue(root.get(), "CFBundleShortVersionString")};
}

std::optional<BundleKeys> PlistBundleInfo::keys(const std::string& bundlePath) const {
    const auto bytes = readInfoPlist(bundleLayout(bundlePath).infoPlist);
    if (!bytes) return std::nullopt;
    return bundleKeysOf(*bytes);
}

}  // namespace morvane
