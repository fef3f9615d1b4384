#include "scan/Grouping.hpp"

#include <gtest/gtest.h>

namespace morvane {
namespace {

BinaryHit hit(std::string path, std::vector<std::string> archs) {
    return {std::move(path), std::move(archs), 10, 1, 1};
}

std::vector<std::string> rootsOf(const std::vector<BundleGroup>& groups) {
    std::vector<std::string> roots;
    for (const auto& group : groups) roots.push_back(group.root);
    return roots;
}

// A universal app whose only legacy-only file is a helper tool: one row holding the helper, kept.
TEST(Grouping, UniversalAppWithLegacyHelperIsKept) {
    const std::vector<BinaryHit> hits = {
        hit("/Applications/Foo.app/Contents/MacOS/Foo", {"x86_64", "arm64"}),
        hit("/Applications/Foo.app/Contents/Resources/helper", {"x86_64"}),
        hit("/Applications/Bar.app/Contents/MacOS/Bar", {"arm64"}),
    };
    const auto groups = groupHits(hits, true, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].root, "/Applications/Foo.app");
    EXPECT_EQ(groups[0].hits, std::vector<BinaryHit>{hits[1]});
    EXPECT_TRUE(groups[0].hasArm64);
    EXPECT_EQ(groups[0].fix, Fix::keep);
    EXPECT_EQ(groupHits(hits, true, {{"/Applications/Foo.app", {true, "Apple"}}})[0].fix, Fix::apple);

    const auto everything = groupHits(hits, false, {});
    EXPECT_EQ(rootsOf(everything),
              (std::vector<std::string>{"/Applications/Foo.app", "/Applications/Bar.app"}));
    EXPECT_EQ(everything[0].hits.size(), 2u);
}

TEST(Grouping, NestedBundlesFormOneRowAndLooseFilesTheirOwn) {
    const std::vector<BinaryHit> hits = {
        hit("/Applications/Foo.app/Contents/MacOS/Foo", {"x86_64"}),
        hit("/Applications/Foo.app/Contents/Library/LoginItems/H.app/Contents/MacOS/H", {"i386"}),
        hit("/usr/local/bin/tool", {"x86_64"}),
    };
    const auto groups = groupHits(hits, true, {});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].root, "/Applications/Foo.app");
    EXPECT_TRUE(groups[0].isBundle);
    EXPECT_EQ(groups[0].category, Category::application);
    EXPECT_EQ(groups[0].hits.size(), 2u);
    EXPECT_EQ(groups[1].root, "/usr/local/bin/tool");
    EXPECT_FALSE(groups[1].isBundle);
    EXPECT_EQ(groups[1].category, Category::cliTool);
    EXPECT_EQ(groups[1].fix, Fix::manual);
}

TEST(Grouping, RowsAreSortedByCategoryRawValueKeepingFirstSeenOrderWithin) {
    const std::vector<BinaryHit> hits = {
        hit("/Library/Audio/Plug-Ins/VST/A.vst/Contents/MacOS/A", {"x86_64"}),
        hit("/opt/x/thing", {"x86_64"}),
        hit("/Library/Frameworks/F.framework/F", {"x86_64"}),
        hit("/Library/Extensions/K.kext/Contents/MacOS/K", {"x86_64"}),
        hit("/Applications/Z.app/Contents/MacOS/Z", {"x86_64"}),
        hit("/opt/local/bin/port-tool", {"ppc"}),
        hit("/Applications/B.app/Contents/XPCServices/S.xpc/Contents/MacOS/S", {"x86_64"}),
        hit("/Applications/A.app/Contents/MacOS/A", {"x86_64"}),
    };
    const std::vector<std::string> expected = {
        "/Applications/Z.app",  // App, in first-seen order
        "/Applications/B.app",  // its XPC service belongs to the outermost bundle
        "/Applications/A.app",
        "/opt/local/bin/port-tool",                     // CLI tool
        "/Library/Extensions/K.kext",                   // Driver / Ext
        "/Library/Frameworks/F.framework",              // Library
        "/opt/x/thing",                                 // Other
        "/Library/Audio/Plug-Ins/VST/A.vst",            // Plug-in
    };
    EXPECT_EQ(rootsOf(groupHits(hits, true, {})), expected);
}

}  // namespace
}  // namespace morvane
