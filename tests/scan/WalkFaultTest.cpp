// The walk on trees that fight back: changing while it runs, looping through links, deeper than
// PATH_MAX, very wide, or full of names no text format likes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "macho/ArchReader.hpp"
#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Scanner.hpp"
#include "scan/Walk.hpp"
#include "support/FdTree.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/OddNames.hpp"
#include "support/Python.hpp"
#include "support/RecordingSink.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using test::FdTempDir;
using test::RecordingSink;
using test::thinMachO;

constexpr std::uint32_t x86_64 = 0x01000007;
// Walks of the changing tree: at least this many, and for at least this long.
constexpr int minimumRounds = 8;
constexpr auto vandalismTime = std::chrono::milliseconds(1500);

std::set<std::string> pathsOf(const HitList& hits) {
    std::set<std::string> paths;
    for (const auto& hit : hits) paths.insert(hit.path);
    return paths;
}

RecordingSink walk(const std::string& root, unsigned threads) {
    RecordingSink sink;
    walkRoots({root}, {}, {}, sink, threads);
    return sink;
}

// The closing pair comes last and exactly once, and no file is reported twice.
void expectWellFormed(const RecordingSink& sink) {
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.back().kind, RecordingSink::Event::finish);
    EXPECT_EQ(std::count_if(sink.events.begin(), sink.events.end(),
                            [](const auto& e) { return e.kind == RecordingSink::Event::finish; }),
              1);
    EXPECT_EQ(pathsOf(sink.hits).size(), sink.hits.size()) << "a file was reported twice";
}

// What the walk should find, gathered without it: regular files reached without following a
// link whose header names an architecture.
std::set<std::string> machOFilesBelow(const std::string& root) {
    std::set<std::string> paths;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
        if (readArchs(it->path().string())) paths.insert(it->path().string());
    }
    return paths;
}

std::int64_t examinedAtEnd(const RecordingSink& sink) {
    for (auto it = sink.events.rbegin(); it != sink.events.rend(); ++it)
        if (it->kind == RecordingSink::Event::batch) return it->examined;
    return -1;
}

// Damages a tree of folders d*/s*/f* in random ways until told to stop, then makes every folder
// readable again.
class TreeVandal {
  public:
    explicit TreeVandal(std::string root) : root_(std::move(root)) {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~TreeVandal() {
        thread_.request_stop();
        thread_.join();
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(root_, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink(ignored) && it->is_directory(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, ignored);
    }
    [[nodiscard]] int changes() const { return changes_; }

  private:
    void run(const std::stop_token& stop) {
        std::mt19937 random(7);
        while (!stop.stop_requested()) {
            const std::string folder =
                root_ + "/d" + std::to_string(random() % 6) + "/s" + std::to_string(random() % 4);
            const std::string file = folder + "/f" + std::to_string(random() % 16);
            damage(random() % 8, folder, file);
            ++changes_;
        }
    }

    void damage(unsigned kind, const std::string& folder, const std::string& file) {
        std::error_code ignored;
        switch (kind) {
            case 0:
                fs::remove(file, ignored);
                break;
            case 1:  // a link back up to the root: following it would loop
                fs::remove(file, ignored);
                fs::create_directory_symlink("../../..", file, ignored);
                break;
            case 2:  // opening a FIFO for reading blocks unless it is done without waiting
                fs::remove(file, ignored);
                mkfifo(file.c_str(), 0644);
                break;
            case 3:
                chmod(folder.c_str(), 0);
                break;
            case 4:
                chmod(folder.c_str(), 0755);
                break;
            case 5:  // a folder becomes a link to the root
                test::removeTree(folder);
                fs::create_directory_symlink(root_, folder, ignored);
                break;
            case 6:
                fs::remove(folder, ignored);
                fs::create_directories(folder, ignored);
                [[fallthrough]];
            default:
                fs::remove(file, ignored);
                std::ofstream(file, std::ios::binary) << thinMachO(x86_64);
                break;
        }
    }

    std::string root_;
    std::atomic<int> changes_ = 0;
    std::jthread thread_;
};

void buildGrid(const std::string& root) {
    for (int d = 0; d < 6; ++d)
        for (int s = 0; s < 4; ++s) {
            const std::string folder = root + "/d" + std::to_string(d) + "/s" + std::to_string(s);
            fs::create_directories(folder);
            for (int f = 0; f < 16; ++f)
                std::ofstream(folder + "/f" + std::to_string(f), std::ios::binary)
                    << (f % 2 == 0 ? thinMachO(x86_64) : std::string("plain text"));
        }
}

std::size_t componentsBelow(const std::string& root, const std::string& path) {
    const auto rest = path.substr(root.size());
    return static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '/'));
}

