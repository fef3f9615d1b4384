#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "signing/SignInfoReader.hpp"

namespace morvane {
namespace {

// Answers every reading with one prepared record and remembers what it was asked.
class FakeCodeSigning final : public CodeSigning {
  public:
    explicit FakeCodeSigning(CodeSignature answer) : answer_(std::move(answer)) {}

    CodeSignature signatureOf(const std::string&, AppleAnchorCheck check) const override {
        checks.push_back(check);
        return answer_;
    }

    mutable std::vector<AppleAnchorCheck> checks;

  private:
    CodeSignature answer_;
};

CodeSignature withLeaf(std::string name, std::optional<std::string> team = std::nullopt) {
    return {.leafCommonName = std::move(name), .teamIdentifier = std::move(team)};
}

CodeSignature withTeam(std::string team) {
    return {.leafCommonName = std::nullopt, .teamIdentifier = std::move(team)};
}

struct Case {
    const char* given;
    std::string path;
    CodeSignature answer;
    SignInfo expected;
    bool expectAppleCheck;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    auto add = [&](const char* given, std::string path, CodeSignature answer, SignInfo expected,
                   bool appleCheck) {
        all.push_back({given, std::move(path), std::move(answer), std::move(expected), appleCheck});
    };
    const std::string app = "/Applications/Tool.app";

    add("nothing readable under a system prefix", "/usr/bin/x", {}, {false, "unsigned"}, true);

    auto apple = withLeaf("Software Signing", "59GAB85EFG");
    apple.appleAnchored = true;
    add("valid Apple code under /usr/", "/usr/bin/true", apple, {true, "Apple"}, true);
    add("valid Apple code under /System/", "/System/Library/x", apple, {true, "Apple"}, true);
    add("valid Apple code under /bin/", "/bin/ls", apple, {true, "Apple"}, true);
    add("valid Apple code under /sbin/", "/sbin/ping", apple, {true, "Apple"}, true);
    add("valid Apple code under /Library/Apple/", "/Library/Apple/x", apple, {true, "Apple"}, true);
    add("Apple code copied to /Applications", app, apple, {false, "Software Signing"}, false);
    add("prefix test is case-sensitive", "/system/x", apple, {false, "Software Signing"}, false);
    add("prefix needs its slash", "/usr", apple, {false, "Software Signing"}, false);
    add("prefix only at the start", "/Volumes/Backup/usr/bin/x", apple, {false, "Software Signing"},
        false);

    add("Developer ID tool under /usr/local", "/usr/local/bin/tool",
        withLeaf("Developer ID Application: Example Tools Ltd (AB12CD34EF)"),
        {false, "Example Tools Ltd"}, true);

    add("unsigned Mach-O: neither certificates nor team", app, {}, {false, "unsigned"}, false);
    add("team without a leaf name", app, withTeam("AB12CD34EF"), {false, "AB12CD34EF"}, false);
    add("team without a leaf name under a system prefix", "/usr/local/bin/tool",
        withTeam("AB12CD34EF"), {false, "AB12CD34EF"}, true);
    add("empty team identifier", app, withTeam(""), {false, "unsigned"}, false);
    add("a leaf name wins over the team", app, withLeaf("Example", "AB12CD34EF"),
        {false, "Example"}, false);

    add("bare Developer ID prefix gives the empty vendor", app,
        withLeaf("Developer ID Application: ", "AB12CD34EF"), {false, ""}, false);
    add("name that reduces to unsigned takes the team", app,
        withLeaf("Mac Developer: unsigned (XY)", "AB12CD34EF"), {false, "AB12CD34EF"}, false);
    add("Apple Distribution prefix", app, withLeaf("Apple Distribution: Example Tools Ltd"),
        {false, "Example Tools Ltd"}, false);
    add("3rd Party prefix", app, withLeaf("3rd Party Mac Developer Application: Shop (T1)"),
        {false, "Shop"}, false);
    add("Apple Development prefix", app, withLeaf("Apple Development: dev@example.org (T2)"),
        {false, "dev@example.org"}, false);
    add("later prefixes apply to the shortened name", app,
        withLeaf("Developer ID Application: Mac Developer: Nested (T3)"), {false, "Nested"}, false);
    add("earlier prefixes are not tried again", app,
        withLeaf("Mac Developer: Developer ID Application: Odd"),
        {false, "Developer ID Application: Odd"}, false);
    add("cut at the first separator", app, withLeaf("Foo (Bar) (T4)"), {false, "Foo"}, false);
    add("separator needs the space", app, withLeaf("Foo(Bar)"), {false, "Foo(Bar)"}, false);
    add("name without prefix or suffix stays", app, withLeaf("Example Tools Ltd", "TEAM"),
        {false, "Example Tools Ltd"}, false);
    return all;
}

TEST(SignInfoReader, GivenPreparedAnswersWeShouldFollowTheVendorRules) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.given);
        const FakeCodeSigning signing(c.answer);
        EXPECT_EQ(readSignInfo(c.path, signing), c.expected);
        // One reading per file, judging the anchor only where it can matter.
        EXPECT_EQ(signing.checks, std::vector{c.expectAppleCheck ? AppleAnchorCheck::check
                                                                 : AppleAnchorCheck::skip});
    }
}

TEST(SignInfoReader, GivenOtherApplePrefixesWeShouldJudgeTheAnchorUnderThemAlone) {
    auto apple = withLeaf("Software Signing");
    apple.appleAnchored = true;
    const FakeCodeSigning signing(apple);
    const PathPrefixes prefixes = {"/opt/trusted/"};
    EXPECT_EQ(readSignInfo("/opt/trusted/tool", signing, prefixes), (SignInfo{true, "Apple"}));
    EXPECT_EQ(readSignInfo("/usr/bin/true", signing, prefixes),
              (SignInfo{false, "Software Signing"}));
    EXPECT_EQ(signing.checks, (std::vector{AppleAnchorCheck::check, AppleAnchorCheck::skip}));
}

}  // namespace
}  // namespace morvane
