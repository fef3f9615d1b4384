#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/FolderAccess.hpp"
#include "signing/MachOCodeSigning.hpp"
#include "signing/MachOSignInfoLookup.hpp"
#include "signing/SignInfoReader.hpp"
#include "support/FdTree.hpp"
#include "support/InfoPlist.hpp"
#include "support/MachOBuilder.hpp"
#include "support/SignedMachO.hpp"
#include "support/SignedMachOBundle.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedUser.hpp"

namespace morvane {
namespace {

using namespace test;

// Where the fixture's CodeDirectories keep their identifier.
constexpr std::size_t identifierOffset = 88;

TrustedAnchors testAnchors() {
    return {{appleLikeChain().rootFingerprint(), developerChain().rootFingerprint()}};
}

MachOSignatureOptions appleSigned() {
    MachOSignatureOptions options;
    options.signer = &appleLikeChain();
    return options;
}

MachOSignatureOptions developerSigned() {
    MachOSignatureOptions options;
    options.signer = &developerChain();
    options.team = "AB12CD34EF";
    return options;
}

class MachOCodeSigningTest : public ::testing::Test {
  protected:
    // Whether the file is valid and chains to one of `anchors`.
    bool appleAnchored(const std::string& path, const TrustedAnchors& anchors) const {
        return MachOCodeSigning(bundles, anchors)
            .signatureOf(path, AppleAnchorCheck::check)
            .appleAnchored;
    }
    bool appleAnchored(const std::string& path) const { return appleAnchored(path, testAnchors()); }

    SignInfo signInfo(const std::string& path) const {
        return readSignInfo(path, MachOCodeSigning(bundles, testAnchors()));
    }

    std::string write(const std::string& name, const std::string& bytes) const {
        return dir.write(name, bytes);
    }

