#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "signing/BundleExecutable.hpp"
#include "signing/MachOCodeSigning.hpp"
#include "signing/SignInfoReader.hpp"
#include "support/InfoPlist.hpp"
#include "support/SignedMachO.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using namespace test;

const std::string& developerTool() {
    static const std::string bytes = [] {
        MachOSignatureOptions options;
        options.signer = &developerChain();
        return buildSignedMachO(options).bytes;
    }();
    return bytes;
}

struct Case {
    const char* given;
    // Lays out the bundle "Tool.app" in the folder.
    std::function<void(const TempDir&)> layOut;
    // Relative path of the executable found; empty: none.
    std::string expected;
};

std::vector<Case> cases() {
    const auto exe = [](const TempDir& d, const std::string& relative) {
        d.write(relative, developerTool());
    };
    const PlistEntries named = {{"CFBundleExecutable", "Main"}};
    return {
        {"deep bundle, XML Info.plist, Contents/MacOS",
         [=](const TempDir& d) {
             d.write("Tool.app/Contents/Info.plist", xmlInfoPlist(named));
             exe(d, "Tool.app/Contents/MacOS/Main");
         },
         "Tool.app/Contents/MacOS/Main"},
        {"deep bundle, binary Info.plist, executable in Contents",
         [=](const TempDir& d) {
             d.write("Tool.app/Contents/Info.plist", binaryInfoPlist(named));
             exe(d, "Tool.app/Contents/Main");
         },
         "Tool.app/Contents/Main"},
        {"NSExecutable when CFBundleExecutable is missing",
         [=](const TempDir& d) {
             d.write("Tool.app/Contents/Info.plist", xmlInfoPlist({{"NSExecutable", "Old"}}));
             exe(d, "Tool.app/Contents/MacOS/Old");
         },
         "Tool.app/Contents/MacOS/Old"},
        {"bundle name without Info.plist",
         [=](const TempDir& d) { exe(d, "Tool.app/Contents/MacOS/Tool"); },
         "Tool.app/Contents/MacOS/Tool"},
        {"framework through Versions/Current, binary Info.plist",
         [=](const TempDir& d) {
             d.write("Tool.app/Versions/A/Resources/Info.plist", binaryInfoPlist(named));
             exe(d, "Tool.app/Versions/A/Main");
             std::filesystem::create_directory_symlink("A", d / "Tool.app/Versions/Current");
         },
         "Tool.app/Versions/Current/Main"},
        {"shallow bundle, XML Info.plist at the top",
         [=](const TempDir& d) {
             d.write("Tool.app/Info.plist", xmlInfoPlist(named));
             exe(d, "Tool.app/Main");
         },
         "Tool.app/Main"},
        {"named executable missing",
         [=](const TempDir& d) {
             d.write("Tool.app/Contents/Info.plist", xmlInfoPlist(named));
             exe(d, "Tool.app/Contents/MacOS/Tool");
         },
         ""},
        {"executable name leaving the bundle",
         [=](const TempDir& d) {
             d.write("Tool.app/Contents/Info.plist",
                     xmlInfoPlist({{"CFBundleExecutable", "../../../Outside"}}));
             exe(d, "Outside");
         },
         ""},
        {"executable name that is a folder",
         [=](const TempDir& d) {
             d.write("Tool.app/Contents/Info.plist", xmlInfoPlist(named));
             d.makeDir("Tool.app/Contents/MacOS/Main");
         },
         ""},
    };
}

TEST(BundleExecutable, GivenEachLayoutWeShouldFindTheMainExecutableAndItsSigner) {
    const PlistBundleInfo bundles;
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.given);
        const TempDir dir;
        dir.makeDir("Tool.app");
        c.layOut(dir);
        const auto found = bundleExecutable(dir / "Tool.app", bundles);
        if (c.expected.empty())
            EXPECT_FALSE(found.has_value());
        else
            EXPECT_EQ(found, dir / c.expected);
        const auto info = readSignInfo(dir / "Tool.app", MachOCodeSigning(bundles));
        EXPECT_EQ(info.vendor, c.expected.empty() ? "unsigned" : "Example Tools Ltd");
    }
}

}  // namespace
}  // namespace morvane
