#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <limits>

#include "scan/Walk.hpp"
#include "support/FailingThreads.hpp"
#include "support/RecordingSink.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::RecordingSink;
using test::TempDir;
using test::thinMachO;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr std::uint32_t arm64 = 0x0100000C;

std::vector<std::string> pathsOf(const std::vector<BinaryHit>& hits) {
    std::vector<std::string> paths;
    for (const auto& hit : hits) paths.push_back(hit.path);
    return paths;
}

RecordingSink walk(const std::vector<std::string>& roots, const ScanMemory& memory = {},
                   std::stop_token stop = {}) {
    RecordingSink sink;
    walkRoots(roots, memory, std::move(stop), sink);
    return sink;
}

// Given a tree with every kind of thing the walk must pass over, we should record exactly the
// regular Mach-O files reached by their own path.
TEST(Walk, PrunesSkippedHiddenLinkedAndDatabaseItems) {
    TempDir dir;
    const auto app = dir.write("Foo.app/Contents/MacOS/Foo", thinMachO(x86_64));
    dir.write("Foo.app/Contents/Caches/inside", thinMachO(x86_64));
    const auto lowerCaches = dir.write("caches/walked", thinMachO(arm64));
    dir.write("node_modules/pkg/bin", thinMachO(x86_64));
    dir.write(".hidden/tool", thinMachO(x86_64));
    dir.write(".hiddenfile", thinMachO(x86_64));
    dir.write("Caches", thinMachO(x86_64));  // a plain file with a skipped name is dropped too
    dir.write("data.SQLite", thinMachO(x86_64));
    dir.write("log.db-wal", thinMachO(x86_64));
    const auto notDatabase = dir.write("tool.db.bak", thinMachO(x86_64));
    dir.write("readme.txt", "not a binary at all");
    std::filesystem::create_symlink(app, dir / "link-to-foo");
    std::filesystem::create_directory_symlink(dir / "Foo.app", dir / "link-to-app");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    auto done = std::async(std::launch::async, [&] { return walk({dir.path().string()}); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the walk blocked";
    const auto sink = done.get();

    auto found = pathsOf(sink.hits);
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = {app, lowerCaches, notDatabase};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    // Examined: the three hits and readme.txt; nothing pruned by name, link, type or suffix.
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events[sink.events.size() - 2].examined, 4);
}

TEST(Walk, RecordsNamesAndAttributesOfEachHit) {
    TempDir dir;
    const auto path = dir.write("bin/tool", thinMachO(x86_64) + std::string(100, 'x'));
    const auto sink = walk({dir.path().string()});
    ASSERT_EQ(sink.hits.size(), 1u);
    const auto& hit = sink.hits[0];
    EXPECT_EQ(hit.path, path);
    EXPECT_EQ(hit.archs, ArchNames{"x86_64"});
    EXPECT_EQ(hit.size, 132);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    const double expectedMtime = static_cast<double>(info.st_mtim.tv_sec - 978307200) +
                                 static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
    EXPECT_EQ(hit.mtime, expectedMtime);
    EXPECT_GE(hit.ctime, 0);
}

TEST(Walk, VisitsRootsInOrderDepthFirstAndSkipsMissingOnes) {
    TempDir first;
    TempDir second;
    const auto a = first.write("a/deep/x", thinMachO(x86_64));
    const auto b = second.write("b", thinMachO(x86_64));
    const auto sink = walk({second.path().string(), "/nonexistent/morvane", first.path().string()});
    EXPECT_EQ(pathsOf(sink.hits), (std::vector<std::string>{b, a}));
}

TEST(Walk, RootThatIsASymbolicLinkIsNotFollowed) {
    TempDir dir;
    dir.write("real/tool", thinMachO(x86_64));
    std::filesystem::create_directory_symlink(dir / "real", dir / "alias");
    EXPECT_TRUE(walk({dir / "alias"}).hits.empty());
}

TEST(Walk, JoinsChildPathsOfARootWithATrailingSlash) {
    TempDir dir;
    dir.write("tool", thinMachO(x86_64));
    const auto sink = walk({dir.path().string() + "/"});
    ASSERT_EQ(sink.hits.size(), 1u);
    EXPECT_EQ(sink.hits[0].path, dir / "tool");
}

// The paths a walk of `root` finds, walked by an unprivileged user when we are root (root reads
// every folder, so permission bits would prove nothing).
std::vector<std::string> pathsFoundWithoutPrivileges(const std::string& root) {
    if (geteuid() != 0) return pathsOf(walk({root}).hits);
    int channel[2];
    if (pipe(channel) != 0) return {"pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        constexpr uid_t nobody = 65534;
        if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
        std::string found;
        for (const auto& path : pathsOf(walk({root}).hits)) found += path + "\n";
        _exit(write(channel[1], found.data(), found.size()) == static_cast<ssize_t>(found.size())
                  ? 0
                  : 3);
    }
    close(channel[1]);
    std::string found;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        found.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {"child failed"};
    std::vector<std::string> paths;
    for (std::size_t start = 0, end; (end = found.find('\n', start)) != std::string::npos;
         start = end + 1)
        paths.push_back(found.substr(start, end - start));
    return paths;
}

TEST(Walk, UnreadableFolderIsPassedOver) {
    TempDir dir;
    dir.write("closed/tool", thinMachO(x86_64));
    dir.write("closed/inner/tool", thinMachO(x86_64));
    const auto open = dir.write("open/tool", thinMachO(x86_64));
    for (const char* folder : {"", "open"}) ASSERT_EQ(chmod((dir / folder).c_str(), 0755), 0);
    ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);
    EXPECT_EQ(pathsFoundWithoutPrivileges(dir.path().string()), std::vector<std::string>{open});
}

