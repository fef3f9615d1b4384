#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "signing/FileReader.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

std::optional<std::string> textOf(const std::optional<std::vector<std::byte>>& bytes) {
    if (!bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Given the first bytes of a file kept, or more than it holds, or none, every read should give the
// file's own bytes, whether it lies inside them, runs past their end or lies beyond, and a read
// past the end of the file should still fail.
TEST(FileReader, GivenAKeptFrontEveryReadShouldGiveTheFilesOwnBytes) {
    const test::TempDir dir;
    std::string content(10000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    const auto path = dir.write("file", content);
    const struct {
        std::uint64_t offset;
        std::uint64_t count;
    } reads[] = {{0, 0},    {0, 32},    {32, 1600}, {4064, 32}, {4090, 12}, {4096, 100},
                 {0, 4096}, {0, 10000}, {9990, 10}, {9990, 11}, {10000, 0}, {10001, 0}};
    for (const std::size_t kept : {std::size_t{0}, std::size_t{4096}, std::size_t{20000}}) {
        SCOPED_TRACE(kept);
        auto file = FileReader::open(path);
        ASSERT_TRUE(file);
        if (kept > 0) file->keepFront(kept);
        for (const auto& read : reads) {
            SCOPED_TRACE(std::to_string(read.offset) + "+" + std::to_string(read.count));
            const bool inside = read.offset + read.count <= content.size();
            const auto expected =
                inside ? std::optional(content.substr(read.offset, read.count)) : std::nullopt;
            EXPECT_EQ(textOf(file->read(read.offset, read.count)), expected);
        }
    }
}

// Given each kind of path, opening it with links followed should say what it names and open only
// a regular file, as the signature of what a link names is read.
TEST(FileReader, GivenEachKindOfPathOpeningItFollowingLinksShouldSayWhatItNames) {
    const test::TempDir dir;
    const auto file = dir.write("file", "bytes");
    const auto folder = dir.makeDir("folder");
    ASSERT_EQ(::symlink(file.c_str(), (dir / "to-file").c_str()), 0);
    ASSERT_EQ(::symlink(folder.c_str(), (dir / "to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "loop").c_str(), (dir / "loop").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        PathKind kind;
    } cases[] = {{file, PathKind::file},          {dir / "to-file", PathKind::file},
                 {folder, PathKind::folder},      {dir / "to-folder", PathKind::folder},
                 {dir / "fifo", PathKind::other}, {dir / "missing", PathKind::missing},
                 {dir / "loop", PathKind::link}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto opened = FileReader::openFollowingLinks(c.path);
        EXPECT_EQ(opened.kind, c.kind);
        EXPECT_EQ(opened.file.has_value(), c.kind == PathKind::file);
        if (opened.file) {
            EXPECT_EQ(textOf(opened.file->read(0, 5)), "bytes");
        }
    }
}

}  // namespace
}  // namespace morvane
