/*
 * Pins down how plain files are fingerprinted and how a set of fingerprints is kept, merged and
 * stored. A fingerprint is computed from path, size and file stamp; a record holds such numbers,
 * answers lookups, unites with another record and turns into bytes and back. Decoding yields a
 * record only from intact bytes, and otherwise nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "scan/PlainFileRecord.hpp"

namespace morvane {
namespace {

// The two times differ, so exchanging them gives a different stamp and the swapped case below can
// tell them apart.
constexpr FileStamp stamp{1234, 1'700'000'000'123'456'789, 1'700'000'000'987'654'321};

TEST(PlainFileRecord, EveryPartOfTheFingerprintCounts) {
    const auto base = plainFileFingerprint("/a/readme", 32, stamp);
    struct Case {
        const char* name;
        std::function<std::uint64_t()> fingerprint;
    };
    const std::vector<Case> cases = {
        {"path", [] { return plainFileFingerprint("/a/readme2", 32, stamp); }},
        {"path prefix", [] { return plainFileFingerprint("/a/readm", 32, stamp); }},
        {"size", [] { return plainFileFingerprint("/a/readme", 33, stamp); }},
        {"inode",
         [] {
             return plainFileFingerprint("/a/readme", 32,
                                         {1235, stamp.modificationNanos, stamp.statusChangeNanos});
         }},
        {"modification time",
         [] {
             return plainFileFingerprint(
                 "/a/readme", 32,
                 {stamp.inode, stamp.modificationNanos + 1, stamp.statusChangeNanos});
         }},
        {"status-change time",
         [] {
             return plainFileFingerprint(
                 "/a/readme", 32,
                 {stamp.inode, stamp.modificationNanos, stamp.statusChangeNanos + 1});
         }},
        {"times swapped",
         [] {
             return plainFileFingerprint(
                 "/a/readme", 32, {stamp.inode, stamp.statusChangeNanos, stamp.modificationNanos});
         }},
    };
    // Each case alters a single part of the input, except the last, which exchanges the two times.
    for (const auto& c : cases) EXPECT_NE(c.fingerprint(), base) << c.name;
    EXPECT_EQ(plainFileFingerprint("/a/readme", 32, stamp), base);
    EXPECT_NE(base, 0u);
}

TEST(PlainFileRecord, HoldsEachFingerprintOnceAndUnites) {
    // The input is unsorted and repeats 3, so four values leave a size of three.
    const PlainFileRecord record({9, 3, 7, 3});
    EXPECT_EQ(record.size(), 3u);
    EXPECT_TRUE(record.contains(3));
    EXPECT_TRUE(record.contains(9));
    EXPECT_FALSE(record.contains(4));
    const auto united = record.unitedWith(PlainFileRecord({4, 9}));
    EXPECT_EQ(united, PlainFileRecord({3, 4, 7, 9}));
}

TEST(PlainFileRecord, RoundTripsThroughItsFile) {
    std::vector<std::uint64_t> fingerprints;
    // The product wraps modulo 2^64, which is well defined for unsigned numbers. The multiplier is
    // odd, so the 999 values are distinct and none is zero, and the size below stays exact.
    for (std::uint64_t i = 1; i < 1000; ++i) fingerprints.push_back(i * 0x9E3779B97F4A7C15);
    const PlainFileRecord record(fingerprints);
    const auto bytes = record.encoded();
    // A 24-byte header precedes eight bytes for each fingerprint: 999 of them make 24 + 7992 =
    // 8016 bytes.
    EXPECT_EQ(bytes.size(), 24 + 8 * record.size());
    EXPECT_EQ(PlainFileRecord::decoded(bytes), record);
    EXPECT_EQ(PlainFileRecord::decoded(PlainFileRecord().encoded()), PlainFileRecord());
}

// Given a file that is not an intact record, nothing should be taken from it.
TEST(PlainFileRecord, RejectsDamagedTruncatedAndForeignFiles) {
    // Four fingerprints give 56 bytes. The offsets below rely on that layout: the magic ends at
    // byte 7, the count starts at 8, the checksum at 16 and the first fingerprint at 24.
    const auto good = PlainFileRecord({11, 22, 33, 44}).encoded();
    const auto changed = [&](std::size_t at, char byte) {
        auto bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    auto swapped = good;  // two fingerprints out of order
    // Exchanges bytes 24 to 31 with bytes 32 to 39, the first two fingerprints, leaving length and
    // header as they were.
    std::swap_ranges(swapped.begin() + 24, swapped.begin() + 32, swapped.begin() + 32);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"header only, cut", good.substr(0, 20)},
        {"last fingerprint cut", good.substr(0, good.size() - 3)},
        {"one fingerprint missing", good.substr(0, good.size() - 8)},
        {"bytes appended", good + std::string(8, '\0')},
        {"a fingerprint's bit flipped", changed(30, static_cast<char>(good[30] ^ 0x10))},
        {"checksum changed", changed(16, static_cast<char>(good[16] ^ 0x01))},
        {"count changed", changed(8, 5)},
        {"other magic", changed(7, '2')},
        {"out of order", swapped},
        {"text", "{\"version\":3}"},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(PlainFileRecord::decoded(bytes)) << name;
}

}  // namespace
}  // namespace morvane
