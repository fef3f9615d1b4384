// The Apple verdict end to end: morvane-scan's test build trusts the test chain under a temporary
// folder, scans signed bundles there and reports each row's Apple flag.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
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

TEST(AppleSealCli, GivenSignedBundlesTheScanShouldCallAppleOnlyThoseEverySealCovers) {
    const TempDir dir;
    const auto intact = writeSignedBundle(dir.path(), named("Intact"));
    const auto beside = writeSignedBundle(dir.path(), named("Beside"));
    writeFile(fs::path(beside) / "evil", thinMachO(cpuX86_64));
    auto unsealedOptions = named("Unsealed");
    unsealedOptions.sealInfoPlist = false;
    unsealedOptions.sealResources = false;
    const auto unsealed = writeSignedBundle(dir.path(), unsealedOptions);
    writeFile(fs::path(unsealed) / "Contents/MacOS/evil-helper", thinMachO(cpuX86_64));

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
    EXPECT_EQ(apple,
              (std::map<std::string, bool>{{intact, true}, {beside, false}, {unsealed, false}}));
}

}  // namespace
}  // namespace morvane
