// What the signature seals besides the slot-0 CodeDirectory: the other CodeDirectories, the
// blobs and files of the special slots, and the code pages. One-byte changes of each must make
// the Apple check fail, and the intact file must pass.
#include <gtest/gtest.h>

#include "signing/MachOCodeSigning.hpp"
#include "signing/SignInfoReader.hpp"
#include "support/SignedMachO.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using namespace test;

constexpr std::size_t identifierOffset = 88;  // of the fixture's CodeDirectories

class SignatureIntegrityTest : public ::testing::Test {
  protected:
    bool apple(const std::string& path) const {
        return MachOCodeSigning(bundles, appleLikeChain().anchors())
            .signatureOf(path, AppleAnchorCheck::check)
            .appleAnchored;
    }

    TempDir dir;
    PlistBundleInfo bundles;
};

MachOSignatureOptions sealingEverything() {
    MachOSignatureOptions options;
    options.signer = &appleLikeChain();
    options.directories = {CodeHashType::sha1, CodeHashType::sha256};
    options.requirements = std::string("\x00\x00\x00\x01\x00\x00\x00\x00", 8);
    options.entitlements = "<plist><dict><key>a</key><true/></dict></plist>";
    options.derEntitlements = std::string("\x70\x03\x02\x01\x01", 5);
    options.infoPlist =
        "<plist><dict><key>CFBundleIdentifier</key><string>x</string></dict></plist>";
    options.infoPlistSection = true;
    return options;
}

TEST_F(SignatureIntegrityTest, GivenOneChangedByteOfASealedPieceWeShouldRefuseTheAppleAnchor) {
    const auto fixture = buildSignedMachO(sealingEverything());
    // The alternate directory's hash of the requirements, the special slot just before its code
    // slots but one.
    const auto alternateSlotHash = fixture.directoryOffsets[1] + fixture.hashOffsets[1] -
                                   fixtureSlotRequirements * hashLength(CodeHashType::sha256);
    const struct {
        const char* given;
        std::optional<std::size_t> offset;
    } cases[] = {
        {"the intact file", std::nullopt},
        {"the requirements blob", fixture.blobOffsets[fixtureSlotRequirements] + 10},
        {"the entitlements blob", fixture.blobOffsets[fixtureSlotEntitlements] + 20},
        {"the DER entitlements blob", fixture.blobOffsets[fixtureSlotDerEntitlements] + 9},
        {"the alternate CodeDirectory's identifier",
         fixture.directoryOffsets[1] + identifierOffset},
        {"a special-slot hash of the alternate CodeDirectory", alternateSlotHash},
        {"a code page", fixture.codeLimit - 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto bytes = fixture.bytes;
        if (c.offset) bytes[*c.offset] = static_cast<char>(bytes[*c.offset] ^ 0x01);
        EXPECT_EQ(apple(dir.write("tool", bytes)), !c.offset);
    }
}

TEST_F(SignatureIntegrityTest, GivenASealedItemThatIsMissingWeShouldRefuse) {
    auto withoutSection = sealingEverything();
    withoutSection.infoPlistSection = false;
    auto resourcesOfALooseFile = sealingEverything();
    resourcesOfALooseFile.codeResources = "<plist><dict/></plist>";
    const struct {
        const char* given;
        MachOSignatureOptions options;
    } cases[] = {
        {"Info.plist sealed, no __info_plist section", withoutSection},
        {"resource directory sealed in a loose file", resourcesOfALooseFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_FALSE(apple(dir.write("tool", buildSignedMachO(c.options).bytes)));
    }
    // The control: the same items, all present.
    EXPECT_TRUE(apple(dir.write("tool", buildSignedMachO(sealingEverything()).bytes)));
}

TEST_F(SignatureIntegrityTest, GivenTeamsThatDifferByCodeDirectoryWeShouldReportTheStrongest) {
    MachOSignatureOptions adhoc;
    adhoc.directories = {CodeHashType::sha1, CodeHashType::sha256};
    adhoc.slotZeroTeam = "WEAKTEAM01";
    adhoc.team = "STRONGTEAM";
    const auto path = dir.write("tool", buildSignedMachO(adhoc).bytes);
    EXPECT_EQ(readSignInfo(path, MachOCodeSigning(bundles)), (SignInfo{false, "STRONGTEAM"}));
}

}  // namespace
}  // namespace morvane
