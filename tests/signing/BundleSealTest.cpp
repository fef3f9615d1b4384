// A bundle is Apple's only when every Mach-O file under its root is covered by a valid seal:
// the main executable's own, its resource seal, or nested code valid in turn.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "signing/CheckBudget.hpp"
#include "signing/MachOCodeSigning.hpp"
#include "signing/SignInfoReader.hpp"
#include "support/FileEdits.hpp"
#include "support/SignedMachOBundle.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using namespace test;
namespace fs = std::filesystem;

SignedBundleOptions application() {
    SignedBundleOptions options;
    options.files = {{"Resources/image.png", std::string(5000, '\x42')},
                     {"Resources/Base.lproj/Main.strings", "\"a\" = \"b\";"},
                     {"version.plist", "<plist/>"}};
    return options;
}

SignedBundleOptions framework() {
    auto options = application();
    options.framework = true;
    return options;
}

SignedBundleOptions withFramework() {
    auto options = application();
    options.frameworks = {framework()};
    return options;
}

// An application whose frameworks nest `depth` levels deep, each inside the one before.
SignedBundleOptions nestedFrameworks(int depth) {
    SignedBundleOptions top;
    top.nestedHelper = false;
    SignedBundleOptions* holder = &top;
    for (int level = 0; level < depth; ++level) {
        SignedBundleOptions inner;
        inner.framework = true;
        inner.nestedHelper = false;
        holder->frameworks = {std::move(inner)};
        holder = &holder->frameworks.front();
    }
    return top;
}

std::string unsignedIntelCode() { return thinMachO(cpuX86_64); }

// Where the slice at `index` of a universal file starts (32-bit header, entries of 20 bytes).
std::size_t sliceOffset(const fs::path& path, std::size_t index) {
    const auto bytes = contentOf(path);
    std::size_t offset = 0;
    for (std::size_t i = 0; i < 4; ++i)
        offset = offset << 8 | static_cast<unsigned char>(bytes.at(8 + 20 * index + 8 + i));
    return offset;
}

template <typename T>
T with(T options, const std::function<void(T&)>& change) {
    change(options);
    return options;
}

constexpr std::size_t codeByte = 3000;  // inside the first code page of a fixture's slice
const fs::path nested = "Contents/Frameworks/Kit.framework/Versions/A";

TEST(BundleSeal, GivenEachLayoutWeShouldCallAppleOnlyWhatEverySealCovers) {
    using Change = std::function<void(const fs::path& bundle)>;
    const Change none = [](const fs::path&) {};
    const auto app = application();
    const auto twoVersions =
        with<SignedBundleOptions>(framework(), [](auto& o) { o.secondVersion = true; });
    const auto universalHelper =
        with<SignedBundleOptions>(app, [](auto& o) { o.universalHelper = true; });
    const auto universalMain =
        with<SignedBundleOptions>(app, [](auto& o) { o.universalExecutable = true; });
    const struct {
        const char* given;
        SignedBundleOptions options;
        Change change;
        bool apple;
    } cases[] = {
        {"the intact application", app, none, true},
        {"a framework with two signed versions", twoVersions, none, true},
        {"an application with a nested framework", withFramework(), none, true},
        {"a universal helper", universalHelper, none, true},
        {"a universal main executable", universalMain, none, true},
        {"frameworks nested as deep as the bound", nestedFrameworks(maxNestingDepth), none, true},

        {"a main executable sealing neither Info.plist nor resources, unsigned code beside it",
         with<SignedBundleOptions>(app,
                                   [](auto& o) {
                                       o.sealInfoPlist = false;
                                       o.sealResources = false;
                                   }),
         [](const fs::path& b) {
             writeFile(b / "Contents/MacOS/evil-helper", unsignedIntelCode());
         },
         false},
        {"a main executable not sealing Info.plist",
         with<SignedBundleOptions>(app, [](auto& o) { o.sealInfoPlist = false; }), none, false},
        {"a main executable not sealing its resources",
         with<SignedBundleOptions>(app, [](auto& o) { o.sealResources = false; }), none, false},
        {"Info.plist naming the signed nested helper as the main executable",
         with<SignedBundleOptions>(app, [](auto& o) { o.executableKey = "helper"; }), none, false},
        {"Info.plist without CFBundleExecutable",
         with<SignedBundleOptions>(app, [](auto& o) { o.executableKey = ""; }), none, false},
        {"a file beside Contents", app,
         [](const fs::path& b) { writeFile(b / "README", "read me"); }, false},
        {"unsigned code beside Contents", app,
         [](const fs::path& b) { writeFile(b / "evil", unsignedIntelCode()); }, false},
        {"a file at a framework's root", framework(),
         [](const fs::path& b) { writeFile(b / "README", "read me"); }, false},
        {"a link at a framework's root leading past Versions/Current", framework(),
         [](const fs::path& b) { fs::create_symlink("Versions/A/Kit", b / "Direct"); }, false},
        {"a framework's Versions/B with unsigned x86_64 code", framework(),
         [](const fs::path& b) { writeFile(b / "Versions/B/Kit", unsignedIntelCode()); }, false},
        {"a framework's second version with a changed sealed resource", twoVersions,
         [](const fs::path& b) { flipByte(b / "Versions/B/Resources/image.png", 10); }, false},
        {"unsigned code where the seal omits files", app,
         [](const fs::path& b) {
             writeFile(b / "Contents" / omittedFolder / "tool", unsignedIntelCode());
         },
         false},
        {"a nested framework's sealed resource changed", withFramework(),
         [](const fs::path& b) { flipByte(b / nested / "Resources/image.png", 10); }, false},
        {"a nested framework's sealed resource removed", withFramework(),
         [](const fs::path& b) { fs::remove(b / nested / "version.plist"); }, false},
        {"a file added where a nested framework seals everything", withFramework(),
         [](const fs::path& b) { writeFile(b / nested / "added", "new"); }, false},
        {"a nested framework's own helper changed", withFramework(),
         [](const fs::path& b) { flipByte(b / nested / "MacOS/helper", codeByte); }, false},
        {"a nested framework's own helper replaced by unsigned code", withFramework(),
         [](const fs::path& b) { writeFile(b / nested / "MacOS/helper", unsignedIntelCode()); },
         false},
        {"the code of the arm64 slice of a universal helper, which the seal does not name",
         universalHelper,
         [](const fs::path& b) {
             const auto helper = b / "Contents/MacOS/helper";
             flipByte(helper, sliceOffset(helper, 1) + codeByte);
         },
         false},
        {"the code of the x86_64 slice of a universal main executable", universalMain,
         [](const fs::path& b) {
             const auto main = b / "Contents/MacOS/Tool";
             flipByte(main, sliceOffset(main, 0) + codeByte);
         },
         false},
        {"frameworks nested one level past the bound", nestedFrameworks(maxNestingDepth + 1), none,
         false},
    };
    const PlistBundleInfo bundles;
    const MachOCodeSigning signing(bundles, appleLikeChain().anchors());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const TempDir dir;
        const fs::path bundle = writeSignedBundle(dir.path().string(), c.options);
        c.change(bundle);
        EXPECT_EQ(signing.signatureOf(bundle, AppleAnchorCheck::check).appleAnchored, c.apple);
    }
}

}  // namespace
}  // namespace morvane
