#include "platform/BoundedPlist.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/PlistBounds.hpp"

namespace morvane {

PlistPointer parseBoundedPlist(std::span<const std::byte> bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const auto size = static_cast<std::uint32_t>(bytes.size());
    plist_t parsed = nullptr;
    if (isBinaryPlist(bytes)) {
        if (binaryPlistWithinBounds(bytes)) plist_from_bin(data, size, &parsed);
    } else if (xmlPlistWithinBounds(std::string_view(data, size))) {
        plist_from_xml(data, size, &parsed);
    }
    return PlistPointer(parsed);
}

}  // namespace morvane
