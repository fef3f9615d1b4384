// Paths longer than PATH_MAX, as the walk records them, opened by the code that reads them later.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/FolderAccess.hpp"
#include "support/FdTree.hpp"

namespace morvane {
namespace {

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

std::string readAll(int fd) {
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

// The folder `level` levels down a chain of folders named `name` in `root`.
std::string levelPath(const std::string& root, const std::string& name, int level) {
    std::string path = root;
    for (int i = 0; i < level; ++i) path += "/" + name;
    return path;
}

// Given files at the end of paths shorter and far longer than PATH_MAX, we should open each as
// open(2) would open a short one, and leave no descriptor of the way open.
TEST(DeepPath, GivenPathsOfAnyLengthWeShouldOpenThemAndLeaveNothingOpen) {
    const test::FdTempDir dir;
    const std::string name(200, 'd');
    constexpr int depth = 60;
    constexpr int fileEvery = 10;
    const auto deepest =
        test::makeDeepChain(dir.path(), depth, name, "file", "contents", fileEvery);
    ASSERT_EQ(deepest, levelPath(dir.path(), name, depth));
    ASSERT_GT(deepest.size(), 2u * PATH_MAX);
    const std::string halfway = levelPath(dir.path(), name, depth / 2);
    const auto before = openDescriptors();
    struct Case {
        const char* name;
        std::string path;
        int error;  // 0: opens
    };
    const Case cases[] = {
        {"past PATH_MAX", deepest + "/file", 0},
        {"short", levelPath(dir.path(), name, fileEvery) + "/file", 0},
        {"missing at the end", deepest + "/absent", ENOENT},
        {"missing on the way", halfway + "/absent" + deepest.substr(halfway.size()) + "/file",
         ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        const int fd = openDeepPath(c.path, O_RDONLY | O_CLOEXEC);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            continue;
        }
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(readAll(fd), "contents");
        close(fd);
    }
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace morvane
