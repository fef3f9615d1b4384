#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "model/Classification.hpp"
#include "model/Text.hpp"

namespace morvane {
namespace {

// U+212A KELVIN SIGN, whose lower case is the ASCII "k".
const std::string kelvin = "\xE2\x84\xAA";

TEST(ClassificationTest, LegacyOnlyNeedsALegacyNameAndNoArm64) {
    const struct {
        ArchNames archs;
        bool expected;
    } cases[] = {
        {{"x86_64"}, true},
        {{"i386", "ppc"}, true},
        {{"ppc64"}, true},
        {{"x86_64", "arm64"}, false},
        {{"arm64", "i386"}, false},
        {{"arm64"}, false},
        {{"arm"}, false},
        {{"arm", "x86_64"}, true},
        {{}, false},
        {{"cpu(7)"}, false},
        {{"cpu(13)", "i386"}, true},
        {{"X86_64"}, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto arch : c.archs) (shown += arch) += " ";
        EXPECT_EQ(isLegacyOnly(c.archs), c.expected) << "[" << shown << "]";
    }
}

TEST(ClassificationTest, BundleRootIsTheOutermostBundleOnThePath) {
    const struct {
        std::string path;
        BundleRoot expected;
    } cases[] = {
        {"/Applications/Foo.app/Contents/MacOS/Foo", {"/Applications/Foo.app", true}},
        {"/usr/local/bin/tool", {"/usr/local/bin/tool", false}},
        {"/Library/Audio/Plug-Ins/Components/X.component/Contents/MacOS/X",
         {"/Library/Audio/Plug-Ins/Components/X.component", true}},
        {"/Users/u/Foo.APP/Contents/MacOS/Foo", {"/Users/u/Foo.APP", true}},
        {"/Applications/Foo.app/Contents/Frameworks/Bar.framework/Bar",
         {"/Applications/Foo.app", true}},
        {"/Users/u/Stuff/Thing.bundle/Contents/MacOS/Thing", {"/Users/u/Stuff/Thing.bundle", true}},
        // The file's own name may carry the extension: then it is its own bundle root.
        {"/usr/local/lib/loader.bundle", {"/usr/local/lib/loader.bundle", true}},
        // Only the text after the last dot is the extension.
        {"/opt/python/tool3.9/bin/python", {"/opt/python/tool3.9/bin/python", false}},
        {"/Users/u/Tool3.9.app/Contents/MacOS/x", {"/Users/u/Tool3.9.app", true}},
        {"/Users/u/Foo.app.zip/x", {"/Users/u/Foo.app.zip/x", false}},
        {"/Users/u/.app/x", {"/Users/u/.app", true}},
        {"/Users/u/trailing./x", {"/Users/u/trailing./x", false}},
        {"/Users/u/X.aax/Contents/MacOS/X", {"/Users/u/X.aax/Contents/MacOS/X", false}},
        {"/Library/Extensions/Foo." + kelvin + "ext/Contents/MacOS/Foo",
         {"/Library/Extensions/Foo." + kelvin + "ext", true}},
        // The root is rebuilt from the non-empty pieces.
        {"//Applications//Foo.app//Contents/MacOS/Foo", {"/Applications/Foo.app", true}},
        {"/Users//u/Foo.app/Contents/MacOS/Foo", {"/Users/u/Foo.app", true}},
        {"/Users/u/Foo.app//Contents//MacOS/Foo", {"/Users/u/Foo.app", true}},
        // A loose file keeps its path exactly as written.
        {"//usr/local//bin/tool/", {"//usr/local//bin/tool/", false}},
        {"/", {"/", false}},
        {"//", {"//", false}},
        {"", {"", false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bundleRoot(c.path), c.expected) << c.path;
        // The same root, given as the path's own beginning wherever it is spelled that way.
        const auto within = bundleRootWithin(c.path);
        ASSERT_EQ(within.has_value(), c.path.starts_with(c.expected.root)) << c.path;
        if (!within) continue;
        EXPECT_EQ(within->root, c.expected.root) << c.path;
        EXPECT_EQ(within->root.data(), c.path.data()) << c.path;
        EXPECT_EQ(within->isBundle, c.expected.isBundle) << c.path;
    }
}

TEST(ClassificationTest, EveryBundleExtensionStartsABundleInAnyCase) {
    const char* extensions[] = {"app",       "kext",      "dext",        "framework",  "bundle",
                                "plugin",    "appex",     "qlgenerator", "mdimporter", "prefpane",
                                "saver",     "component", "vst",         "vst3",       "audiounit",
                                "aaxplugin", "xpc"};
    for (const std::string extension : extensions) {
        std::string upper = extension;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const auto& written : {extension, upper}) {
            const auto root = "/Volumes/Disk/X." + written;
            EXPECT_EQ(bundleRoot(root + "/Contents/MacOS/X"), (BundleRoot{root, true})) << root;
        }
    }
    for (const char* other : {"aax", "dylib", "pkg", "apps", "ap", "vst33"}) {
        const auto path = std::string("/Volumes/Disk/X.") + other + "/x";
        EXPECT_EQ(bundleRoot(path), (BundleRoot{path, false})) << path;
    }
}

TEST(ClassificationTest, CategoryFollowsTheFirstMatchingRule) {
    const struct {
        std::string root;
        Category expected;
        const char* why;
    } cases[] = {
        {"/Users/u/Foo.KEXT/Contents/MacOS/Foo", Category::driver, "1"},
        {"/Users/u/Foo.dext/Contents/MacOS/Foo", Category::driver, "2"},
        {"/Users/u/Foo.kext", Category::driver, "3"},
        {"/Users/u/Foo.DEXT", Category::driver, "4"},
        {"/Library/Extensions/Foo.kext", Category::driver, "3/5"},
        {"/System/Library/Extensions/thing", Category::driver, "5"},
        {"/library/extensions/thing", Category::other, "5 is case-sensitive"},
        {"/Library/Printers/Vendor/Filter.plugin", Category::driver, "6 before 14"},
        {"/Library/printers/Vendor/filter", Category::other, "6 is case-sensitive"},
        {"/Library/Foo." + kelvin + "EXT", Category::driver, "4 after full lower-casing"},
        {"/Applications/Foo.app/Contents/PlugIns/Share.appex/Contents/MacOS/Share",
         Category::helper, "7 before 18"},
        {"/Users/u/Svc.xpc/Contents/MacOS/Svc", Category::helper, "8"},
        {"/Users/u/Share.APPEX", Category::helper, "9"},
        {"/Library/Svc.xpc", Category::helper, "10"},
        {"/Users/u/XPCServices/tool", Category::helper, "11"},
        {"/Users/u/xpcservices/tool", Category::other, "11 is case-sensitive"},
        {"/Applications/Foo.app/Contents/Library/LoginItems/Agent", Category::helper, "12"},
        {"/Applications/Foo.app/Contents/Helpers/tool", Category::helper, "13"},
        {"/Library/Extensions/Foo.appex", Category::driver, "5 before 9"},
        {"/Library/Audio/Plug-Ins/VST/Foo.vst", Category::plugin, "14"},
        {"/Library/Application Support/Avid/X.aax", Category::plugin, "14 .aax"},
        {"/Library/Application Support/Avid/X.AAX/Contents/x", Category::plugin, "14 .aax/"},
        {"/Applications/Foo.app/Contents/PlugIns/X.plugin", Category::plugin, "14 before 18"},
        {"/Library/Frameworks/F.framework/PlugIns/X.bundle/x", Category::plugin, "14 before 16"},
        {"/usr/local/lib/X.bundle/libx.dylib", Category::plugin, "14 before 15"},
        {"/Users/u/X.plugins", Category::other, "14 needs the suffix or suffix + /"},
        {"/Users/u/X.vstx/y", Category::other, "14 .vst is not a prefix match"},
        {"/usr/local/lib/libfoo.dylib", Category::library, "15"},
        {"/usr/local/lib/libfoo.so", Category::library, "15"},
        {"/usr/local/lib/libfoo.a", Category::library, "15"},
        {"/usr/local/bin/libfoo.dylib", Category::library, "15 before 17"},
        {"/usr/local/lib/libfoo.DYLIB", Category::other, "15 is case-sensitive"},
        {"/usr/local/lib/libfoo.SO", Category::other, "15 is case-sensitive"},
        {"/usr/local/lib/libfoo.so.1", Category::other, "15 is an ends-with test"},
        {"/Library/Frameworks/Foo.framework", Category::library, "16"},
        {"/Library/Frameworks/Foo.FRAMEWORK/Versions/A/Foo", Category::library, "16"},
        {"/Applications/Foo.app/Contents/Frameworks/Bar.framework", Category::library,
         "16 before 18"},
        {"/usr/local/bin/tool", Category::cliTool, "17"},
        {"/Volumes/Backup/usr/bin/tool", Category::cliTool, "17 is a contains test"},
        {"/usr/local/bin/Foo.app", Category::cliTool, "17 before 18"},
        {"/opt/homebrew/Cellar/x/1.0/libexec/tool", Category::other, "no cli directory"},
        {"/USR/LOCAL/BIN/tool", Category::other, "17 is case-sensitive"},
        {"/usr/local/bin", Category::other, "17 needs the trailing slash"},
        {"/Applications/Foo.app", Category::application, "18"},
        {"/Users/u/Foo.APP", Category::application, "18"},
        {"/Applications/Foo.app/Contents/MacOS/Foo", Category::application, "18"},
        {"/Applications/Foo.application", Category::other, "18 .app is a suffix"},
        {"/Users/u/thing", Category::other, "19"},
        {"", Category::other, "19"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyCategory(c.root), c.expected) << c.root << " (rule " << c.why << ")";
}

TEST(ClassificationTest, EveryPluginSuffixAndCliDirectoryIsRecognised) {
    for (const std::string suffix :
         {".plugin", ".bundle", ".qlgenerator", ".mdimporter", ".prefpane", ".saver", ".component",
          ".vst", ".vst3", ".audiounit", ".aax", ".aaxplugin"}) {
        EXPECT_EQ(classifyCategory("/Users/u/X" + suffix), Category::plugin) << suffix;
        EXPECT_EQ(classifyCategory("/Users/u/X" + suffix + "/Contents/MacOS/X"), Category::plugin)
            << suffix;
    }
    for (const std::string directory :
         {"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/", "/usr/libexec/", "/usr/local/bin/",
          "/usr/local/sbin/", "/opt/homebrew/bin/", "/opt/homebrew/sbin/", "/opt/local/bin/",
          "/opt/local/sbin/"}) {
        EXPECT_EQ(classifyCategory(directory + "tool"), Category::cliTool) << directory;
    }
}

TEST(ClassificationTest, FixFollowsTheFirstMatchingRule) {
    const struct {
        const char* root;
        bool isApple;
        bool hasArm64;
        Fix expected;
    } cases[] = {
        {"/usr/local/Cellar/x/1.0/bin/x", false, false, Fix::homebrew},
        {"/opt/local/bin/x", false, false, Fix::macports},
        {"/usr/local/bin/x", false, false, Fix::manual},
        {"/opt/homebrew/bin/x", true, false, Fix::apple},
        {"/Applications/Foo.app", false, true, Fix::keep},
        {"/Users/u/opt/local/x", false, false, Fix::manual},
        {"/Applications/Foo.app", true, true, Fix::apple},
        {"/opt/homebrew/bin/x", false, true, Fix::keep},
        {"/opt/homebrew/bin/x", false, false, Fix::homebrew},
        {"/Volumes/Old/opt/homebrew/lib/x.dylib", false, false, Fix::homebrew},
        {"/opt/homebrew", false, false, Fix::manual},
        {"/usr/local/cellar/x/1.0/bin/x", false, false, Fix::manual},
        {"/opt/local", false, false, Fix::manual},
        {"/opt/localx/bin/x", false, false, Fix::manual},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suggestFix(c.root, c.isApple, c.hasArm64), c.expected)
            << c.root << " apple=" << c.isApple << " arm64=" << c.hasArm64;
}

TEST(ClassificationTest, FormulaNameFollowsTheFirstCellarComponent) {
    const struct {
        const char* path;
        std::optional<std::string> expected;
    } cases[] = {
        {"/usr/local/Cellar/wget/1.21.4/bin/wget", "wget"},
        {"/usr/local/Cellar/x/1.0/bin/x", "x"},
        {"/opt/homebrew/Cellar/x/1.0", "x"},
        {"/a/Cellar/b/Cellar/c", "b"},
        {"/usr/local/Cellar//x", "x"},
        {"/Cellar/x", "x"},
        {"/usr/local/bin/wget", std::nullopt},
        {"/opt/homebrew/bin/x", std::nullopt},
        {"/usr/local/Cellar", std::nullopt},
        {"/usr/local/Cellar/", std::nullopt},
        {"/usr/local/cellar/x", std::nullopt},
        {"/usr/local/Cellars/x", std::nullopt},
        {"/usr/local/MyCellar/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(formulaName(c.path), c.expected) << c.path;
}

TEST(TextTest, LowerCasingMapsTheLettersThatBecomeAscii) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"/Users/U/Foo.APP", "/users/u/foo.app"},
        {kelvin + "EXT", "kext"},
        {"\xC4\xB0", "i\xCC\x87"},  // U+0130 becomes "i" + COMBINING DOT ABOVE
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "gr\xC3\xBC\xC3\x9F"
         "e"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lowercased(c.text), c.expected) << c.text;
        // The comparison without the lower-cased text agrees, and fails on any other text.
        EXPECT_TRUE(lowercasedEquals(c.text, c.expected)) << c.text;
        EXPECT_FALSE(lowercasedEquals(c.text, c.expected + "x")) << c.text;
        EXPECT_FALSE(lowercasedEquals(c.text + "x", c.expected)) << c.text;
        if (!c.expected.empty()) {
            EXPECT_FALSE(lowercasedEquals(c.text, c.expected.substr(0, c.expected.size() - 1)))
                << c.text;
        }
    }
    EXPECT_FALSE(lowercasedEquals("\xC4\xB0", "i"));  // its lower case is two characters
    EXPECT_FALSE(lowercasedEquals(kelvin, kelvin));
}

}  // namespace
}  // namespace morvane
