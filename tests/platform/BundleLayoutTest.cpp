#include <gtest/gtest.h>

#include "platform/BundleLayout.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::TempDir;

TEST(BundleLayout, GivenEachLayoutWeShouldNameTheExecutableFoldersInOrder) {
    const TempDir dir;
    dir.makeDir("A.app/Contents");
    dir.makeDir("B.framework/Versions/Current");
    dir.makeDir("C.bundle");
    EXPECT_EQ(bundleLayout(dir / "A.app").executableFolders,
              (std::vector<std::string>{dir / "A.app/Contents/MacOS", dir / "A.app/Contents"}));
    EXPECT_EQ(bundleLayout(dir / "B.framework").executableFolders,
              (std::vector<std::string>{dir / "B.framework/Versions/Current"}));
    EXPECT_EQ(bundleLayout(dir / "C.bundle").executableFolders,
              (std::vector<std::string>{dir / "C.bundle"}));
}

TEST(BundleLayout, GivenABundlePathWeShouldDropTheExtensionForTheBaseName) {
    EXPECT_EQ(bundleBaseName("/Applications/Tool.app"), "Tool");
    EXPECT_EQ(bundleBaseName("/Applications/Tool.app/"), "Tool");
    EXPECT_EQ(bundleBaseName("/Library/Frameworks/My.Kit.framework"), "My.Kit");
    EXPECT_EQ(bundleBaseName("/opt/tool"), "tool");
}

}  // namespace
}  // namespace morvane
