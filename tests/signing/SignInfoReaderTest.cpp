#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "signing/SignInfoReader.hpp"

namespace morvane {
namespace {

struct FakeCertificate final : Certificate {
    explicit FakeCertificate(CommonNameResult name) : commonName(std::move(name)) {}
    CommonNameResult commonName;
};

struct FakeCode final : StaticCode {};
struct FakeRequirement final : CodeRequirement {};

// What the fake service answers; the defaults describe a signed, non-Apple file.
struct Answers {
    SigningStatus createStatus = signingSuccess;
    bool createGivesCode = true;
    bool requirementCompiles = true;
    SigningStatus validity = -67050;
    SigningStatus informationStatus = signingSuccess;
    bool givesInformation = true;
    // Absent: no certificates key. Each entry is one certificate's common-name answer.
    std::optional<std::vector<CommonNameResult>> certificates;
    std::optional<std::string> team;
};

class FakeCodeSigning final : public CodeSigning {
  public:
    explicit FakeCodeSigning(Answers answers) : answers_(std::move(answers)) {}

    StaticCodeResult createStaticCode(const std::string&) const override {
        ++calls;
        return {answers_.createStatus,
                answers_.createGivesCode ? std::make_unique<FakeCode>() : nullptr};
    }
    std::unique_ptr<CodeRequirement> createRequirement(std::string_view text) const override {
        ++calls;
        requirementText = std::string(text);
        return answers_.requirementCompiles ? std::make_unique<FakeRequirement>() : nullptr;
    }
    SigningStatus checkValidity(const StaticCode&, const CodeRequirement&) const override {
        ++calls;
        validityChecked = true;
        return answers_.validity;
    }
    SigningInformationResult copySigningInformation(const StaticCode&) const override {
        ++calls;
        if (!answers_.givesInformation) return {answers_.informationStatus, std::nullopt};
        SigningInformation information;
        if (answers_.certificates) {
            information.certificates.emplace();
            for (const auto& name : *answers_.certificates)
                information.certificates->push_back(std::make_unique<FakeCertificate>(name));
        }
        information.teamIdentifier = answers_.team;
        return {answers_.informationStatus, std::move(information)};
    }
    CommonNameResult copyCommonName(const Certificate& certificate) const override {
        ++calls;
        return dynamic_cast<const FakeCertificate&>(certificate).commonName;
    }

    mutable int calls = 0;
    mutable bool validityChecked = false;
    mutable std::string requirementText;

  private:
    Answers answers_;
};

Answers withLeaf(std::string name, std::optional<std::string> team = std::nullopt) {
    Answers answers;
    answers.certificates = std::vector<CommonNameResult>{{signingSuccess, std::move(name)},
                                                         {signingSuccess, "Some Authority"}};
    answers.team = std::move(team);
    return answers;
}

struct Case {
    const char* given;
    std::string path;
    Answers answers;
    SignInfo expected;
    bool expectAppleCheck;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    auto add = [&](const char* given, std::string path, Answers answers, SignInfo expected,
                   bool appleCheck) {
        all.push_back(
            {given, std::move(path), std::move(answers), std::move(expected), appleCheck});
    };
    const std::string app = "/Applications/Tool.app";

    Answers createFails;
    createFails.createStatus = -67062;
    add("static code creation fails", "/usr/bin/x", createFails, {false, "unsigned"}, false);
    Answers noCode;
    noCode.createGivesCode = false;
    add("success status but no object", "/usr/bin/x", noCode, {false, "unsigned"}, false);

    auto apple = withLeaf("Software Signing");
    apple.validity = signingSuccess;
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

    auto noRequirement = apple;
    noRequirement.requirementCompiles = false;
    add("requirement cannot be compiled", "/usr/bin/true", noRequirement,
        {false, "Software Signing"}, false);
    add("Developer ID tool under /usr/local", "/usr/local/bin/tool",
        withLeaf("Developer ID Application: Example Tools Ltd (AB12CD34EF)"),
        {false, "Example Tools Ltd"}, true);

    auto informationFails = withLeaf("Example", "AB12CD34EF");
    informationFails.informationStatus = -67061;
    add("signing information fails", app, informationFails, {false, "unsigned"}, false);
    auto noInformation = withLeaf("Example", "AB12CD34EF");
    noInformation.givesInformation = false;
    add("no signing dictionary", app, noInformation, {false, "unsigned"}, false);

    add("unsigned Mach-O: neither certificates nor team", app, Answers{}, {false, "unsigned"},
        false);
    Answers teamOnly;
    teamOnly.team = "AB12CD34EF";
    add("team without certificates", app, teamOnly, {false, "AB12CD34EF"}, false);
    auto emptyCertificates = teamOnly;
    emptyCertificates.certificates.emplace();
    add("empty certificate array", app, emptyCertificates, {false, "AB12CD34EF"}, false);
    auto nameFails = teamOnly;
    nameFails.certificates = std::vector<CommonNameResult>{{-25300, "ignored"}};
    add("common name call fails", app, nameFails, {false, "AB12CD34EF"}, false);
    auto noName = teamOnly;
    noName.certificates = std::vector<CommonNameResult>{{signingSuccess, std::nullopt}};
    add("leaf without a common name", app, noName, {false, "AB12CD34EF"}, false);
    auto emptyTeam = noName;
    emptyTeam.team = "";
    add("empty team identifier", app, emptyTeam, {false, "unsigned"}, false);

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

TEST(SignInfoReader, GivenPreparedAnswersWeShouldFollowTheSixSteps) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.given);
        const FakeCodeSigning signing(c.answers);
        EXPECT_EQ(readSignInfo(c.path, signing), c.expected);
        EXPECT_EQ(signing.validityChecked, c.expectAppleCheck);
    }
}

TEST(SignInfoReader, GivenASystemPathWeShouldAskForTheAppleAnchorRequirement) {
    const FakeCodeSigning signing(withLeaf("Software Signing"));
    (void)readSignInfo("/usr/bin/true", signing);
    EXPECT_EQ(signing.requirementText, "anchor apple");
}

TEST(SignInfoReader, GivenAFailedCreationWeShouldAskNothingElse) {
    Answers answers = withLeaf("Example", "TEAM");
    answers.createStatus = 1;
    const FakeCodeSigning signing(answers);
    (void)readSignInfo("/usr/bin/x", signing);
    EXPECT_EQ(signing.calls, 1);
}

}  // namespace
}  // namespace morvane
