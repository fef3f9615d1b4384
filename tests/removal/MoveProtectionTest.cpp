#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "removal/MoveProtection.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Only asked, never moved: the system folders of the machine running the tests stay untouched.
TEST(MoveProtectionTest, GivenEverySpellingOfAProtectedPathWeShouldRefuseItAtTheMove) {
    test::TempDir dir;
    fs::create_directory_symlink("/usr/bin", dir / "linked-bin");
    fs::create_directory_symlink("/usr", dir / "linked-usr");
    fs::create_symlink("/usr/bin/env", dir / "link-to-a-tool");
    const std::string own = dir.makeDir("own/Foo.app");
    struct Case {
        std::string path;
        bool refused;
    };
    const Case cases[] = {
        {"/usr/bin/X", true},
        {"/usr/local/../bin/X", true},
        {"//usr/bin/X", true},
        {"/usr/./bin/X", true},
        {"/usr//bin/X", true},
        {"/USR/BIN/X", true},
        {"/system/Library/Extensions/Old.kext", true},
        {"/Library/Apple/System/Y", true},
        {"/System", true},  // the folder itself
        {"/usr", true},     // holds protected folders
        {"/", true},
        {dir / "linked-bin/X", true},
        {dir / "linked-usr/sbin/Y", true},
        {dir / "linked-usr/bin", true},  // the protected folder itself, reached through a link
        // Moving a link moves the link, not what it names.
        {dir / "link-to-a-tool", false},
        {dir / "linked-usr", false},
        {"/usr/local/bin/tool", false},
        {"/usr/share/x", false},
        {"/Systemwide/x", false},
        {"/Library/Extensions/X.kext", false},
        {own, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isProtectedAtMove(c.path), c.refused) << c.path;
}

}  // namespace
}  // namespace morvane
