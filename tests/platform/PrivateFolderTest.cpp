/*
 * Checks the two steps that keep a file private: making a fresh folder only its owner can enter,
 * and creating a file in a way that refuses a path already in use. writeNewPrivateFile returns an
 * error text, or no value on success.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/PrivateFolder.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, GivenTwoRequestsWeShouldCreateTwoDistinctFoldersOnlyWeCanEnter) {
    test::TempDir dir;
    const auto first = createPrivateFolder(std::nullopt, dir.path().string());
    const auto second = createPrivateFolder(std::nullopt, dir.path().string());
    ASSERT_TRUE(first.folder && second.folder);
    EXPECT_NE(*first.folder, *second.folder);
    EXPECT_TRUE(isPrivateFolderOfOurs(*first.folder));
    // A regular file is refused even though it is ours.
    EXPECT_FALSE(isPrivateFolderOfOurs(dir.write("file", "x")));
}

TEST(PrivateFolder, GivenAnExistingFileOrLinkWeShouldRefuseToWriteThroughIt) {
    test::TempDir dir;
    const std::string victim = dir.write("victim", "keep");
    const std::string link = dir / "link";
    fs::create_symlink(victim, link);

    EXPECT_TRUE(writeNewPrivateFile(victim, "evil").has_value());
    // Following the link would overwrite victim, which is why its content is read back below.
    EXPECT_TRUE(writeNewPrivateFile(link, "evil").has_value());
    std::ifstream in(victim);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");

    const std::string fresh = dir / "fresh";
    ::umask(0);  // the mode must not depend on the umask
    EXPECT_EQ(writeNewPrivateFile(fresh, "text"), std::nullopt);
    ::umask(022);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // The mask 07777 covers the setuid, setgid and sticky bits too, so none of them may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_size, 4);
}

}  // namespace
}  // namespace morvane
