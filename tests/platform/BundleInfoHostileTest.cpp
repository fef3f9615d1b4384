// Info.plist files crafted to break the reader; found by fuzzing.
#include <gtest/gtest.h>

#include "platform/BundleInfo.hpp"
#include "support/InfoPlist.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::TempDir;

// libplist writes a string with a non-ASCII character as UTF-16 with its length, so a NUL code
// unit can be put inside one without moving any offset: "Fuzé" becomes "F\0zé". libplist's own
// string getter aborts the process on such a string.
std::string binaryPlistWithNulInExecutable() {
    std::string bytes = test::binaryInfoPlist(
        {{"CFBundleExecutable", "Fuz\xC3\xA9"}, {"CFBundleIdentifier", "org.example.fuzz"}});
    const auto at = bytes.find(std::string("\0F\0u", 4));
    EXPECT_NE(at, std::string::npos) << "the executable name is not stored as UTF-16";
    if (at != std::string::npos) bytes[at + 3] = '\0';
    return bytes;
}

TEST(BundleInfoHostile, GivenAStringWithAnEmbeddedNulWeShouldTreatItAsNoString) {
    const TempDir dir;
    dir.makeDir("Fuzz.app/Contents");
    dir.write("Fuzz.app/Contents/Info.plist", binaryPlistWithNulInExecutable());

    const auto keys = PlistBundleInfo().keys(dir / "Fuzz.app");

    ASSERT_TRUE(keys.has_value());
    EXPECT_FALSE(keys->bundleExecutable.has_value());
    EXPECT_EQ(keys->bundleIdentifier, "org.example.fuzz");
}

}  // namespace
}  // namespace morvane
