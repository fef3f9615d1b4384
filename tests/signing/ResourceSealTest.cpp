// The resources a bundle's CodeResources seals: changed, missing and added files, links, nested
// code and the rules that omit or make optional.
#include <gtest/gtest.h>

#include <filesystem>

#include "signing/MachOCodeSigning.hpp"
#include "signing/ResourceRules.hpp"
#include "signing/SignInfoReader.hpp"
#include "support/FileEdits.hpp"
#include "support/SignedMachOBundle.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

SignedBundleOptions richBundle() {
    SignedBundleOptions options;
    options.files = {{"Resources/Base.lproj/Main.strings", "\"a\" = \"b\";"},
                     {"Resources/image.png", std::string(5000, '\x42')},
                     {"Resources/empty", ""},
                     {"version.plist", "<plist/>"}};
    options.links = {{"Resources/Current", "image.png"}};
    return options;
}

class ResourceSealTest : public ::testing::Test {
  protected:
    bool apple(const std::string& path) const {
        return MachOCodeSigning(bundles, appleLikeChain().anchors())
            .signatureOf(path, AppleAnchorCheck::check)
            .appleAnchored;
    }

    PlistBundleInfo bundles;
};

TEST_F(ResourceSealTest, GivenOneChangeToABundleWeShouldRefuseUnlessTheRulesIgnoreIt) {
    using Change = std::function<void(const fs::path& contents)>;
    const struct {
        const char* given;
        Change change;
        bool valid;
    } cases[] = {
        {"the intact bundle", [](const fs::path&) {}, true},
        {"one byte of a sealed resource",
         [](const fs::path& c) { flipByte(c / "Resources/image.png", 4000); }, false},
        {"a sealed file missing", [](const fs::path& c) { fs::remove(c / "version.plist"); },
         false},
        {"a sealed empty file given content",
         [](const fs::path& c) { writeFile(c / "Resources/empty", "x"); }, false},
        {"a file added where files are sealed",
         [](const fs::path& c) { writeFile(c / "Resources/added.txt", "new"); }, false},
        {"a file added at the top, sealed as nested code",
         [](const fs::path& c) { writeFile(c / "added", "new"); }, false},
        {"a file added under an omitting rule",
         [](const fs::path& c) { writeFile(c / omittedFolder / "today.log", "log"); }, true},
        {"a .DS_Store added", [](const fs::path& c) { writeFile(c / "Resources/.DS_Store", "d"); },
         true},
        {"the optional file present with other content",
         [](const fs::path& c) { writeFile(c / "Resources/fr.lproj/Missing.strings", "x"); },
         false},
        {"a sealed link pointing elsewhere",
         [](const fs::path& c) {
             fs::remove(c / "Resources/Current");
             fs::create_symlink("empty", c / "Resources/Current");
         },
         false},
        {"a sealed link replaced by its target's bytes",
         [](const fs::path& c) {
             fs::remove(c / "Resources/Current");
             fs::copy_file(c / "Resources/image.png", c / "Resources/Current");
         },
         false},
        {"one byte of the bundle's Info.plist",
         [](const fs::path& c) { flipByte(c / "Info.plist", 60); }, false},
        {"one byte of CodeResources",
         [](const fs::path& c) { flipByte(c / "_CodeSignature/CodeResources", 300); }, false},
        {"one byte of a code page of the main executable",
         [](const fs::path& c) { flipByte(c / "MacOS/Tool", 2000); }, false},
        {"one byte of the nested helper's code",
         [](const fs::path& c) { flipByte(c / "MacOS/helper", 2000); }, false},
        {"the nested helper missing", [](const fs::path& c) { fs::remove(c / "MacOS/helper"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TempDir dir;
        const auto bundle = writeSignedBundle(dir.path().string(), richBundle());
        c.change(fs::path(bundle) / "Contents");
        EXPECT_EQ(apple(bundle), c.valid);
    }
}

TEST_F(ResourceSealTest, GivenTheOlderSealOnlyWeShouldCheckItsSha1HashesUnderItsRules) {
    auto options = richBundle();
    options.legacySeal = true;
    options.nestedHelper = false;
    const struct {
        const char* given;
        std::function<void(const fs::path& contents)> change;
        bool valid;
    } cases[] = {
        {"the intact bundle", [](const fs::path&) {}, true},
        {"a sealed resource changed",
         [](const fs::path& c) { flipByte(c / "Resources/image.png", 3); }, false},
        {"a sealed link pointing elsewhere",
         [](const fs::path& c) {
             fs::remove(c / "Resources/Current");
             fs::create_symlink("empty", c / "Resources/Current");
         },
         false},
        {"a file added under Resources",
         [](const fs::path& c) { writeFile(c / "Resources/added", "x"); }, false},
        {"a file added where the older rules seal nothing",
         [](const fs::path& c) { writeFile(c / "MacOS/added", "x"); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TempDir dir;
        const auto bundle = writeSignedBundle(dir.path().string(), options);
        c.change(fs::path(bundle) / "Contents");
        EXPECT_EQ(apple(bundle), c.valid);
    }
}

TEST_F(ResourceSealTest, GivenAFrameworkWeShouldCheckTheSealOfItsCurrentVersion) {
    auto options = richBundle();
    options.framework = true;
    const struct {
        const char* given;
        const char* changed;
        bool valid;
    } cases[] = {
        {"the intact framework", nullptr, true},
        {"one byte of its Info.plist", "Resources/Info.plist", false},
        {"one byte of a sealed resource", "Resources/image.png", false},
        {"one byte of its CodeResources", "_CodeSignature/CodeResources", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TempDir dir;
        const auto bundle = writeSignedBundle(dir.path().string(), options);
        if (c.changed) flipByte(fs::path(bundle) / "Versions/A" / c.changed, 70);
        EXPECT_EQ(apple(bundle), c.valid);
    }
}

TEST_F(ResourceSealTest, GivenAUniversalHelperWeShouldMatchTheSliceTheSealNames) {
    auto options = richBundle();
    options.universalHelper = true;
    const struct {
        const char* given;
        std::optional<std::size_t> changed;  // offset in the helper: its x86_64 slice starts at 16K
        bool valid;
    } cases[] = {
        {"the intact helper", std::nullopt, true},
        {"one byte of the sealed slice's code", 16 * 1024 + 3000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TempDir dir;
        const auto bundle = writeSignedBundle(dir.path().string(), options);
        if (c.changed) flipByte(fs::path(bundle) / "Contents/MacOS/helper", *c.changed);
        EXPECT_EQ(apple(bundle), c.valid);
    }
}

TEST(ResourceRules, GivenPatternsWeShouldCompileOnlyTameOnesAndPickTheHeaviestMatch) {
    // Stacked "+" made regcomp take gigabytes (found by fuzzing).
    for (const char* refused : {"(a)\\1", "a{1,9999}", "", "[unclosed", "^Res+++", "((a+)+)+"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(ResourceRules::compile({{refused}}).has_value());
    }
    EXPECT_FALSE(ResourceRules::compile({{std::string(ResourceRules::maxPatternLength + 1, 'a')}}));
    const auto nestedGroups = [](int depth) {
        return std::string(depth, '(') + "a" + std::string(depth, ')');
    };
    EXPECT_TRUE(ResourceRules::compile({{nestedGroups(ResourceRules::maxGroupNesting)}}));
    EXPECT_FALSE(ResourceRules::compile({{nestedGroups(ResourceRules::maxGroupNesting + 1)}}));
    std::string literalParentheses;  // escaped, so no group at all
    for (int i = 0; i <= ResourceRules::maxGroupNesting; ++i) literalParentheses += "\\(";
    EXPECT_TRUE(ResourceRules::compile({{literalParentheses + "a"}}));
    EXPECT_TRUE(ResourceRules::compile({{"^[^/]+$"}, {"^(a+)+$"}}));
    const auto rules = ResourceRules::compile({{"^.*", false, false, false, 1},
                                               {"^Resources/", false, false, false, 20},
                                               {"^Resources/.*\\.lproj/", false, true, false, 1000},
                                               {"\\\\1", true, false, false, 5}});
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->match("Resources/en.lproj/a")->pattern, "^Resources/.*\\.lproj/");
    EXPECT_EQ(rules->match("Resources/a")->pattern, "^Resources/");
    EXPECT_EQ(rules->match("MacOS/a")->pattern, "^.*");
}

}  // namespace
}  // namespace morvane