// Given files and folders deleted, replaced by links and FIFOs and made unreadable during the
// walk, every walk should finish, report each file once, never follow a link, and the walk of
// the settled tree should find exactly its Mach-O files.
TEST(WalkFaults, GivenATreeChangingWhileWalkedWeShouldFinishAndFollowNoLink) {
    const FdTempDir dir;
    const std::string root = dir.path() + "/tree";
    buildGrid(root);
    {
        const TreeVandal vandal(root);
        const auto end = std::chrono::steady_clock::now() + vandalismTime;
        for (int round = 0; round < minimumRounds || std::chrono::steady_clock::now() < end;
             ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const auto sink = walk(root, round % 2 == 0 ? 4 : 1);
            expectWellFormed(sink);
            for (const auto& hit : sink.hits) {
                EXPECT_TRUE(hit.path.starts_with(root + "/")) << hit.path;
                // d*/s*/f* is three levels; more means a link to the root was followed.
                EXPECT_LE(componentsBelow(root, hit.path), 3u) << hit.path;
            }
        }
        EXPECT_GT(vandal.changes(), 0);
    }
    for (const unsigned threads : {1u, 4u})
        EXPECT_EQ(pathsOf(walk(root, threads).hits), machOFilesBelow(root)) << threads;
}

// Given links that point at themselves, at each other and back up the tree, the walk should end
// and find the one real file once.
TEST(WalkFaults, GivenSymbolicLinkLoopsWeShouldFindEachRealFileOnce) {
    const FdTempDir dir;
    const std::string root = dir.path() + "/loops";
    fs::create_directories(root + "/a/b");
    std::ofstream(root + "/a/tool", std::ios::binary) << thinMachO(x86_64);
    fs::create_directory_symlink("../..", root + "/a/b/up");
    fs::create_directory_symlink(root, root + "/a/absolute");
    fs::create_symlink("self", root + "/self");
    fs::create_symlink("ring2", root + "/ring1");
    fs::create_symlink("ring1", root + "/ring2");
    for (const unsigned threads : {1u, 4u}) {
        const auto sink = walk(root, threads);
        expectWellFormed(sink);
        EXPECT_EQ(pathsOf(sink.hits), std::set<std::string>{root + "/a/tool"}) << threads;
    }
}

// Makes a chain of `depth` folders named `name` in `root` with a Mach-O "tool" every `fileEvery`
// levels, through descriptors; the tools' paths, none when it failed.
std::set<std::string> makeChainOfTools(const std::string& root, int depth, const std::string& name,
                                       int fileEvery) {
    if (test::makeDeepChain(root, depth, name, "tool", thinMachO(x86_64), fileEvery).empty())
        return {};
    std::set<std::string> tools;
    std::string folder = root;
    for (int level = 1; level <= depth; ++level) {
        folder += "/" + name;
        if (level % fileEvery == 0) tools.insert(folder + "/tool");
    }
    return tools;
}

std::size_t longest(const std::set<std::string>& paths) {
    std::size_t size = 0;
    for (const auto& path : paths) size = std::max(size, path.size());
    return size;
}

// Given a chain of folders whose paths grow far beyond PATH_MAX, the walk should reach files at
// every depth (it opens each folder relative to its parent) and the cache should keep them.
TEST(WalkFaults, GivenATreeDeeperThanPathMaxWeShouldFindFilesAtEveryDepth) {
    const FdTempDir dir;
    constexpr int depth = 45;
    constexpr int fileEvery = 9;
    const auto expected = makeChainOfTools(dir.path(), depth, std::string(200, 'd'), fileEvery);
    ASSERT_FALSE(expected.empty());
    ASSERT_GT(longest(expected), 2u * PATH_MAX);
    for (const unsigned threads : {1u, 4u}) {
        const auto sink = walk(dir.path(), threads);
        expectWellFormed(sink);
        EXPECT_EQ(pathsOf(sink.hits), expected) << threads;

        ScanFile file;
        file.hits = sink.hits;
        const auto decoded = decodeScanFile(encodeScanFile(file));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->hits, sink.hits);
    }
}