// Folders of file systems that mirror kernel state are not programs and are never read.
TEST(Walk, KernelStateFileSystemsAreNotEntered) {
    const auto sink = walk({"/proc", "/sys"});
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[0].examined, 0);
}

// Given 4500 Mach-O files, we should publish progress every 1000 files, batches at 2000 and
// 4000 hits, then the closing batch and the finish.
TEST(Walk, PublishesProgressBatchesAndTheClosingPair) {
    TempDir dir;
    for (int i = 0; i < 4500; ++i) dir.write("f" + std::to_string(i), thinMachO(x86_64));
    const auto sink = walk({dir.path().string()});
    using Kind = RecordingSink::Event::Kind;
    std::vector<std::pair<Kind, std::int64_t>> seen;
    for (const auto& event : sink.events) seen.emplace_back(event.kind, event.examined);
    const std::vector<std::pair<Kind, std::int64_t>> expected = {
        {Kind::progress, 1000}, {Kind::progress, 2000}, {Kind::batch, 2000}, {Kind::progress, 3000},
        {Kind::progress, 4000}, {Kind::batch, 4000},    {Kind::batch, 4500}, {Kind::finish, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sink.events[2].hitCount, 2000u);
    EXPECT_EQ(sink.events[5].hitCount, 4000u);
    EXPECT_EQ(sink.events[6].hitCount, 4500u);
    EXPECT_FALSE(sink.events[0].path.empty());
    // Progress counts the hits found before any batch has published them.
    EXPECT_EQ(sink.events[0].found, 1000);
    EXPECT_EQ(sink.events[0].hitCount, 0u);
    EXPECT_EQ(sink.events[3].found, 3000);
}

TEST(Walk, StopIsSeenBeforeTheNextItemAndStillClosesTheScan) {
    TempDir dir;
    for (int i = 0; i < 1500; ++i) dir.write("f" + std::to_string(i), thinMachO(x86_64));
    std::stop_source stop;
    RecordingSink sink;
    sink.onProgress = [&](std::int64_t) { stop.request_stop(); };
    walkRoots({dir.path().string(), dir.path().string()}, {}, stop.get_token(), sink);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[1].kind, RecordingSink::Event::batch);
    EXPECT_EQ(sink.events[1].examined, 1000);
    EXPECT_EQ(sink.hits.size(), 1000u);
    EXPECT_EQ(sink.events[2].kind, RecordingSink::Event::finish);
}

