#include <gtest/gtest.h>

#include "removal/Deletability.hpp"

namespace morvane {
namespace {

BundleGroup group(std::string root, Fix fix = Fix::manual) {
    BundleGroup g;
    g.root = std::move(root);
    g.fix = fix;
    return g;
}

std::vector<std::string> rootsOf(const std::vector<BundleGroup>& groups) {
    std::vector<std::string> roots;
    for (const auto& g : groups) roots.push_back(g.root);
    return roots;
}

struct ProtectionCase {
    const char* path;
    bool isProtected;
};

TEST(RemovalProtection, GivenAPathWeShouldMatchOnlyTheProtectedPrefixesWithTheirSlash) {
    const ProtectionCase cases[] = {
        {"/usr/bin/tool", true},
        {"/usr/lib/libx.dylib", true},
        {"/usr/libexec/helper", true},
        {"/usr/sbin/daemon", true},
        {"/System/Library/Extensions/X.kext", true},
        {"/Library/Apple/System/Y", true},
        {"/bin/sh", true},
        {"/sbin/z", true},
        {"/usr/local/bin/tool", false},
        {"/usr/share/x", false},
        {"/opt/homebrew/bin/y", false},
        {"/Library/Extensions/X.kext", false},
        {"/Applications/Foo.app", false},
        {"/System", false},            // the prefix includes its slash
        {"/system/Library/X", false},  // case-sensitive
        {"/usr/bin", false},
        {"/Volumes/Backup/System/Library/X", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isProtectedPath(c.path), c.isProtected) << c.path;
}

struct DeletableCase {
    const char* name;
    BundleGroup group;
    SignatureMap signatures;
    bool deletable;
};

TEST(RemovalProtection, GivenAGroupWeShouldRefuseProtectedAppleSignedAndKeepRows) {
    const DeletableCase cases[] = {
        {"signature not looked up yet", group("/Applications/Foo.app"), {}, true},
        {"third-party signature",
         group("/Applications/Foo.app"),
         {{"/Applications/Foo.app", {false, "Example Ltd"}}},
         true},
        {"Apple signature",
         group("/Applications/Foo.app", Fix::apple),
         {{"/Applications/Foo.app", {true, "Apple"}}},
         false},
        {"Apple signature with a location fix",
         group("/Applications/Foo.app", Fix::manual),
         {{"/Applications/Foo.app", {true, "Apple"}}},
         false},
        {"signature of another root only",
         group("/Applications/Foo.app"),
         {{"/Applications/Bar.app", {true, "Apple"}}},
         true},
        {"keep", group("/Applications/Universal.app", Fix::keep), {}, false},
        {"protected", group("/usr/bin/tool", Fix::manual), {}, false},
        {"homebrew", group("/usr/local/Cellar/wget/1.0/bin/wget", Fix::homebrew), {}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isDeletable(c.group, c.signatures), c.deletable) << c.name;
}

TEST(RemovalProtection, GivenASelectionWeShouldKeepDeletableGroupsInScannerOrder) {
    const std::vector<BundleGroup> groups = {
        group("/Applications/B.app"),
        group("/usr/bin/tool"),
        group("/Applications/Apple.app", Fix::apple),
        group("/Applications/Keep.app", Fix::keep),
        group("/Applications/A.app"),
        group("/Applications/Unselected.app"),
    };
    const SignatureMap signatures = {{"/Applications/Apple.app", {true, "Apple"}}};
    const std::set<std::string> selection = {"/Applications/A.app",    "/Applications/B.app",
                                             "/usr/bin/tool",          "/Applications/Apple.app",
                                             "/Applications/Keep.app", "/Applications/Gone.app"};

    EXPECT_EQ(rootsOf(deletableSelection(groups, selection, signatures)),
              (std::vector<std::string>{"/Applications/B.app", "/Applications/A.app"}));
}

TEST(RemovalProtection, GivenThreeSelectedOfWhichOneProtectedAndOneAppleWeShouldKeepOne) {
    const std::vector<BundleGroup> groups = {group("/usr/lib/libx.dylib"),
                                             group("/Applications/Signed.app"),
                                             group("/Applications/Mine.app")};
    const SignatureMap signatures = {{"/Applications/Signed.app", {true, "Apple"}}};
    const std::set<std::string> selection = {"/usr/lib/libx.dylib", "/Applications/Signed.app",
                                             "/Applications/Mine.app"};
    EXPECT_EQ(rootsOf(deletableSelection(groups, selection, signatures)),
              (std::vector<std::string>{"/Applications/Mine.app"}));
    EXPECT_TRUE(deletableSelection(groups, {}, signatures).empty());
}

}  // namespace
}  // namespace morvane