// Lowers the number of descriptors the process may open for as long as it lives.
class DescriptorLimit {
  public:
    explicit DescriptorLimit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        applied_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;
    [[nodiscard]] bool applied() const { return applied_; }

  private:
    rlimit saved_{};
    bool applied_ = false;
};

// Given a chain of 8-byte folder names a thousand deep, its paths far past PATH_MAX, the walk
// should find the files at every depth with their paths recorded whole, with one thread or
// several, also when the process may hold only 64 descriptors.
TEST(WalkFaults, GivenAChainOfShortNamesFarPastPathMaxWeShouldRecordEveryPathWhole) {
    const FdTempDir dir;
    const std::string name = "folder08";
    constexpr int depth = 1000;
    constexpr int fileEvery = 100;
    constexpr rlim_t descriptorLimit = 64;
    const auto expected = makeChainOfTools(dir.path(), depth, name, fileEvery);
    ASSERT_FALSE(expected.empty());
    ASSERT_GT(longest(expected), 2u * PATH_MAX);
    for (const bool limited : {false, true}) {
        const auto limit = limited ? std::make_unique<DescriptorLimit>(descriptorLimit) : nullptr;
        if (limit) {
            ASSERT_TRUE(limit->applied());
        }
        for (const unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(limited ? "limited, " : "") + std::to_string(threads));
            const auto sink = walk(dir.path(), threads);
            expectWellFormed(sink);
            EXPECT_EQ(pathsOf(sink.hits), expected);
        }
    }
}

// Given one folder with 200,000 entries, the walk should examine every file and find its few
// Mach-O files.
TEST(WalkFaults, GivenAFolderWithTwoHundredThousandEntriesWeShouldExamineThemAll) {
    constexpr int entries = 200000;
    constexpr int machOEvery = 2000;
    const FdTempDir dir;
    const std::string folder = dir.path() + "/wide";
    fs::create_directory(folder);
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    const std::string header = thinMachO(x86_64);
    std::set<std::string> expected;
    for (int i = 0; i < entries; ++i) {
        const std::string name = "entry" + std::to_string(i);
        const int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        if (i % machOEvery == 0) {
            ASSERT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
            expected.insert(folder + "/" + name);
        }
        close(fd);
    }
    close(folderFd);

    const auto sink = walk(folder, 0);
    expectWellFormed(sink);
    EXPECT_EQ(examinedAtEnd(sink), entries);
    EXPECT_EQ(pathsOf(sink.hits), expected);
}

// Given names with line breaks, quotes, commas, control characters and bytes that are not UTF-8,
// the walk should report each raw path, and the saved cache should be strict UTF-8 JSON (a
// standard reader accepts it) from which every raw path comes back.
TEST(WalkFaults, GivenOddNamesWeShouldFindThemAndSaveACacheThatStaysValidJson) {
    const test::TempDir dir;
    const std::string root = dir.makeDir("odd");
    const auto files = test::makeOddNameTree(root);
    const std::string cacheFile = dir / "support/last-scan.json";

    test::ManualMainQueue queue;
    ScannerSettings settings;
    settings.cacheFile = cacheFile;
    Scanner scanner(queue, std::move(settings));
    scanner.setIntelOnly(false);
    scanner.startScan({root});
    while (scanner.scanning()) queue.runNextWhenPosted();
    EXPECT_EQ(pathsOf(scanner.allHits()), std::set<std::string>(files.begin(), files.end()));

    scanner.waitUntilSaved();
    const auto text = readWholeFile(cacheFile);
    ASSERT_TRUE(text);
    const auto decoded = decodeScanFile(*text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->hits, scanner.allHits());

    if (!test::havePython()) GTEST_SKIP() << "python3 not available";
    // surrogateescape maps the bytes 0x80-0xff to U+DC80-U+DCFF, the same escapes the cache uses.
    const std::string script = R"(
import json, os, sys
with open(sys.argv[1], "rb") as source:
    cache = json.loads(source.read().decode("utf-8"))
found = {hit["path"].encode("utf-8", "surrogateescape") for hit in cache["hits"]}
root = os.fsencode(sys.argv[2])
real = {os.path.join(folder, name) for folder, _, names in os.walk(root) for name in names}
if found != real:
    print("only in the cache:", sorted(found - real), "only on disk:", sorted(real - found))
    sys.exit(1)
)";
    EXPECT_EQ(test::runPython(script, {cacheFile, root}), 0);
}

}  // namespace
}  // namespace morvane