// Given a previous result for an unchanged file, we should take its names without reading it:
// here the cached names differ from the file's real header, which shows the file was not read.
TEST(Walk, ReusesUnchangedFilesAndRereadsChangedOnes) {
    TempDir dir;
    const auto same = dir.write("same", thinMachO(x86_64));
    const auto changed = dir.write("changed", thinMachO(x86_64));
    const auto first = walk({dir.path().string()});
    ASSERT_EQ(first.hits.size(), 2u);
    std::vector<BinaryHit> cached;
    for (auto hit : first.hits) {
        hit.archs = {"ppc"};
        if (hit.path == changed) hit.size += 1;
        cached.push_back(hit);
    }
    ScanMemory previous;
    previous.hits = PreviousHits(cached);
    const auto second = walk({dir.path().string()}, previous);
    for (const auto& hit : second.hits)
        EXPECT_EQ(hit.archs, hit.path == same ? ArchNames{"ppc"} : ArchNames{"x86_64"}) << hit.path;
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// A tree of a few thousand folders with everything the walk must pass over.
void buildMixedTree(const test::TempDir& dir) {
    for (int top = 0; top < 12; ++top) {
        const std::string base = "top" + std::to_string(top);
        for (int mid = 0; mid < 25; ++mid) {
            const std::string folder = base + "/m" + std::to_string(mid);
            for (int leaf = 0; leaf < 10; ++leaf) {
                const std::string sub = folder + "/l" + std::to_string(leaf);
                dir.write(sub + "/x", test::thinMachO(0x01000007));
                dir.write(sub + "/notes.txt", "text");
                if (leaf % 3 == 0)
                    dir.write(sub + "/Tool.app/Contents/MacOS/Tool", test::thinMachO(0x0100000C));
                if (leaf % 4 == 0) dir.write(sub + "/Caches/c", test::thinMachO(0x01000007));
                if (leaf % 5 == 0) dir.write(sub + "/.hidden/h", test::thinMachO(0x01000007));
                if (leaf % 6 == 0) dir.write(sub + "/store.sqlite", test::thinMachO(0x01000007));
                if (leaf % 7 == 0)
                    std::filesystem::create_directory_symlink(dir / folder, dir / (sub + "/loop"));
            }
        }
        std::filesystem::create_symlink(dir / (base + "/m0/l0/x"), dir / (base + "/link"));
    }
}

// A memory with nothing to reuse that records every file as plain, or else one whose only hit
// is of a path the walk never meets: every file is still read, but looked at by name first.
ScanMemory recordingEveryFile(bool withUnrelatedHit = false) {
    ScanMemory memory;
    memory.settledBefore = std::numeric_limits<std::int64_t>::max();
    if (withUnrelatedHit)
        memory.hits = PreviousHits(std::vector<BinaryHit>{{"/nowhere/tool", {"x86_64"}, 1, 1, 1}});
    return memory;
}

std::vector<std::string> publicationsOf(const std::vector<std::string>& roots, unsigned threads,
                                        const ThreadStarter& startThread = startSystemThread,
                                        const ScanMemory& memory = recordingEveryFile()) {
    RecordingSink sink;
    walkRoots(roots, memory, {}, sink, threads, startThread);
    std::vector<std::string> lines;
    for (const auto& event : sink.events)
        lines.push_back(std::to_string(event.kind) + " " + event.path + " " +
                        std::to_string(event.examined) + " " + std::to_string(event.hitCount));
    for (const auto& hit : sink.hits) lines.push_back(hit.path + " " + hit.archsText());
    lines.push_back("plain files " + std::to_string(sink.plain.size()) + " " +
                    std::to_string(std::hash<std::string>{}(sink.plain.encoded())));
    return lines;
}

// Given the same tree, every pool size should publish exactly what the one-thread walk does.
TEST(Walk, ParallelListingPublishesExactlyWhatOneThreadDoes) {
    test::TempDir dir;
    buildMixedTree(dir);
    test::TempDir second;
    second.write("a/b/c", test::thinMachO(0x00000012));
    const std::vector<std::string> roots = {dir.path().string(), "/missing/root",
                                            second.path().string()};
    const auto sequential = publicationsOf(roots, 1);
    ASSERT_GT(sequential.size(), 3000u);
    for (unsigned threads : {2u, 8u, 0u})
        EXPECT_EQ(publicationsOf(roots, threads), sequential) << threads;
}

// Given nothing to reuse, the walk opens each listed file before asking for its attributes;
// it should publish exactly what a walk that looks at each file by name first does.
TEST(Walk, AWalkWithNothingToReusePublishesWhatOneLookingByNameDoes) {
    test::TempDir dir;
    buildMixedTree(dir);
    dir.write("empty", "");
    dir.write("fifo-neighbour/tool", test::thinMachO(0x01000007));
    ASSERT_EQ(mkfifo((dir / "fifo-neighbour/pipe").c_str(), 0644), 0);
    const std::vector<std::string> roots = {dir.path().string()};
    for (unsigned threads : {1u, 8u})
        EXPECT_EQ(publicationsOf(roots, threads),
                  publicationsOf(roots, threads, startSystemThread, recordingEveryFile(true)))
            << threads;
}

// Given helpers that the system cannot start, the walk should carry on with those that did (none:
// the one-thread walk) and publish exactly what the one-thread walk does.
TEST(Walk, HelpersThatCannotStartAreDoneWithout) {
    test::TempDir dir;
    for (int folder = 0; folder < 200; ++folder) {
        const std::string base = "f" + std::to_string(folder / 10) + "/g" + std::to_string(folder);
        dir.write(base + "/tool", test::thinMachO(0x01000007));
        dir.write(base + "/notes.txt", "text");
    }
    const std::vector<std::string> roots = {dir.path().string()};
    const auto sequential = publicationsOf(roots, 1);
    for (int started : {0, 1, 3}) {
        test::FailingThreads threads(started);
        EXPECT_EQ(publicationsOf(roots, 8, threads.starter()), sequential) << started;
        EXPECT_EQ(threads.asked, started + 1) << "a failed start ends the asking";
    }
}

}  // namespace
}  // namespace morvane
