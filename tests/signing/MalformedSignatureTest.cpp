#include <gtest/gtest.h>

#include "signing/MachOCodeSigning.hpp"
#include "signing/SignInfoReader.hpp"
#include "support/SignedMachO.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using namespace test;

// Offsets inside the fixture's layout: 64-bit header, two segments, then LC_CODE_SIGNATURE.
constexpr std::size_t commandCountOffset = 16;
constexpr std::size_t commandsSizeOffset = 20;
constexpr std::size_t signatureDataOffset = 32 + 2 * 72 + 8;
constexpr std::size_t signatureDataSize = signatureDataOffset + 4;
constexpr std::size_t fatCountOffset = 4;
constexpr std::size_t fatFirstSliceOffset = 16;

void putLittle32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void putBig32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

class MalformedSignatureTest : public ::testing::Test {
  protected:
    MalformedSignatureTest() {
        MachOSignatureOptions options;
        options.signer = &appleLikeChain();
        fixture = buildSignedMachO(options);
    }

    // The summary and whether the Apple check passed, for `bytes` written to a file.
    std::pair<SignInfo, bool> judge(const std::string& bytes) const {
        const auto path = dir.write("tool", bytes);
        const MachOCodeSigning signing(bundles, appleLikeChain().anchors());
        const bool apple = signing.signatureOf(path, AppleAnchorCheck::check).appleAnchored;
        return {readSignInfo(path, signing), apple};
    }

    TempDir dir;
    PlistBundleInfo bundles;
    SignedMachO fixture;
};

TEST_F(MalformedSignatureTest, GivenDamagedStructuresWeShouldFallBackWithoutReadingPastThem) {
    const auto superBlob = fixture.signatureOffset;
    const auto directory = fixture.directoryOffsets[0];
    struct Damage {
        const char* given;
        std::function<void(std::string&)> apply;
        SignInfo expected;
    };
    const SignInfo unsignedCode{false, "unsigned"};
    const SignInfo certificateOnly{false, "Software Signing"};
    const Damage damages[] = {
        {"file cut inside the SuperBlob", [&](auto& b) { b.resize(superBlob + 40); }, unsignedCode},
        {"SuperBlob longer than its reserved space",
         [&](auto& b) { putBig32(b, superBlob + 4, fixture.signatureSize + 1); }, unsignedCode},
        {"SuperBlob index beyond its length",
         [&](auto& b) { putBig32(b, superBlob + 8, 0x10000000); }, unsignedCode},
        {"blob offset past the SuperBlob",
         [&](auto& b) { putBig32(b, superBlob + 16, fixture.signatureSize - 4); }, unsignedCode},
        {"wrong SuperBlob magic", [&](auto& b) { putBig32(b, superBlob, 0xFADE0CC1); },
         unsignedCode},
        {"CodeDirectory longer than the SuperBlob",
         [&](auto& b) { putBig32(b, directory + 4, 0x7FFFFFFF); }, unsignedCode},
        {"code slots beyond the CodeDirectory",
         [&](auto& b) { putBig32(b, directory + 28, 0x40000000); }, certificateOnly},
        {"hash offset beyond the CodeDirectory",
         [&](auto& b) { putBig32(b, directory + 16, 0xFFFFFFF0); }, certificateOnly},
        {"signature range beyond the file",
         [&](auto& b) { putLittle32(b, signatureDataSize, 0xFFFFFF00); }, unsignedCode},
        {"signature offset beyond the file",
         [&](auto& b) { putLittle32(b, signatureDataOffset, 0xFFFFFF00); }, unsignedCode},
        {"load commands beyond the file",
         [&](auto& b) { putLittle32(b, commandsSizeOffset, 0xFFFFFFF0); }, unsignedCode},
        {"more load commands than their size holds",
         [&](auto& b) { putLittle32(b, commandCountOffset, 1000); }, certificateOnly},
        {"a load command of size zero", [&](auto& b) { putLittle32(b, 32 + 4, 0); }, unsignedCode},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.given);
        auto bytes = fixture.bytes;
        damage.apply(bytes);
        const auto [info, apple] = judge(bytes);
        EXPECT_EQ(info, damage.expected);
        EXPECT_FALSE(apple);
    }
}

TEST_F(MalformedSignatureTest, GivenDamagedUniversalHeadersWeShouldFindNoSignature) {
    const auto good = buildUniversal({{cpuArm64, 0, fixture.bytes}});
    ASSERT_EQ(judge(good).first, (SignInfo{false, "Software Signing"}));
    const struct {
        const char* given;
        std::size_t at;
        std::uint32_t value;
    } damages[] = {
        {"no slices", fatCountOffset, 0},
        {"absurd slice count", fatCountOffset, 0xFFFFFFFF},
        {"slice beyond the file", fatFirstSliceOffset, 0x7FFFFFFF},
        {"slice longer than the file", fatFirstSliceOffset + 4, 0x7FFFFFFF},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.given);
        auto bytes = good;
        putBig32(bytes, damage.at, damage.value);
        EXPECT_EQ(judge(bytes), (std::pair<SignInfo, bool>{{false, "unsigned"}, false}));
    }
}

// Every single-byte change of the headers and the signature's structures, and every cut of the
// file, must give some answer, never a crash (run under the address sanitizer to see reads).
TEST_F(MalformedSignatureTest, GivenAnyFlippedByteOrCutWeShouldStillAnswer) {
    const auto headerEnd = signatureDataSize + 4;
    const auto structuresEnd = fixture.directoryOffsets[0] + fixture.hashOffsets[0];
    std::vector<std::size_t> positions;
    for (std::size_t at = 0; at < headerEnd; ++at) positions.push_back(at);
    for (std::size_t at = fixture.signatureOffset; at < structuresEnd; ++at)
        positions.push_back(at);
    for (const auto at : positions) {
        auto bytes = fixture.bytes;
        bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
        const auto [info, apple] = judge(bytes);
        EXPECT_FALSE(info.isApple) << at;
        // Only the flip of a byte the signature does not cover may keep the Apple check passing.
        if (apple) ADD_FAILURE() << "altered byte " << at << " still passed";
    }
    for (std::size_t size = 0; size < fixture.bytes.size(); size += 97)
        EXPECT_FALSE(judge(fixture.bytes.substr(0, size)).second) << size;
}

}  // namespace
}  // namespace morvane
