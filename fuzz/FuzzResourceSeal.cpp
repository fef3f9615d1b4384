// Feeds arbitrary bytes to the reader of a bundle's CodeResources: the property list, its rules
// (compiled only when tame) and its sealed entries, then matches the rules against typical paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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
    const auto seal = morvane::parseResourceSeal({reinterpret_cast<const std::byte*>(data), size});
    if (!seal) return 0;
    for (const auto& [path, resource] : seal->resources)
        if (path.empty() || path.front() == '/' || path == ".." || path.starts_with("../") ||
            path.find("/../") != std::string::npos || path.ends_with("/.."))
            std::abort();
    for (const auto& path : paths) (void)seal->rules.match(path);
    return 0;
}