    TempDir dir;
    PlistBundleInfo bundles;
};

TEST_F(MachOCodeSigningTest, GivenSignaturesOfEachKindWeShouldJudgeTheAppleAnchor) {
    const auto withDirectories = [](std::vector<CodeHashType> types) {
        auto options = appleSigned();
        options.directories = std::move(types);
        return options;
    };
    auto unsorted = withDirectories({CodeHashType::sha1, CodeHashType::sha256});
    unsorted.unsortedAttributes = true;
    auto ber = appleSigned();
    ber.berEncoding = true;
    auto wideLimit = appleSigned();
    wideLimit.codeLimitIn64BitField = true;
    auto bigPages = appleSigned();
    bigPages.pageSizeLog2 = 14;
    auto onePage = appleSigned();
    onePage.pageSizeLog2 = 0;
    auto exactPages = appleSigned();
    exactPages.codeSize = 4 * 4096 - 32 - 160;  // the code limit falls on a page boundary
    auto plistOnly = withDirectories({CodeHashType::sha1, CodeHashType::sha256});
    plistOnly.hashesByType = false;
    auto byTypeOnly = withDirectories({CodeHashType::sha1, CodeHashType::sha256});
    byTypeOnly.hashPlist = false;
    auto unbound = plistOnly;
    unbound.hashPlist = false;
    MachOSignatureOptions adhoc;
    adhoc.team = "AB12CD34EF";

    const struct {
        const char* given;
        MachOSignatureOptions options;
        bool apple;
    } cases[] = {
        {"Apple-like chain, SHA-256", appleSigned(), true},
        {"SHA-1 in slot 0 with a SHA-256 alternate",
         withDirectories({CodeHashType::sha1, CodeHashType::sha256}), true},
        {"SHA-384 alternate", withDirectories({CodeHashType::sha256, CodeHashType::sha384}), true},
        {"truncated SHA-256", withDirectories({CodeHashType::sha256Truncated}), true},
        {"alternate named by the hash property list only", plistOnly, true},
        {"alternate named by the per-hash-type list only", byTypeOnly, true},
        {"alternate named by no signed attribute", unbound, false},
        {"signed attributes out of DER order", unsorted, true},
        {"BER-encoded CMS", ber, true},
        {"code limit in the 64-bit field", wideLimit, true},
        {"16 KiB pages", bigPages, true},
        {"the whole code as one page", onePage, true},
        {"code limit on a page boundary", exactPages, true},
        {"developer authority chain", developerSigned(), false},
        {"ad-hoc signature with a team", adhoc, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto path = write("tool", buildSignedMachO(c.options).bytes);
        EXPECT_EQ(appleAnchored(path), c.apple);
    }
}

TEST_F(MachOCodeSigningTest, GivenAnAppleLikeChainUnderAnUntrustedRootWeShouldRefuse) {
    const auto path = write("tool", buildSignedMachO(appleSigned()).bytes);
    EXPECT_FALSE(appleAnchored(path, appleRootAnchors()));
    EXPECT_FALSE(appleAnchored(path, developerChain().anchors()));
    EXPECT_TRUE(appleAnchored(path, appleLikeChain().anchors()));
}

TEST_F(MachOCodeSigningTest, GivenAnAuthorityThatOnlyLooksLikeAppleWeShouldRefuse) {
    const struct {
        const char* given;
        ChainNames names;
    } cases[] = {
        {"organisation differs",
         {"Root", "Apple Code Signing Certification Authority", "Apple Inc", "Software Signing"}},
        {"common name differs",
         {"Root", "Apple Code Signing Certification Authority 2", "Apple Inc.",
          "Software Signing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto chain = makeTestChain(c.names);
        MachOSignatureOptions options;
        options.signer = &chain;
        const auto path = write("tool", buildSignedMachO(options).bytes);
        EXPECT_FALSE(appleAnchored(path, chain.anchors()));
    }
}

TEST_F(MachOCodeSigningTest, GivenAnIntermediateNotSignedByTheRootWeShouldRefuse) {
    const ChainNames appleNames{"Test Root CA", "Apple Code Signing Certification Authority",
                                "Apple Inc.", "Software Signing"};
    const struct {
        const char* given;
        IntermediateSigner signer;
        bool apple;
    } cases[] = {
        {"intermediate signed by the root", IntermediateSigner::root, true},
        {"intermediate with the right names signed by a stray key", IntermediateSigner::strayKey,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto chain = makeTestChain(appleNames, c.signer);
        MachOSignatureOptions options;
        options.signer = &chain;
        const auto path = write("tool", buildSignedMachO(options).bytes);
        EXPECT_EQ(appleAnchored(path, chain.anchors()), c.apple);
    }
}

TEST_F(MachOCodeSigningTest, GivenAlteredBytesWeShouldRefuseTheAppleAnchor) {
    auto dual = appleSigned();
    dual.directories = {CodeHashType::sha1, CodeHashType::sha256};
    const auto base = buildSignedMachO(dual);
    const struct {
        const char* given;
        std::size_t offset;
    } cases[] = {
        {"a code page", base.codeLimit - 100},
        {"the load commands", 40},
        {"a hash in the signed slot-0 directory", base.directoryOffsets[0] + base.hashOffsets[0]},
        {"a hash in the alternate directory", base.directoryOffsets[1] + base.hashOffsets[1]},
        {"the identifier in the alternate directory", base.directoryOffsets[1] + identifierOffset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto bytes = base.bytes;
        bytes[c.offset] = static_cast<char>(bytes[c.offset] ^ 0x5A);
        EXPECT_FALSE(appleAnchored(write("tool", bytes)));
    }
}

TEST_F(MachOCodeSigningTest, GivenAPageMatchingOnlyARewrittenAlternateWeShouldRefuse) {
    // The alternate is bound by its hash in the signed attributes, so one that agrees with
    // altered code must not make the code valid.
    auto dual = appleSigned();
    dual.directories = {CodeHashType::sha1, CodeHashType::sha256};
    auto fixture = buildSignedMachO(dual);
    auto& bytes = fixture.bytes;
    const std::size_t lastPage = (fixture.codeLimit - 1) / 4096;
    bytes[fixture.codeLimit - 1] = static_cast<char>(bytes[fixture.codeLimit - 1] ^ 0x5A);
    unsigned char hash[32];
    const auto start = lastPage * 4096;
    EVP_Digest(bytes.data() + start, fixture.codeLimit - start, hash, nullptr, EVP_sha256(),
               nullptr);
    bytes.replace(fixture.directoryOffsets[1] + fixture.hashOffsets[1] + lastPage * 32, 32,
                  reinterpret_cast<const char*>(hash), 32);
    EXPECT_FALSE(appleAnchored(write("tool", bytes)));
}

TEST_F(MachOCodeSigningTest, GivenASignatureWeShouldReadTheLeafNameAndTheTeam) {
    const MachOCodeSigning signing(bundles, testAnchors());
    const auto path = write("tool", buildSignedMachO(developerSigned()).bytes);
    const CodeSignature developer{false, "Developer ID Application: Example Tools Ltd (AB12CD34EF)",
                                  "AB12CD34EF"};
    EXPECT_EQ(signing.signatureOf(path, AppleAnchorCheck::skip), developer);
    EXPECT_EQ(signing.signatureOf(path, AppleAnchorCheck::check), developer);
    // The anchor is judged only when asked for.
    const auto apple = write("apple", buildSignedMachO(appleSigned()).bytes);
    EXPECT_EQ(signing.signatureOf(apple, AppleAnchorCheck::skip),
              (CodeSignature{false, "Software Signing", std::nullopt}));
    EXPECT_TRUE(signing.signatureOf(apple, AppleAnchorCheck::check).appleAnchored);
}

TEST_F(MachOCodeSigningTest, GivenFilesOfEachKindWeShouldReadTheVendor) {
    MachOSignatureOptions adhocWithTeam;
    adhocWithTeam.team = "AB12CD34EF";
    const struct {
        const char* given;
        std::string bytes;
        SignInfo expected;
    } cases[] = {
        {"Developer ID signature",
         buildSignedMachO(developerSigned()).bytes,
         {false, "Example Tools Ltd"}},
        {"Apple-like signature outside the system folders",
         buildSignedMachO(appleSigned()).bytes,
         {false, "Software Signing"}},
        {"team identifier without certificate",
         buildSignedMachO(adhocWithTeam).bytes,
         {false, "AB12CD34EF"}},
        {"ad-hoc or linker-signed", buildSignedMachO({}).bytes, {false, "unsigned"}},
        {"not Mach-O", "#!/bin/sh\necho hello\n", {false, "unsigned"}},
        {"empty file", "", {false, "unsigned"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(signInfo(write("tool", c.bytes)), c.expected);
    }
    EXPECT_EQ(signInfo(dir / "missing"), (SignInfo{false, "unsigned"}));
    EXPECT_EQ(MachOCodeSigning(bundles).signatureOf(dir / "missing", AppleAnchorCheck::check),
              CodeSignature{});
}

// Given code reached through a link, or a bundle whose folder may be searched but not listed, we
// should read it as we read it otherwise: what cannot be opened is still looked at.
TEST_F(MachOCodeSigningTest, GivenALinkOrAnUnlistableBundleFolderWeShouldReadTheCodeAllTheSame) {
    const auto tool = write("tool", buildSignedMachO(developerSigned()).bytes);
    ASSERT_EQ(::symlink(tool.c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(signInfo(dir / "link"), (SignInfo{false, "Example Tools Ltd"}));
    SignedBundleOptions developer;
    developer.signer = &developerChain();
    const std::string bundle = writeSignedBundle(dir.path().string(), developer);
    ASSERT_EQ(signInfo(bundle), (SignInfo{false, "Example Tools Ltd"}));
    std::filesystem::permissions(dir.path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    ASSERT_EQ(::chmod(bundle.c_str(), 0711), 0);
    const auto outcome = runWithoutPrivileges([&] {
        return signInfo(bundle) == SignInfo{false, "Example Tools Ltd"} ? 0 : 1;
    });
    EXPECT_EQ(outcome, 0);
}

// Given a signed tool at the end of a path longer than PATH_MAX, as the walk records one, we
// should read its signature all the same.
TEST_F(MachOCodeSigningTest, GivenASignedToolDeeperThanPathMaxWeShouldReadItsVendor) {
    constexpr int depth = 30;
    const FdTempDir deepDir;
    const auto deepest = makeDeepChain(deepDir.path(), depth, std::string(200, 'd'), "tool",
                                       buildSignedMachO(developerSigned()).bytes, depth);
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_EQ(signInfo(deepest + "/tool"), (SignInfo{false, "Example Tools Ltd"}));
}

// Given signed bundles whose own folder lies past PATH_MAX, we should find their Info.plist and
// main executable through the same chain and read them as we read them near the root.
TEST_F(MachOCodeSigningTest, GivenSignedBundlesDeeperThanPathMaxWeShouldReadThemAsShortOnes) {
    constexpr int depth = 30;
    const FdTempDir deepDir;
    const auto deepest =
        makeDeepChain(deepDir.path(), depth, std::string(200, 'd'), "x", "x", depth);
    ASSERT_GT(deepest.size(), static_cast<std::size_t>(PATH_MAX));
    const int deepFolder = openDeepPath(deepest, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(deepFolder, 0);
    SignedBundleOptions developer;
    developer.name = "Vendor";
    developer.signer = &developerChain();
    SignedBundleOptions framework;
    framework.framework = true;
    for (const auto& options : {SignedBundleOptions{}, developer, framework}) {
        const std::string bundle = writeSignedBundle(dir.path().string(), options);
        SCOPED_TRACE(bundle);
        const SignInfo nearTheRoot = signInfo(bundle);
        ASSERT_NE(nearTheRoot.vendor, "unsigned");
        const std::string name = std::filesystem::path(bundle).filename().string();
        ASSERT_EQ(::renameat(AT_FDCWD, bundle.c_str(), deepFolder, name.c_str()), 0);
        EXPECT_EQ(signInfo(deepest + "/" + name), nearTheRoot);
    }
    ::close(deepFolder);
}

TEST_F(MachOCodeSigningTest, GivenToolchainObjectsWithoutSignatureWeShouldSayUnsigned) {
    const MachOBuilder builder;
    if (!builder.missingTools().empty()) GTEST_SKIP() << builder.missingTools();
    const auto arm = dir / "arm.o";
    const auto intel = dir / "intel.o";
    const auto universal = dir / "universal";
    ASSERT_TRUE(builder.compile(tinyCSource, "arm64-apple-macos11", arm));
    ASSERT_TRUE(builder.compile(tinyCSource, "x86_64-apple-macos11", intel));
    ASSERT_TRUE(builder.lipoCreate({arm, intel}, universal));
    for (const auto& path : {arm, intel, universal}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(signInfo(path), (SignInfo{false, "unsigned"}));
        EXPECT_FALSE(appleAnchored(path));
    }
}

TEST_F(MachOCodeSigningTest, GivenAUniversalFileWeShouldReadTheSliceAnAppleSiliconMacRuns) {
    const auto vendorChain = [](const char* leaf) {
        return makeTestChain({"Root", "Developer ID Certification Authority", "Apple Inc.",
                              std::string("Developer ID Application: ") + leaf + " (T)"});
    };
    const auto arm64e = vendorChain("Arm64e Vendor");
    const auto arm64 = vendorChain("Arm64 Vendor");
    const auto intel = vendorChain("Intel Vendor");
    const auto other = vendorChain("Other Vendor");
    const auto slice = [](const TestChain& chain, std::uint32_t cpu, std::uint32_t subtype) {
        MachOSignatureOptions options;
        options.signer = &chain;
        options.cpuType = cpu;
        options.cpuSubtype = subtype;
        return UniversalSlice{cpu, subtype, buildSignedMachO(options).bytes};
    };
    const struct {
        const char* given;
        std::vector<UniversalSlice> slices;
        std::string vendor;
    } cases[] = {
        {"arm64e before arm64 and x86_64",
         {slice(intel, cpuX86_64, 3), slice(arm64, cpuArm64, 0),
          slice(arm64e, cpuArm64, 0x80000000 | subtypeArm64e)},
         "Arm64e Vendor"},
        {"arm64 before x86_64",
         {slice(intel, cpuX86_64, 3), slice(arm64, cpuArm64, 1)},
         "Arm64 Vendor"},
        {"x86_64 before others",
         {slice(other, cpuI386, 3), slice(intel, cpuX86_64, 3)},
         "Intel Vendor"},
        {"else the first", {slice(other, cpuPpc, 0), slice(intel, cpuI386, 3)}, "Other Vendor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(signInfo(write("fat", buildUniversal(c.slices))), (SignInfo{false, c.vendor}));
    }
}

// The vendor is read from the slice an Apple Silicon Mac runs; the Apple check needs every slice,
// as any of them can run (the Intel one under translation).
TEST_F(MachOCodeSigningTest, GivenTwoSlicesWeShouldNameTheArmSignerAndRequireBothForApple) {
    const auto slice = [](MachOSignatureOptions options, std::uint32_t cpu) {
        options.cpuType = cpu;
        return UniversalSlice{cpu, cpu == cpuX86_64 ? 3u : 0u, buildSignedMachO(options).bytes};
    };
    auto unsignedIntel = slice({}, cpuX86_64);
    const struct {
        const char* given;
        UniversalSlice intel;
        UniversalSlice arm;
        bool apple;
        std::string vendor;
    } cases[] = {
        {"both slices Apple-signed", slice(appleSigned(), cpuX86_64),
         slice(appleSigned(), cpuArm64), true, "Software Signing"},
        {"Intel slice by a developer", slice(developerSigned(), cpuX86_64),
         slice(appleSigned(), cpuArm64), false, "Software Signing"},
        {"Intel slice unsigned", unsignedIntel, slice(appleSigned(), cpuArm64), false,
         "Software Signing"},
        {"arm64 slice by a developer", slice(appleSigned(), cpuX86_64),
         slice(developerSigned(), cpuArm64), false, "Example Tools Ltd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const auto path = write("fat", buildUniversal({c.intel, c.arm}));
        EXPECT_EQ(appleAnchored(path), c.apple);
        EXPECT_EQ(signInfo(path), (SignInfo{false, c.vendor}));
    }
}

TEST_F(MachOCodeSigningTest, GivenTheBoundLookupWeShouldReadThroughItsOwnServices) {
    const auto path = write("tool", buildSignedMachO(developerSigned()).bytes);
    auto lookup = machOSignInfoLookup(testAnchors());
    const auto copy = lookup;
    lookup = nullptr;  // the copy keeps the services alive
    EXPECT_EQ(copy(path), (SignInfo{false, "Example Tools Ltd"}));
    EXPECT_EQ(copy(dir / "none"), (SignInfo{false, "unsigned"}));
}

}  // namespace
}  // namespace morvane
