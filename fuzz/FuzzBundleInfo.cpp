// Feeds arbitrary bytes to the bundle-information reader as a bundle's Info.plist (XML or
// binary form), then resolves the bundle's executable from what was read. Whatever the bounds
// check lets through must be, as libplist read it, within the bounds.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/BoundedPlist.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/PlistBounds.hpp"
#include "signing/BundleExecutable.hpp"

namespace {

namespace fs = std::filesystem;

// One bundle folder per fuzzing process, in memory when /dev/shm exists.
const std::string& bundleFolder() {
    static const std::string folder = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "morvane-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        const std::string bundle = pattern + "/Fuzz.app";
        fs::create_directories(bundle + "/Contents/MacOS");
        return bundle;
    }();
    return folder;
}

void writeInfoPlist(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, data + done, size - done);
        if (written <= 0) std::abort();
        done += static_cast<std::size_t>(written);
    }
    close(fd);
}

// Aborts unless the tree libplist read stays within the nesting and node bounds; walked with a
// stack of its own, as the tree may be as deep as the check wrongly let it be.
void expectWithinBounds(plist_t root) {
    std::vector<std::pair<plist_t, std::size_t>> pending{{root, 1}};
    std::uint64_t nodes = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > morvane::maxPlistDepth || ++nodes > morvane::maxPlistNodes) std::abort();
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i)
                pending.emplace_back(plist_array_get_item(node, i), depth + 1);
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter iterator = nullptr;
            plist_dict_new_iter(node, &iterator);
            for (;;) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iterator, &key, &value);
                std::free(key);
                if (!value) break;
                pending.emplace_back(value, depth + 1);
            }
            std::free(iterator);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto root = morvane::parseBoundedPlist(std::as_bytes(std::span(data, size))))
        expectWithinBounds(root.get());
    const std::string& bundle = bundleFolder();
    writeInfoPlist(bundle + "/Contents/Info.plist", data, size);
    const morvane::PlistBundleInfo bundles;
    (void)bundles.keys(bundle);
    // The executable named by the plist must never lead out of the bundle's folders.
    if (const auto executable = morvane::bundleExecutable(bundle, bundles))
        if (!executable->starts_with(bundle + "/Contents/")) std::abort();
    return 0;
}
