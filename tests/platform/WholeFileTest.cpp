/*
 * Checks reading a whole file and replacing one so that a reader finds either the old content or
 * the complete new one. The tests make the replacement fail at different moments, such as while
 * the parts are made, during the write or at the final step, and then look for two things: the old
 * content and a folder without a leftover temporary file. PreparedReplacement splits the same work
 * in two, so that content can be written early, changed in place and put at the target later.
 * Calls that need a limit or fewer rights run in a separate process or as another user.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <future>

#include "platform/WholeFile.hpp"
#include "support/TempDir.hpp"
#include "support/UnprivilegedUser.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Lists the names in a folder, so that a leftover temporary file shows up as an extra entry. They
// are sorted because directory_iterator gives them in no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

std::string bigText(std::size_t size) {
    std::string text(size, '\0');
    // 131 and 251 share no factor, so the values run through 0 to 250 before they repeat: 0, 131,
    // 11 (262 - 251) and so on. A period of 251 does not line up with buffers sized by powers of
    // two, so a block that is lost, doubled or swapped changes the text. NUL bytes occur as well.
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 131 % 251);
    return text;
}

TEST(WholeFileTest, givenAFile_weShouldReadEveryByte) {
    const test::TempDir folder;
    // The extra 17 bytes leave a partial last block for buffers of a power of two.
    const std::string content = bigText(3 * 1024 * 1024 + 17);
    EXPECT_EQ(readWholeFile(folder.write("big", content)), content);
    // An empty file gives an empty string, which is not the same as the missing value for a file
    // that cannot be read.
    EXPECT_EQ(readWholeFile(folder.write("empty", "")), std::string());
}

TEST(WholeFileTest, givenNoReadableRegularFile_weShouldReadNothing) {
    const test::TempDir folder;
    EXPECT_FALSE(readWholeFile(folder / "missing"));
    EXPECT_FALSE(readWholeFile(folder.makeDir("folder")));
    // /dev/null can be opened and reads as empty, so only a check of the file type can refuse it.
    EXPECT_FALSE(readWholeFile("/dev/null"));
}

TEST(WholeFileTest, givenANewPath_weShouldCreateTheFileWithReadableModeAndNoLeftovers) {
    const test::TempDir folder;
    const std::string target = folder / "out.json";
    const std::string content = bigText(2 * 1024 * 1024);
    ASSERT_TRUE(writeFileAtomically(target, content));
    EXPECT_EQ(readWholeFile(target), content);
    EXPECT_EQ(permissionsOf(target), 0644u);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.json"});
}

TEST(WholeFileTest, givenAnExistingFile_weShouldReplaceItsContentAndKeepItsMode) {
    const test::TempDir folder;
    // The old content is longer than the new one, so a write in place without truncation would
    // leave a tail behind.
    const std::string target = folder.write("out.csv", "old content that is longer");
    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(target, "new"));
    EXPECT_EQ(readWholeFile(target), "new");
    EXPECT_EQ(permissionsOf(target), 0640u);
    ASSERT_TRUE(writeFileAtomically(target, ""));
    EXPECT_EQ(readWholeFile(target), "");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.csv"});
}

// Given content made part by part, we should write the parts in order; given a maker that fails
// after some parts were written, we should keep the old file and leave no temporary file.
TEST(WholeFileTest, givenContentInParts_weShouldReplaceTheFileOnlyWhenEveryPartWasMade) {
    const test::TempDir folder;
    const std::string target = folder.write("out.csv", "previous");
    const std::string content = bigText(300 * 1024);
    // Builds a maker that hands over the content in parts of 64 KiB and gives up before the part
    // numbered failAfter. 300 KiB make five parts, the last of 44 KiB, so parts(2) fails after two
    // were written, while parts(content.size()) never reaches its limit.
    const auto parts = [&](std::size_t failAfter) {
        return [&content, failAfter](const PartWriter& write) {
            constexpr std::size_t partSize = 64 * 1024;
            for (std::size_t at = 0, part = 0; at < content.size(); at += partSize, ++part) {
                if (part == failAfter) return false;
                // substr shortens the last part to what is left. A failed write ends the maker
                // with false as well.
                if (!write(std::string_view(content).substr(at, partSize))) return false;
            }
            return true;
        };
    };
    EXPECT_FALSE(writeFileAtomically(target, parts(2)));
    EXPECT_EQ(readWholeFile(target), "previous");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.csv"});
    ASSERT_TRUE(writeFileAtomically(target, parts(content.size())));
    EXPECT_EQ(readWholeFile(target), content);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"out.csv"});
}

TEST(WholeFileTest, givenAParentThatIsARegularFile_weShouldFail) {
    const test::TempDir folder;
    const std::string blocker = folder.write("blocker", "x");
    EXPECT_FALSE(writeFileAtomically(blocker + "/out", "data"));
    // A missing parent folder is an error and is not created.
    EXPECT_FALSE(writeFileAtomically(folder / "missing/out", "data"));
    EXPECT_EQ(readWholeFile(blocker), "x");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"blocker"});
}

TEST(WholeFileTest, givenATargetThatIsAFolder_weShouldFailAndRemoveTheTemporaryFile) {
    const test::TempDir folder;
    // The folder is not empty, and a file cannot be renamed over a folder, so the target has to
    // survive with its content.
    folder.write("target/inside", "kept");
    EXPECT_FALSE(writeFileAtomically(folder / "target", "data"));
    EXPECT_EQ(readWholeFile(folder / "target/inside"), "kept");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"target"});
}

// A file-size limit makes the write itself fail half-way (as a full disk would); the limit is
// set in a child process so that the test binary keeps its own.
TEST(WholeFileTest, givenAWriteThatFailsHalfWay_weShouldKeepTheOldFileIntact) {
    const test::TempDir folder;
    const std::string target = folder.write("last-scan.json", "previous");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write return an error,
        // which is the path to be tested.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit of 64 KiB is far below the 1 MiB written, so part of the data gets through
        // before the failure.
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // _exit leaves the child without running destructors or exit handlers, which belong to the
        // parent's test run. Status 0 means that the write failed as it should.
        _exit(writeFileAtomically(target, bigText(1024 * 1024)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Without a normal exit the status below would mean nothing.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was reported as a success";
    EXPECT_EQ(readWholeFile(target), "previous");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"last-scan.json"});
}

// Made by a user without privileges, since root writes whatever the permission bits say; the
// old file is read first, so the failure cannot come from a folder that user may not enter.
TEST(WholeFileTest, givenAFolderWithoutWritePermission_weShouldFailAndKeepTheOldFile) {
    // Separate outcomes tell a refused write from a setup in which the other user could not even
    // reach the file.
    enum Outcome { failedAndKept, unreachable, written, oldFileLost };
    const test::TempDir folder;
    const std::string target = folder.write("locked/out", "previous");
    // Another user needs the execute bit on the outer folder to pass through it to "locked".
    fs::permissions(folder.path(), fs::perms::others_exec, fs::perm_options::add);
    ::chmod((folder / "locked").c_str(), 0555);
    const auto outcome = test::runWithoutPrivileges([&] {
        if (readWholeFile(target) != "previous") return unreachable;
        if (writeFileAtomically(target, "new")) return written;
        return readWholeFile(target) == "previous" ? failedAndKept : oldFileLost;
    });
    EXPECT_EQ(outcome, failedAndKept);
    EXPECT_EQ(readWholeFile(target), "previous");
}

// Given a replacement prepared ahead, the target should keep its old content until the
// replacement is made, then hold the prepared parts with their changes, and no temporary file
// should be left either way.
TEST(WholeFileTest, givenAPreparedReplacement_weShouldReplaceOnlyWhenAskedAndLeaveNoTemporary) {
    const test::TempDir folder;
    const std::string target = folder.write("last-scan.json", "previous");
    ::chmod(target.c_str(), 0640);
    const std::string content = bigText(256 * 1024);
    const std::string_view parts = content;
    auto replacement =
        PreparedReplacement::prepare(target, {parts.substr(0, 1000), parts.substr(1000)});
    ASSERT_TRUE(replacement);
    EXPECT_EQ(readWholeFile(target), "previous");
    EXPECT_TRUE(replacement->overwrite(20, "date"));
    // The last byte may be changed, but the content cannot grow: two bytes from the same position
    // would end one past the end, and a start beyond the end is refused even for empty text.
    EXPECT_TRUE(replacement->overwrite(content.size() - 1, "!"));
    EXPECT_FALSE(replacement->overwrite(content.size() - 1, "!!")) << "past the end";
    EXPECT_FALSE(replacement->overwrite(content.size() + 1, ""));
    EXPECT_EQ(readWholeFile(target), "previous");
    ASSERT_TRUE(replacement->replace());
    EXPECT_FALSE(replacement->replace()) << "once only";
    // Destroying the object first shows that its cleanup leaves the replaced target alone.
    replacement.reset();
    auto expected = content;
    expected.replace(20, 4, "date");
    expected.back() = '!';
    EXPECT_EQ(readWholeFile(target), expected);
    EXPECT_EQ(permissionsOf(target), 0640u);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"last-scan.json"});

    EXPECT_TRUE(PreparedReplacement::prepare(target, {"dropped"}));  // and gone at once
    EXPECT_EQ(readWholeFile(target), expected);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"last-scan.json"});
}

// Given a target that cannot be replaced, neither preparing nor replacing should touch it.
TEST(WholeFileTest, givenATargetThatIsNoLongerReplaceable_weShouldFailAndRemoveTheTemporary) {
    const test::TempDir folder;
    EXPECT_FALSE(PreparedReplacement::prepare(folder / "missing/out", {"data"}));
    // Nothing exists at the target while the replacement is prepared. The write below then turns
    // it into a folder with content, so only the last step can fail.
    const std::string target = folder / "target";
    auto replacement = PreparedReplacement::prepare(target, {"data"});
    ASSERT_TRUE(replacement);
    folder.write("target/inside", "kept");
    EXPECT_FALSE(replacement->replace());
    EXPECT_EQ(readWholeFile(folder / "target/inside"), "kept");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"target"});
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(WholeFileFifo, AFifoInThePlaceOfTheFileIsNeitherWaitedForNorReplaced) {
    test::TempDir dir;
    const auto fifo = dir / "last-scan.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none. The read runs on
    // its own thread so that the wait can be limited and reported.
    auto read = std::async(std::launch::async, [&] { return readWholeFile(fifo); });
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "blocked";
    EXPECT_FALSE(read.get());
    EXPECT_FALSE(writeFileAtomically(fifo, "{}"));
    struct stat info {};
    // lstat shows that the FIFO itself is still there and that no regular file was renamed over
    // it.
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace morvane
