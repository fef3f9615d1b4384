// Feeds arbitrary bytes to the bundle-information reader as a bundle's Info.plist (XML or
// binary form), then resolves the bundle's executable from what was read.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/BundleInfo.hpp"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& bundle = bundleFolder();
    writeInfoPlist(bundle + "/Contents/Info.plist", data, size);
    const morvane::PlistBundleInfo bundles;
    (void)bundles.keys(bundle);
    // The executable named by the plist must never lead out of the bundle's folders.
    if (const auto executable = morvane::bundleExecutable(bundle, bundles))
        if (!executable->starts_with(bundle + "/Contents/")) std::abort();
    return 0;
}
