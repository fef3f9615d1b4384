// Real Mac binaries published on the npm registry, fetched in the test's set-up (never committed):
// their architectures and signers must come out as a Mac reports them.
#include <gtest/gtest.h>
#include <openssl/obj_mac.h>

#include "macho/ArchReader.hpp"
#include "platform/BundleInfo.hpp"
#include "signing/AppleAnchor.hpp"
#include "signing/CertificateChain.hpp"
#include "signing/CmsSignature.hpp"
#include "signing/CodeSignatureCommand.hpp"
#include "signing/MachOCodeSigning.hpp"
#include "signing/SignInfoReader.hpp"
#include "signing/SignatureIntegrity.hpp"
#include "signing/SliceSignature.hpp"
#include "signing/SpecialSlots.hpp"
#include "signing/SuperBlob.hpp"
#include "support/NpmPackage.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

struct RealBinary {
    const char* package;
    const char* file;
    ArchNames archs;
    SignInfo signature;
};

// sentry-cli is a universal file signed with a Developer ID; the esbuild builds are ad-hoc signed
// by their linker, which carries no signer.
const std::vector<RealBinary> realBinaries = {
    {"@sentry/cli-darwin@3.8.2", "bin/sentry-cli", {"arm64", "x86_64"}, {false, "GetSentry LLC"}},
    {"@esbuild/darwin-x64@0.28.2", "bin/esbuild", {"x86_64"}, {false, "unsigned"}},
    {"@esbuild/darwin-arm64@0.28.2", "bin/esbuild", {"arm64"}, {false, "unsigned"}},
};

TEST(RealSoftware, ArchitecturesAndSignersOfPublishedMacBinaries) {
    PlistBundleInfo bundles;
    MachOCodeSigning signing(bundles);
    int checked = 0;
    for (const auto& binary : realBinaries) {
        const auto folder = test::npmPackage(binary.package);
        if (!folder) continue;
        const std::string path = *folder + "/" + binary.file;
        EXPECT_EQ(readArchs(path), binary.archs) << path;
        EXPECT_EQ(readSignInfo(path, signing), binary.signature) << path;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "the npm registry could not be reached; no real binaries";
}

// A Developer ID signature satisfies "anchor apple generic" but never "anchor apple": the
// certificate below Apple's root is the Developer ID authority, not Apple's code-signing one.
TEST(RealSoftware, DeveloperIdCodeIsNotAppleAnchored) {
    const auto folder = test::npmPackage(realBinaries[0].package);
    if (!folder) GTEST_SKIP() << "the npm registry could not be reached";
    PlistBundleInfo bundles;
    MachOCodeSigning signing(bundles);
    const auto signature =
        signing.signatureOf(*folder + "/" + realBinaries[0].file, AppleAnchorCheck::check);
    ASSERT_TRUE(signature.leafCommonName);
    EXPECT_FALSE(signature.appleAnchored);
}

// The real CMS signature verifies over its CodeDirectory, and its chain ends in Apple's root:
// only the authority below the root keeps it from being Apple-anchored.
TEST(RealSoftware, DeveloperIdSignatureVerifiesUpToAppleRoot) {
    const auto folder = test::npmPackage(realBinaries[0].package);
    if (!folder) GTEST_SKIP() << "the npm registry could not be reached";
    const auto slice = readSliceSignature(*folder + "/" + realBinaries[0].file);
    ASSERT_TRUE(slice);
    const auto blob = parseSuperBlob(slice->blob);
    ASSERT_TRUE(blob && blob->codeDirectory && blob->cms);
    const auto cms = CmsSignature::parse(*blob->cms);
    ASSERT_TRUE(cms);
    EXPECT_TRUE(cms->signs(*blob->codeDirectory));
    std::vector<std::byte> tampered(blob->codeDirectory->begin(), blob->codeDirectory->end());
    tampered.back() ^= std::byte{1};
    EXPECT_FALSE(cms->signs(tampered));

    const auto chain = issuerChain(cms->signerCertificate(), cms->certificates());
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(fingerprintOf(chain.back()), appleRootAnchors().fingerprints.front());
    EXPECT_EQ(subjectEntry(chain[1], NID_commonName), "Developer ID Certification Authority");
    EXPECT_FALSE(chainsToAppleAnchor(chain, appleRootAnchors()));
}

// The integrity verdict on its own, as the Developer ID chain never passes the Apple anchor: the
// intact universal file passes, and one changed byte of anything its arm64 signature seals
// fails.
TEST(RealSoftware, OneChangedByteOfASealedPieceBreaksTheSignature) {
    const auto folder = test::npmPackage(realBinaries[0].package);
    if (!folder) GTEST_SKIP() << "the npm registry could not be reached";
    const std::string original = *folder + "/" + realBinaries[0].file;
    const auto signature = readSliceSignature(original);
    ASSERT_TRUE(signature);
    const auto location = findCodeSignature(signature->file, signature->slice);
    const auto blobs = parseSuperBlob(signature->blob);
    ASSERT_TRUE(location && blobs && blobs->requirements && blobs->entitlements &&
                blobs->derEntitlements);
    const auto fileOffset = [&](ByteView part, std::size_t into) {
        return location->offset + static_cast<std::size_t>(part.data() - signature->blob.data()) +
               into;
    };
    const struct {
        const char* given;
        std::optional<std::size_t> offset;
    } cases[] = {
        {"the intact file", std::nullopt},
        {"the requirements blob", fileOffset(*blobs->requirements, 40)},
        {"the entitlements blob", fileOffset(*blobs->entitlements, 60)},
        {"the DER entitlements blob", fileOffset(*blobs->derEntitlements, 10)},
        {"a code page", signature->slice.offset + 0x4000 + 17},
    };
    const test::TempDir dir;
    const auto bytes = test::contentOf(original);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto changed = bytes;
        if (c.offset) changed[*c.offset] = static_cast<char>(changed[*c.offset] ^ 0x01);
        const auto path = dir.write("sentry-cli", changed);
        const auto code = readSliceSignature(path);
        const auto parts = code ? readSignatureParts(code->blob) : std::nullopt;
        ASSERT_TRUE(parts);
        const auto infoPlist = anySeals(*parts, slotInfoPlist)
                                   ? embeddedInfoPlist(code->file, code->slice)
                                   : std::nullopt;
        const SealedFiles files{infoPlist ? std::optional<ByteView>(*infoPlist) : std::nullopt,
                                std::nullopt};
        EXPECT_EQ(signatureIntact(*parts, code->file, code->slice, files), !c.offset);
    }
}

}  // namespace
}  // namespace morvane
