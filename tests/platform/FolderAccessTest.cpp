#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/FolderAccess.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::TempDir;

std::optional<std::vector<std::string>> mountsBelow(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto mounts = kernelStateMountsBelow(fd);
    close(fd);
    return mounts;
}

bool isKernelState(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool kernelState = fd >= 0 && isKernelStateFolder(fd);
    if (fd >= 0) close(fd);
    return kernelState;
}

bool holds(const std::vector<std::string>& mounts, const std::string& relative) {
    return std::find(mounts.begin(), mounts.end(), relative) != mounts.end();
}

// Given the folders /proc and /sys are mounted from the kernel, the mount table should name them
// below "/" by their relative paths, and as "." below themselves; a folder of our own holds none.
TEST(KernelStateMounts, AreNamedRelativeToTheFolderAsked) {
    if (!isKernelState("/proc") || !isKernelState("/sys"))
        GTEST_SKIP() << "/proc is not mounted here";
    struct Case {
        std::string folder;
        std::string relative;
    };
    for (const auto& [folder, relative] :
         std::vector<Case>{{"/", "proc"}, {"/", "sys"}, {"/proc", "."}, {"/sys", "."}}) {
        const auto mounts = mountsBelow(folder);
        ASSERT_TRUE(mounts) << folder;
        EXPECT_TRUE(holds(*mounts, relative)) << folder << " " << relative;
    }
    TempDir own;
    const auto mounts = mountsBelow(own.path().string());
    ASSERT_TRUE(mounts);
    EXPECT_TRUE(mounts->empty());
}

}  // namespace
}  // namespace morvane
