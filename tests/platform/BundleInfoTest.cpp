#include <gtest/gtest.h>

#include "platform/BundleInfo.hpp"
#include "platform/BundleLayout.hpp"
#include "support/InfoPlist.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::PlistEntries;
using test::TempDir;

const PlistEntries allKeys = {{"CFBundleExecutable", "Tool"},
                              {"NSExecutable", "OldTool"},
                              {"CFBundleIdentifier", "org.example.tool"},
                              {"CFBundleShortVersionString", "2.5.1"}};

struct LayoutCase {
    const char* given;
    const char* folder;     // created inside the bundle to choose its layout
    const char* infoPlist;  // where that layout keeps Info.plist
    BundleKind kind;
};

const LayoutCase layouts[] = {
    {"a deep bundle", "Contents", "Contents/Info.plist", BundleKind::deep},
    {"a framework", "Versions/Current/Resources", "Versions/Current/Resources/Info.plist",
     BundleKind::framework},
    {"a shallow bundle", "Resources", "Info.plist", BundleKind::shallow},
};

TEST(BundleInfo, GivenEachLayoutInXmlAndBinaryWeShouldReadAllFourKeys) {
    for (const auto& layout : layouts) {
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(std::string(layout.given) + (binary ? " (binary)" : " (XML)"));
            const TempDir dir;
            const auto bundle = dir.makeDir("Tool.app");
            dir.makeDir(std::string("Tool.app/") + layout.folder);
            dir.write(std::string("Tool.app/") + layout.infoPlist,
                      binary ? test::binaryInfoPlist(allKeys) : test::xmlInfoPlist(allKeys));

            EXPECT_EQ(bundleLayout(bundle).kind, layout.kind);
            const auto keys = PlistBundleInfo().keys(bundle);
            ASSERT_TRUE(keys.has_value());
            EXPECT_EQ(keys->bundleExecutable, "Tool");
            EXPECT_EQ(keys->nsExecutable, "OldTool");
            EXPECT_EQ(keys->bundleIdentifier, "org.example.tool");
            EXPECT_EQ(keys->shortVersion, "2.5.1");
        }
    }
}

TEST(BundleInfo, GivenMissingOrNonStringKeysWeShouldLeaveThemAbsent) {
    const TempDir dir;
    dir.write("Tool.app/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><integer>7</integer>"
              "<key>CFBundleIdentifier</key><string>org.example.tool</string>"
              "</dict></plist>\n");
    const auto keys = PlistBundleInfo().keys(dir / "Tool.app");
    ASSERT_TRUE(keys.has_value());
    EXPECT_FALSE(keys->bundleExecutable.has_value());
    EXPECT_FALSE(keys->nsExecutable.has_value());
    EXPECT_EQ(keys->bundleIdentifier, "org.example.tool");
    EXPECT_FALSE(keys->shortVersion.has_value());
}

TEST(BundleInfo, GivenNoUsableDictionaryWeShouldGiveNothing) {
    const struct {
        const char* given;
        const char* bytes;  // null: no Info.plist at all
    } cases[] = {
        {"no Info.plist", nullptr},
        {"an empty file", ""},
        {"text that is no plist", "not a plist at all"},
        {"a truncated binary plist", "bplist00\xd1\x01\x02"},
        {"an array at the top",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
         "<string>x</string></array></plist>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TempDir dir;
        dir.makeDir("Tool.app/Contents");
        if (c.bytes) dir.write("Tool.app/Contents/Info.plist", c.bytes);
        EXPECT_FALSE(PlistBundleInfo().keys(dir / "Tool.app").has_value());
    }
}

}  // namespace
}  // namespace morvane
