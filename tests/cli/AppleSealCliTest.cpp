// The Apple verdict end to end: morvane-scan's test build trusts the test chain under a temporary
// folder, scans signed bundles there and reports each row's Apple flag.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <functional>
#include <map>

#include "cli/ScanProcess.hpp"
#include "support/FileEdits.hpp"
#include "support/SignedMachOBundle.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace test;

std::string hexOf(const CertificateFingerprint& fingerprint) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const auto byte : fingerprint) {
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

SignedBundleOptions named(const char* name) {
    SignedBundleOptions options;
    options.name = name;
    options.files = {{"Resources/image.png", std::string(3000, '\x42')}};
    return options;
}

// An application holding a framework that has its own helper tool.
SignedBundleOptions withFramework(const char* name) {
    auto options = named(name);
    auto framework = named("Kit");
    framework.framework = true;
    options.frameworks = {framework};
    return options;
}

constexpr std::size_t codeByte = 3000;  // inside the first code page of a fixture's slice
const fs::path nestedHelper = "Contents/Frameworks/Kit.framework/Versions/A/MacOS/helper";

TEST(AppleSealCli, GivenSignedBundlesTheScanShouldCallAppleOnlyThoseEverySealCovers) {
    using Change = std::function<void(const fs::path& bundle)>;
    const Change none = [](const fs::path&) {};
    auto unsealed = named("Unsealed");
    unsealed.sealInfoPlist = false;
    unsealed.sealResources = false;
    const struct {
        SignedBundleOptions options;
        Change change;
        bool apple;
    } cases[] = {
        {named("Intact"), none, true},
        {named("Beside"), [](const fs::path& b) { writeFile(b / "evil", thinMachO(cpuX86_64)); },
         false},
        {unsealed,
         [](const fs::path& b) {
             writeFile(b / "Contents/MacOS/evil-helper", thinMachO(cpuX86_64));
         },
         false},
        {withFramework("Nested"), none, true},
        {withFramework("NestedTampered"),
         [](const fs::path& b) { flipByte(b / nestedHelper, codeByte); }, false},
    };
    const TempDir dir;
    std::map<std::string, bool> expected;
    for (const auto& c : cases) {
        const auto bundle = writeSignedBundle(dir.path(), c.options);
        c.change(bundle);
        expected[bundle] = c.apple;
    }

    ScanLaunch launch;
    launch.binary = MORVANE_SCAN_TEST_TRUST_BINARY;
    launch.args = {"--all", "--format", "json", dir.path().string()};
    launch.environment = {{"MORVANE_TEST_ANCHOR", hexOf(appleLikeChain().rootFingerprint())},
                          {"MORVANE_TEST_APPLE_PREFIX", dir.path().string() + "/"}};
    const auto run = runScan(launch);
    ASSERT_EQ(run.status, 0) << run.err;

    std::map<std::string, bool> apple;
    const auto rows = boost::json::parse(run.out);
    for (const auto& row : rows.as_array())
        apple[std::string(row.at("root").as_string())] = row.at("isApple").as_bool();
    EXPECT_EQ(apple, expected);
}

}  // namespace
}  // namespace morvane
