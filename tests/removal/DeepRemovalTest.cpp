// Items whose paths are longer than PATH_MAX, as the walk records them, checked and moved to the
// Trash through their open folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/FolderAccess.hpp"
#include "platform/FreedesktopTrash.hpp"
#include "removal/MoveProtection.hpp"
#include "removal/RemovalSnapshot.hpp"
#include "support/FdTree.hpp"
#include "support/TempDir.hpp"
#include "support/TrashRecord.hpp"

namespace morvane {
namespace {

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;
constexpr int depth = 40;
constexpr int toolEvery = 10;
constexpr int itemLevel = 30;  // the item moved holds levels 30 to 40 and two tools

std::size_t openDescriptors() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator()));
}

std::string readDeep(const std::string& path) {
    const int fd = openDeepPath(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(missing)";
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// Writes `bytes` over the file at the deep `path` in place.
void overwriteDeep(const std::string& path, const std::string& bytes) {
    const int fd = openDeepPath(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path.size();
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Removes the last component of the deep `path` with all it holds.
void removeDeep(const std::string& path) {
    const auto slash = path.rfind('/');
    const int folder = openDeepPath(path.substr(0, slash), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    EXPECT_TRUE(test::removeTreeAt(folder, path.substr(slash + 1)));
    ::close(folder);
}

class DeepRemovalTest : public ::testing::Test {
  protected:
    test::FdTempDir dir;
    std::string name = std::string(200, 'd');
    std::string tool = test::thinMachO(x86_64);
    std::string deepest;
    std::string item;  // past PATH_MAX

    void SetUp() override { makeChainIn(dir.path()); }

    void makeChainIn(const std::string& root) {
        deepest = test::makeDeepChain(root, depth, name, "tool", tool, toolEvery);
        ASSERT_FALSE(deepest.empty());
        item = root;
        for (int level = 1; level <= itemLevel; ++level) item += "/" + name;
        ASSERT_GT(item.size(), static_cast<std::size_t>(PATH_MAX));
    }
};

TEST_F(DeepRemovalTest, GivenAFolderPastPathMaxWeShouldMoveItWholeToTheTrashAndRecordItsPath) {
    const FreedesktopTrash trash(dir.path() + "/data");
    FreedesktopTrash mover(dir.path() + "/data");
    const auto before = openDescriptors();

    ASSERT_EQ(mover.moveToTrash(item), std::nullopt);

    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(deepPathKind(item), DeepPathKind::missing);
    EXPECT_EQ(deepPathKind(item.substr(0, item.rfind('/'))), DeepPathKind::folder);
    const std::string trashed = trash.filesFolder() + "/" + name;
    EXPECT_EQ(readDeep(trashed + "/tool"), tool);
    EXPECT_EQ(readDeep(trashed + deepest.substr(item.size()) + "/tool"), tool);
    const auto record = test::contentOf(trash.infoFolder() + "/" + name + ".trashinfo");
    EXPECT_TRUE(test::decodedTrashPath(record) == item);
}

// The checks right before the move read the deep root and leftover as they read short ones.
TEST_F(DeepRemovalTest, GivenADeepRootChangedOrNotWeShouldCheckItAsAShortOne) {
    struct Case {
        const char* name;
        std::function<void()> change;  // run once the chain is read
        MoveCheck expected;
    };
    const Case cases[] = {
        {"unchanged", [] {}, MoveCheck::unchanged},
        {"a tool rebuilt for arm64",
         [this] { overwriteDeep(deepest + "/tool", test::thinMachO(arm64)); }, MoveCheck::changed},
        {"a tool grown", [this] { overwriteDeep(item + "/tool", tool + "more"); },
         MoveCheck::changed},
        {"gone", [this] { removeDeep(item); }, MoveCheck::changed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = dir.path() + "/" + c.name;
        ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        makeChainIn(root);
        BundleGroup group;
        group.root = item;
        const RemovalSnapshot snapshot{readRootsOnDisk({group}), {}};
        const RootOnDisk& shown = snapshot.roots.at(item);
        ASSERT_TRUE(shown.identity);
        ASSERT_EQ(shown.machOFiles.size(), 2u);
        // Compared as a whole: the paths are too long to print.
        EXPECT_TRUE(shown.machOFiles.front().path == deepest + "/tool");
        EXPECT_TRUE(shown.machOFiles.back().path == item + "/tool");
        EXPECT_TRUE(shown.unreadable.empty());

        c.change();

        EXPECT_EQ(checkRootBeforeMove(ItemInFolder(item), snapshot).result, c.expected);
    }
}

TEST_F(DeepRemovalTest, GivenADeepLeftoverReplacedWeShouldNotMoveItAndAProtectedSpellingNever) {
    const std::string leftover = deepest + "/tool";
    const RemovalSnapshot snapshot{{}, leftoverIdentities({{leftover}})};
    EXPECT_EQ(checkLeftoverBeforeMove(ItemInFolder(leftover), snapshot), MoveCheck::unchanged);
    // A replacement moved into place, as an update does.
    ASSERT_FALSE(test::makeDeepChain(dir.path(), depth, name, "new", "new", depth).empty());
    const int folder = openDeepPath(deepest, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::renameat(folder, "new", folder, "tool"), 0);
    ::close(folder);
    EXPECT_EQ(checkLeftoverBeforeMove(ItemInFolder(leftover), snapshot), MoveCheck::changed);

    EXPECT_FALSE(isProtectedAtMove(item));
    EXPECT_TRUE(isProtectedAtMove("/usr/local/../bin" + item));
}

}  // namespace
}  // namespace morvane
