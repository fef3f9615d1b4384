// Feeds arbitrary bytes to the reader of a bundle's CodeResources: the property list, its rules
// (compiled only when tame) and its sealed entries, then matches the rules against typical paths.
// What the plain XML reader reads must be the seal the general reader through libplist gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "signing/PlainXmlSeal.hpp"
#include "signing/ResourceSeal.hpp"

namespace {

const std::string paths[] = {"Info.plist",
                             "MacOS/helper",
                             "Resources/en.lproj/Localizable.strings",
                             "Resources/Base.lproj/Main.nib",
                             "Frameworks/Kit.framework",
                             "Resources/" + std::string(2000, 'a'),
                             "a/.DS_Store"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);
    const auto plain = morvane::readPlainXmlSeal({reinterpret_cast<const char*>(data), size});
    const auto seal = morvane::parseResourceSealByLibplist(bytes);
    if (plain && (!seal || plain->resources != seal->resources ||
                  plain->rules.listed() != seal->rules.listed()))
        std::abort();
    if (!seal) return 0;
    for (const auto& [path, resource] : seal->resources)
        if (path.empty() || path.front() == '/' || path == ".." || path.starts_with("../") ||
            path.find("/../") != std::string::npos || path.ends_with("/.."))
            std::abort();
    for (const auto& path : paths) (void)seal->rules.match(path);
    return 0;
}
