#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "removal/ApplicationFolders.hpp"
#include "support/InfoPlist.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Reads Info.plist files as the program does and counts the reads.
class CountingBundleInfo final : public BundleInfo {
  public:
    [[nodiscard]] std::optional<BundleKeys> keys(const std::string& bundlePath) const override {
        ++reads;
        return real_.keys(bundlePath);
    }
    mutable std::atomic<int> reads = 0;

  private:
    PlistBundleInfo real_;
};

std::string infoPlist(const std::string& identifier) {
    return test::xmlInfoPlist({{"CFBundleIdentifier", identifier}});
}

class ApplicationFoldersTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    CountingBundleInfo bundleInfo;

    // A bundle holding `identifier`, relative to the test folder.
    std::string bundle(const std::string& relative, const std::string& identifier) {
        dir.write(relative + "/Contents/Info.plist", infoPlist(identifier));
        return dir / relative;
    }
    [[nodiscard]] ApplicationFolders standard(HolderBounds bounds = {}) const {
        return ApplicationFolders(ApplicationFolders::standardFolders(dir / "home", dir.path()),
                                  bundleInfo, bounds);
    }
};

// One bundle somewhere under the test folder: is it found, and does the search stop short?
TEST_F(ApplicationFoldersTest, GivenABundleSomewhereWeShouldFindItWhereBundlesAreInstalled) {
    struct Case {
        const char* bundle;
        bool found;
        bool cut;
    };
    const Case cases[] = {
        {"Applications/Editor.app", true, false},
        {"Applications/Suite/Tools/More/Editor.app", true, false},
        {"home/Applications/Editor.app", true, false},
        {"System/Applications/Mail.app", true, false},
        {"System/Library/CoreServices/Finder.app", true, false},
        {"System/Library/CoreServices/Applications/Viewer.app", true, false},
        {"Applications/Tools/Editor.APP", true, false},
        {"Applications/Editor.prefPane", true, false},
        {"Library/Application Support/Vendor/Helper.app", true, false},
        {"home/Library/Application Support/Helper.app", true, false},
        {"home/Library/Application Support/Vendor/Product/Helper.app", true, false},
        // Deeper than helpers are looked for: not a holder, and no bound was met.
        {"home/Library/Application Support/Vendor/Product/Version/Helper.app", false, false},
        // Inside a bundle: part of that bundle.
        {"Applications/Suite.app/Contents/Helpers/Editor.app", false, false},
        {"Applications/Kit.framework/Editor.app", false, false},
        {"Elsewhere/Editor.app", false, false},
        {"Library/Editor.app", false, false},
        {"Applications/1/2/3/4/5/6/7/8/9/10/11/Editor.app", true, false},
        {"Applications/1/2/3/4/5/6/7/8/9/10/11/12/Editor.app", false, true},
    };
    for (const auto& c : cases) {
        test::TempDir tree;
        tree.write(std::string(c.bundle) + "/Contents/Info.plist", infoPlist("com.example.held"));
        const auto index =
            ApplicationFolders(ApplicationFolders::standardFolders(tree / "home", tree.path()),
                               bundleInfo)
                .index();
        const RootsByIdentifier expected =
            c.found ? RootsByIdentifier{{"com.example.held", {tree / c.bundle}}}
                    : RootsByIdentifier{};
        EXPECT_EQ(index.all(), expected) << c.bundle;
        EXPECT_EQ(index.cut(), c.cut) << c.bundle;
    }
}

TEST_F(ApplicationFoldersTest, GivenMoreFoldersThanTheBoundWeShouldSayTheSearchWasCut) {
    bundle("Applications/A/One.app", "com.example.one");
    bundle("Applications/B/Two.app", "com.example.two");
    // Three folders to list: Applications, A and B; the other standard folders do not exist.
    const auto whole = standard({.folders = 3}).index();
    EXPECT_FALSE(whole.cut());
    EXPECT_EQ(whole.all().size(), 2u);
    const auto cutShort = standard({.folders = 2}).index();
    EXPECT_TRUE(cutShort.cut());
    EXPECT_EQ(cutShort.all().size(), 1u);
}

// A link could lead back up into the folder it stands in; a link to a bundle is still a bundle.
TEST_F(ApplicationFoldersTest, GivenLinksWeShouldTakeBundlesButFollowNoFolder) {
    const std::string real = bundle("Elsewhere/Real.app", "com.example.real");
    bundle("Elsewhere/Tools/Hidden.app", "com.example.hidden");
    fs::create_directories(dir / "Applications");
    fs::create_directory_symlink(real, dir / "Applications/Linked.app");
    fs::create_directory_symlink(dir / "Elsewhere/Tools", dir / "Applications/Tools");
    fs::create_directory_symlink(dir / "Applications", dir / "Applications/Loop");

    const auto index = standard().index();
    EXPECT_EQ(index.all(),
              (RootsByIdentifier{{"com.example.real", {dir / "Applications/Linked.app"}}}));
    EXPECT_FALSE(index.cut());
}

// Asked at every removal: an Info.plist is read again only when it changed.
TEST_F(ApplicationFoldersTest, GivenASecondSearchWeShouldReadOnlyTheInfoPlistsThatChanged) {
    const std::string current = bundle("Applications/Editor.app", "com.example.editor");
    const std::string oldCopy = bundle("Applications/Old/Editor 2019.app", "com.example.editor");
    const auto folders = standard();

    auto first = folders.index().all();
    std::sort(first["com.example.editor"].begin(), first["com.example.editor"].end());
    EXPECT_EQ(first, (RootsByIdentifier{{"com.example.editor", {current, oldCopy}}}));
    EXPECT_EQ(bundleInfo.reads, 2);
    (void)folders.index();
    EXPECT_EQ(bundleInfo.reads, 2) << "nothing changed";

    bundle("Applications/Editor.app", "com.example.editor2");
    const std::string added = bundle("home/Applications/New.app", "com.example.new");
    fs::remove_all(oldCopy);
    EXPECT_EQ(folders.index().all(), (RootsByIdentifier{{"com.example.editor2", {current}},
                                                        {"com.example.new", {added}}}));
    EXPECT_EQ(bundleInfo.reads, 4);
}

}  // namespace
}  // namespace morvane
