/*
 * Checks how architecture names are read from Mach-O headers, first from byte buffers built in
 * memory and then from files. The buffer tests give archsFromHeader thin and universal headers,
 * including short ones and ones that claim too many entries. The file tests give readArchs and
 * readArchsAt compiled objects, hand-written headers, links, pipes, devices and folders. Input
 * without a usable name is expected to give std::nullopt, and names from a universal header come
 * back sorted without repeats. Paths that could block a reader go through a watchdog, so that a
 * blocked read fails the test instead of hanging the run.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "macho/ArchReader.hpp"
#include "support/MachOBuilder.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedUser.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::byte>;

constexpr std::uint32_t i386 = 0x7;
// The 64-bit types are the 32-bit numbers with 0x1000000 added: 7 for i386 becomes 0x1000007 here,
// and 12 for arm becomes 0x100000C.
constexpr std::uint32_t x86_64 = 0x1000007;
constexpr std::uint32_t arm64 = 0x100000C;
constexpr std::uint32_t ppc = 0x12;
// A type that cpuName has no name for, used to test what happens to such entries.
constexpr std::uint32_t unknownType = 13;

Bytes bytesOf(std::initializer_list<unsigned> values) {
    Bytes bytes;
    for (const unsigned value : values) bytes.push_back(static_cast<std::byte>(value));
    return bytes;
}

Bytes bytesOf(std::string_view text) {
    Bytes bytes;
    for (const char c : text) bytes.push_back(static_cast<std::byte>(c));
    return bytes;
}

// Writes the highest byte first: 0x1000007 becomes 01 00 00 07. The buffer grows with zeros only
// when it is too short, so a value can also be patched into a finished header without disturbing
// the rest.
void putBigEndian(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::byte>((value >> (8 * (3 - i))) & 0xFF);
}

// A universal header: magic, the claimed entry count, and one CPU type per entry at the given
// stride; the rest of every entry is zero.
Bytes universal(std::uint32_t magic, std::uint32_t claimed, const std::vector<std::uint32_t>& types,
                std::size_t stride = 20) {
    Bytes bytes;
    putBigEndian(bytes, 0, magic);
    putBigEndian(bytes, 4, claimed);
    // The size follows the entries really present, not the claimed count, so a header can claim
    // more than it holds. Two types at stride 20 give 48 bytes, with the types at offsets 8 and
    // 28.
    bytes.resize(8 + types.size() * stride);
    for (std::size_t i = 0; i < types.size(); ++i) putBigEndian(bytes, 8 + i * stride, types[i]);
    return bytes;
}

// Cuts the buffer short or pads it with zeros, depending on the size asked for.
Bytes resized(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint32_t> repeated(std::uint32_t type, std::size_t count) {
    return std::vector<std::uint32_t>(count, type);
}

std::vector<std::uint32_t> followedBy(std::vector<std::uint32_t> types, std::uint32_t last) {
    types.push_back(last);
    return types;
}

// Makes failure messages readable, and keeps "no result" apart from an empty list, which prints as
// {}.
std::string shown(const std::optional<ArchNames>& archs) {
    if (!archs) return "nothing";
    std::string text = "{";
    for (const auto name : *archs) (text += name) += ",";
    return text + "}";
}

TEST(ArchReaderTest, CpuNamesCoverTheTableAndNameOthersUnsigned) {
    // Types outside the table are printed as unsigned numbers, so -1 becomes 4294967295 and
    // INT32_MIN becomes 2147483648. Adding the 64-bit bit to an unknown type does not make it
    // known: 0x1000013 is printed whole, as 16777235.
    const struct {
        std::int32_t type;
        const char* name;
    } cases[] = {{7, "i386"},
                 {12, "arm"},
                 {18, "ppc"},
                 {0x1000007, "x86_64"},
                 {0x100000C, "arm64"},
                 {0x1000012, "ppc64"},
                 {13, "cpu(13)"},
                 {0, "cpu(0)"},
                 {0x1000013, "cpu(16777235)"},
                 {-1, "cpu(4294967295)"},
                 {INT32_MIN, "cpu(2147483648)"}};
    for (const auto& c : cases) EXPECT_EQ(cpuName(c.type), c.name) << c.type;
}

TEST(ArchReaderTest, NamesTheArchitecturesOfAHeader) {
    // For a thin file the byte order of the magic decides how the type is read: after CF FA ED FE,
    // the bytes 07 00 00 01 mean 0x1000007. An unknown type is named as cpu(13) in a thin header
    // but skipped in a universal one, which gives nothing if no known entry is left. At most 64
    // entries are examined, whatever count is claimed. An entry needs just its first 8 bytes: the
    // second starts at 28 and ends its needed part at 36, so a buffer of 35 bytes yields one name.
    const struct {
        const char* what;
        Bytes header;
        std::optional<ArchNames> expected;
    } cases[] = {
        {"thin x86_64", bytesOf({0xCF, 0xFA, 0xED, 0xFE, 0x07, 0x00, 0x00, 0x01}),
         ArchNames{"x86_64"}},
        {"thin arm64", bytesOf({0xCF, 0xFA, 0xED, 0xFE, 0x0C, 0x00, 0x00, 0x01}),
         ArchNames{"arm64"}},
        {"thin 32-bit i386", bytesOf({0xCE, 0xFA, 0xED, 0xFE, 0x07, 0x00, 0x00, 0x00}),
         ArchNames{"i386"}},
        {"thin 32-bit arm", bytesOf({0xCE, 0xFA, 0xED, 0xFE, 0x0C, 0x00, 0x00, 0x00}),
         ArchNames{"arm"}},
        {"thin ppc, big-endian", bytesOf({0xFE, 0xED, 0xFA, 0xCE, 0x00, 0x00, 0x00, 0x12}),
         ArchNames{"ppc"}},
        {"thin ppc64, big-endian", bytesOf({0xFE, 0xED, 0xFA, 0xCF, 0x01, 0x00, 0x00, 0x12}),
         ArchNames{"ppc64"}},
        {"thin type 13", bytesOf({0xCF, 0xFA, 0xED, 0xFE, 0x0D, 0x00, 0x00, 0x00}),
         ArchNames{"cpu(13)"}},
        {"thin big-endian type 13", bytesOf({0xFE, 0xED, 0xFA, 0xCF, 0x00, 0x00, 0x00, 0x0D}),
         ArchNames{"cpu(13)"}},
        {"thin negative type", bytesOf({0xCF, 0xFA, 0xED, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}),
         ArchNames{"cpu(4294967295)"}},
        {"thin header in a longer buffer",
         resized(bytesOf({0xCF, 0xFA, 0xED, 0xFE, 0x07, 0x00, 0x00, 0x01}), 4096),
         ArchNames{"x86_64"}},
        {"universal x86_64 + arm64", universal(0xCAFEBABE, 2, {x86_64, arm64}),
         ArchNames{"arm64", "x86_64"}},
        {"universal i386 + ppc + x86_64", universal(0xCAFEBABE, 3, {i386, ppc, x86_64}),
         ArchNames{"i386", "ppc", "x86_64"}},
        {"universal naming x86_64 twice", universal(0xCAFEBABE, 3, {x86_64, ppc, x86_64}),
         ArchNames{"ppc", "x86_64"}},
        {"universal with only type 13", universal(0xCAFEBABE, 1, {unknownType}), std::nullopt},
        {"universal skips type 13 silently", universal(0xCAFEBABE, 2, {unknownType, x86_64}),
         ArchNames{"x86_64"}},
        {"universal with no entries", universal(0xCAFEBABE, 0, {}), std::nullopt},
        {"universal claiming 1000 ignores entry 65",
         universal(0xCAFEBABE, 1000, followedBy(repeated(unknownType, 64), x86_64)), std::nullopt},
        {"universal claiming 1000 reads entry 64",
         universal(0xCAFEBABE, 1000, followedBy(repeated(unknownType, 63), x86_64)),
         ArchNames{"x86_64"}},
        {"universal claiming 0xFFFFFFFF", universal(0xCAFEBABE, 0xFFFFFFFF, {arm64}),
         ArchNames{"arm64"}},
        // Entry 2 needs bytes up to 36, entry 3 would need up to 56.
        {"3 entries in 40 bytes examine two",
         resized(universal(0xCAFEBABE, 3, {x86_64, arm64, ppc}), 40), ArchNames{"arm64", "x86_64"}},
        {"second entry needs 8 bytes", resized(universal(0xCAFEBABE, 3, {x86_64, arm64}), 35),
         ArchNames{"x86_64"}},
        {"header alone", resized(universal(0xCAFEBABE, 1, {x86_64}), 8), std::nullopt},
        {"64-bit universal steps 32 bytes", universal(0xCAFEBABF, 2, {x86_64, arm64}, 32),
         ArchNames{"arm64", "x86_64"}},
        {"byte-swapped universal",
         bytesOf({0xBE, 0xBA, 0xFE, 0xCA, 0x02, 0, 0, 0, 0x07, 0, 0, 0x01}), std::nullopt},
        {"byte-swapped 64-bit universal",
         bytesOf({0xBF, 0xBA, 0xFE, 0xCA, 0x02, 0, 0, 0, 0x07, 0, 0, 0x01}), std::nullopt},
        {"7 bytes", bytesOf({0xCF, 0xFA, 0xED, 0xFE, 0x07, 0x00, 0x00}), std::nullopt},
        {"empty", Bytes{}, std::nullopt},
        {"text", bytesOf("#!/bin/sh\necho hello\n"), std::nullopt},
        {"zeros", Bytes(64), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = archsFromHeader(c.header);
        EXPECT_EQ(got, c.expected) << c.what << ": got " << shown(got);
    }
}

TEST(ArchReaderTest, EntryStrideFollowsTheUniversalMagic) {
    // x86_64 at 8, ppc at 28 (the second 20-byte entry), arm64 at 40 (the second 32-byte entry).
    Bytes bytes = universal(0xCAFEBABE, 2, {x86_64});
    // Both patches lie past the 28 bytes built above, so each extends the buffer: first to 32
    // bytes, then to 44. The final 80 leaves room for two 32-byte entries, which end at 72.
    putBigEndian(bytes, 28, ppc);
    putBigEndian(bytes, 40, arm64);
    bytes.resize(80);
    EXPECT_EQ(archsFromHeader(bytes), (ArchNames{"ppc", "x86_64"}));
    // Changing the magic alone moves the second entry from offset 28 to 40, so the same bytes now
    // give arm64 instead of ppc.
    putBigEndian(bytes, 0, 0xCAFEBABF);
    EXPECT_EQ(archsFromHeader(bytes), (ArchNames{"arm64", "x86_64"}));
}

// Runs readArchs on another thread and fails instead of hanging when it blocks: the file is then
// opened for writing and fed a byte, which releases a reader stuck in open or read.
std::optional<ArchNames> readArchsWithWatchdog(const std::string& path) {
    constexpr auto limit = std::chrono::seconds(5);
    auto pending = std::async(std::launch::async, [path] { return readArchs(path); });
    // On a timeout the reader has to be released before the function ends, since both get and the
    // destructor of a future from std::async wait for the thread.
    if (pending.wait_for(limit) == std::future_status::timeout) {
        ADD_FAILURE() << "readArchs blocked on " << path;
        // O_NONBLOCK keeps the rescue itself from blocking on the same pipe.
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) {
            const char byte = 0;
            (void)write(fd, &byte, 1);
            close(fd);
        }
    }
    // Returns the late result as well; the failure is already recorded, so the test is reported as
    // failed even if the value matches.
    return pending.get();
}

class ArchReaderFileTest : public ::testing::Test {
  protected:
    void requireCompiler() {
        if (!builder.hasCompiler()) GTEST_SKIP() << builder.missingTools();
    }
    void requireLipo() {
        if (!builder.hasCompiler() || !builder.hasLipo()) GTEST_SKIP() << builder.missingTools();
    }
    // Names the file after its target, so objects for different targets can exist side by side.
    // The check is EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string object(const std::string& target) {
        const auto path = dir / (target + ".o");
        EXPECT_TRUE(builder.compile(test::tinyCSource, target, path)) << target;
        return path;
    }

    test::TempDir dir;
    test::MachOBuilder builder;
};

TEST_F(ArchReaderFileTest, NamesTheArchitectureOfRealObjects) {
    requireCompiler();
    const struct {
        const char* target;
        ArchNames expected;
    } cases[] = {{"x86_64-apple-macos11", {"x86_64"}},
                 {"arm64-apple-macos11", {"arm64"}},
                 {"i386-apple-macos10.7", {"i386"}}};
    for (const auto& c : cases) EXPECT_EQ(readArchs(object(c.target)), c.expected) << c.target;
}

TEST_F(ArchReaderFileTest, NamesEveryArchitectureOfARealUniversalFile) {
    requireLipo();
    const auto intel = object("x86_64-apple-macos11");
    const auto apple = object("arm64-apple-macos11");
    const auto old = object("i386-apple-macos10.7");
    // The inputs are deliberately not in the expected order: i386, x86_64 and arm64 go in, and
    // arm64, i386, x86_64 must come out.
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        ArchNames expected;
    } cases[] = {{"two", {intel, apple}, {"arm64", "x86_64"}},
                 {"three", {old, intel, apple}, {"arm64", "i386", "x86_64"}},
                 {"intel", {old, intel}, {"i386", "x86_64"}}};
    for (const auto& c : cases) {
        const auto output = dir / (std::string(c.name) + ".universal");
        ASSERT_TRUE(builder.lipoCreate(c.inputs, output)) << c.name;
        EXPECT_EQ(readArchs(output), c.expected) << c.name;
    }
}

TEST_F(ArchReaderFileTest, ReadsHeaderBytesFromFiles) {
    // The ppc row passes its length of 8 explicitly, because the bytes contain zeros and a plain
    // literal would end at the first one, after four bytes. The long row shows that data after the
    // header does not matter, and the seven row is one byte short of a thin header.
    const struct {
        const char* name;
        std::string bytes;
        std::optional<ArchNames> expected;
    } cases[] = {
        {"ppc", std::string("\xFE\xED\xFA\xCE\x00\x00\x00\x12", 8), ArchNames{"ppc"}},
        {"long", test::thinMachO(x86_64) + std::string(100000, 'x'), ArchNames{"x86_64"}},
        {"empty", "", std::nullopt},
        {"seven", test::thinMachO(x86_64).substr(0, 7), std::nullopt},
        {"script", "#!/bin/sh\necho hello\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readArchs(dir.write(c.name, c.bytes)), c.expected) << c.name;
}

TEST_F(ArchReaderFileTest, AFifoGivesNothingWithoutBlocking) {
    const auto fifo = dir / "pipe";
    // Nobody opens this pipe for writing, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readArchsWithWatchdog(fifo), std::nullopt);
}

TEST_F(ArchReaderFileTest, AFifoHoldingAHeaderIsNeitherReadNorDrained) {
    const auto fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening both ends through one descriptor lets the test fill the pipe without a second
    // process and keeps the bytes there afterwards. Being non-blocking, it also lets the final
    // read return with an error, not hang, if the pipe has been emptied.
    const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const auto header = test::thinMachO(x86_64);
    ASSERT_EQ(write(writer, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    EXPECT_EQ(readArchsWithWatchdog(fifo), std::nullopt);
    // Has room for one byte more than was written, so the count read back must equal the header's
    // size exactly and is not merely capped by the buffer.
    std::string left(header.size() + 1, '\0');
    EXPECT_EQ(read(writer, left.data(), left.size()), static_cast<ssize_t>(header.size()))
        << "the reader consumed bytes from the pipe";
    close(writer);
}

TEST_F(ArchReaderFileTest, DevicesGiveNothing) {
    for (const char* device : {"/dev/null", "/dev/zero"})
        EXPECT_EQ(readArchsWithWatchdog(device), std::nullopt) << device;
}

TEST_F(ArchReaderFileTest, ALinkToAMachOFileIsNotFollowed) {
    const auto target = dir.write("real", test::thinMachO(x86_64));
    const auto link = dir / "link";
    fs::create_symlink(target, link);
    // Proves that the target is readable by itself, so that the missing result below can only come
    // from the link.
    ASSERT_EQ(readArchs(target), (ArchNames{"x86_64"}));
    EXPECT_EQ(readArchs(link), std::nullopt);
}

TEST_F(ArchReaderFileTest, DirectoriesAndMissingFilesGiveNothing) {
    EXPECT_EQ(readArchs(dir.makeDir("Foo.app")), std::nullopt);
    EXPECT_EQ(readArchs(dir.path().string()), std::nullopt);
    EXPECT_EQ(readArchs(dir / "missing"), std::nullopt);
    EXPECT_EQ(readArchs(""), std::nullopt);
}

// Read by a user without privileges, since root reads files whatever their mode; the open file
// beside it shows that user reaches the folder.
TEST_F(ArchReaderFileTest, AnUnreadableFileGivesNothing) {
    // The callable returns one of these values and the assertion is made outside it. unreachable
    // keeps a broken setup apart from a real result: if even the open file cannot be read, getting
    // nothing from the locked one would prove nothing.
    enum Outcome { gaveNothing, unreachable, lockedFileRead };
    const auto open = dir.write("open", test::thinMachO(x86_64));
    const auto locked = dir.write("locked", test::thinMachO(x86_64));
    // Execute permission on a folder is what lets another user reach files in it by name.
    fs::permissions(dir.path(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(locked, fs::perms::none);
    const auto outcome = test::runWithoutPrivileges([&] {
        if (readArchs(open) != ArchNames{"x86_64"}) return unreachable;
        return readArchs(locked) ? lockedFileRead : gaveNothing;
    });
    EXPECT_EQ(outcome, gaveNothing);
}

TEST_F(ArchReaderFileTest, ReadsRelativeToAnOpenDirectory) {
    dir.write("sub/tool", test::thinMachO(arm64));
    // The link's target is relative to its own folder, so it points at the tool file beside it.
    // That file is read under its own name below, but not through the link.
    fs::create_symlink("tool", dir / "sub/alias");
    const int directory = open((dir / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    // The bare name is looked up in the open folder and not in the working directory, where no
    // such file was made.
    EXPECT_EQ(readArchsAt(directory, "tool"), (ArchNames{"arm64"}));
    EXPECT_EQ(readArchsAt(directory, "alias"), std::nullopt);
    EXPECT_EQ(readArchsAt(directory, "missing"), std::nullopt);
    close(directory);
}

}  // namespace
}  // namespace morvane
