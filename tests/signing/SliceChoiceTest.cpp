#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "signing/SliceChoice.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

constexpr std::uint32_t x86_64 = 0x1000007;
constexpr std::uint32_t arm64 = 0x100000C;
constexpr std::uint32_t i386 = 0x7;
constexpr std::uint32_t arm64e = 2;
constexpr std::uint32_t capabilityBits = 0x80000000;

struct Entry {
    std::uint32_t cpuType = 0;
    std::uint32_t cpuSubtype = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

void append(std::string& bytes, std::uint64_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A universal header with its table, padded with zeros to `fileSize`; 64-bit entries when `wide`.
std::string universal(std::uint32_t claimed, const std::vector<Entry>& entries,
                      std::size_t fileSize, bool wide = false) {
    std::string bytes;
    append(bytes, wide ? 0xCAFEBABF : 0xCAFEBABE, 4);
    append(bytes, claimed, 4);
    for (const auto& entry : entries) {
        append(bytes, entry.cpuType, 4);
        append(bytes, entry.cpuSubtype, 4);
        append(bytes, entry.offset, wide ? 8 : 4);
        append(bytes, entry.size, wide ? 8 : 4);
        append(bytes, 14, 4);  // alignment
        if (wide) append(bytes, 0, 4);
    }
    if (bytes.size() < fileSize) bytes.resize(fileSize, '\0');
    return bytes;
}

std::string truncated(std::string bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

struct Ranges {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> chosen;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> all;
    bool operator==(const Ranges&) const = default;
};

void PrintTo(const Ranges& ranges, std::ostream* out) {
    const auto range = [&](std::pair<std::uint64_t, std::uint64_t> r) {
        *out << "[" << r.first << "+" << r.second << "]";
    };
    *out << "chosen ";
    if (ranges.chosen)
        range(*ranges.chosen);
    else
        *out << "none";
    *out << ", all";
    for (const auto& r : ranges.all) range(r);
}

Ranges rangesOf(const std::string& path) {
    const auto file = FileReader::open(path);
    if (!file) return {};
    Ranges ranges;
    if (const auto chosen = chooseSlice(*file)) ranges.chosen = {{chosen->offset, chosen->size}};
    for (const auto& slice : allSlices(*file)) ranges.all.emplace_back(slice.offset, slice.size);
    return ranges;
}

TEST(SliceChoice, GivenAHeaderWeShouldChooseTheSliceAnAppleSiliconMacRunsOrNothing) {
    const Entry intel{x86_64, 3, 0x1000, 0x1000};
    const Entry arm{arm64, 0, 0x2000, 0x1000};
    const Entry armE{arm64, capabilityBits | arm64e, 0x3000, 0x800};
    const Entry old{i386, 3, 0x1000, 0x800};
    const std::vector<Entry> sixtyFive(65, intel);
    const struct {
        const char* given;
        std::string bytes;
        Ranges expected;
    } cases[] = {
        {"a thin file", test::thinMachO(x86_64), {{{0, 32}}, {{0, 32}}}},
        {"arm64e before arm64 and x86_64",
         universal(3, {intel, arm, armE}, 0x4000),
         {{{0x3000, 0x800}}, {{0x1000, 0x1000}, {0x2000, 0x1000}, {0x3000, 0x800}}}},
        {"arm64 before x86_64",
         universal(2, {intel, arm}, 0x4000),
         {{{0x2000, 0x1000}}, {{0x1000, 0x1000}, {0x2000, 0x1000}}}},
        {"x86_64 before others",
         universal(2, {old, intel}, 0x4000),
         {{{0x1000, 0x1000}}, {{0x1000, 0x800}, {0x1000, 0x1000}}}},
        {"64-bit entries read offsets whole: one past 4 GiB lies outside",
         universal(1, {{arm64, 0, 0x100000000, 0x10}}, 0x100, true),
         {}},
        {"64-bit entries",
         universal(2, {intel, arm}, 0x4000, true),
         {{{0x2000, 0x1000}}, {{0x1000, 0x1000}, {0x2000, 0x1000}}}},
        {"a slice ending at the end of the file",
         universal(1, {{x86_64, 3, 0x1000, 0x1000}}, 0x2000),
         {{{0x1000, 0x1000}}, {{0x1000, 0x1000}}}},
        {"a slice one byte past the end", universal(1, {{x86_64, 3, 0x1000, 0x1001}}, 0x2000), {}},
        {"a preferred slice past the end spoils the choice and the list",
         universal(2, {intel, {arm64, 0, 0x1000, 0x9000}}, 0x2000),
         {}},
        {"a table cut short inside its last entry",
         truncated(universal(2, {intel, arm}, 0), 8 + 20 + 19),
         {}},
        {"no entries", universal(0, {}, 0x100), {}},
        {"64 entries are the most accepted",
         universal(64, sixtyFive, 0x2000),
         {{{0x1000, 0x1000}},
          std::vector<std::pair<std::uint64_t, std::uint64_t>>(64, {0x1000, 0x1000})}},
        {"65 entries are refused", universal(65, sixtyFive, 0x2000), {}},
        {"a byte-swapped universal header", "\xBE\xBA\xFE\xCA" + universal(1, {intel}, 0x2000), {}},
        {"7 bytes of a thin header", truncated(test::thinMachO(x86_64), 7), {}},
        {"text", "#!/bin/sh\necho hello\n", {}},
    };
    const test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(rangesOf(dir.write("file", c.bytes)), c.expected);
    }
}

}  // namespace
}  // namespace morvane
