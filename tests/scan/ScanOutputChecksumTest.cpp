// The rows, the CSV, the hit list and the saved cache of two seeded inputs, kept as checksums of
// their text: any change to how scans store, group or publish hits must leave every byte as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "export/CsvText.hpp"
#include "model/JsonWriter.hpp"
#include "platform/WholeFile.hpp"
#include "scan/Scanner.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/SignedMachO.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::ManualMainQueue;
using test::TempDir;
using test::thinMachO;

constexpr std::uint64_t seed = 20240611;

std::string checksum(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Every field of every row as a caller sees it, in order. Without the hits' creation times and
// sorted when `portable`: the file system sets those times and its listing order decides the
// order of discovery, so only a tree's sorted forms are the same on every machine.
std::string rowsText(const std::vector<BundleGroup>& groups, bool portable) {
    std::vector<std::string> rows;
    for (const auto& group : groups) {
        std::string row =
            group.root.str() + "|" + group.name() + "|" + std::to_string(group.isBundle) + "|" +
            std::string(group.categoryLabel()) + "|" + std::string(rawValue(group.fix)) + "|" +
            std::to_string(group.hasArm64) + "|" + group.cpuSummary() + "|" +
            std::to_string(group.hasPowerPC()) + "|" + std::to_string(group.legacyCount()) + "\n";
        std::vector<std::string> hits;
        for (auto hit : group.hits) {
            if (portable) hit.ctime = 0;
            hits.push_back("  " + toJson(hit) + "\n");
        }
        if (portable) std::sort(hits.begin(), hits.end());
        for (const auto& hit : hits) row += hit;
        rows.push_back(std::move(row));
    }
    if (portable) std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& row : rows) out += row;
    return out;
}

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

std::string hitsText(const HitList& hits) {
    std::string out;
    for (const auto& hit : hits) out += hit.archsText() + "\t" + hit.path + "\n";
    return joinedLines(sortedLines(out));
}

// The CSV's lines sorted, without the "created" column (the seventh; the seeded names hold no
// comma, but a list of CPU names in quotes does).
std::string portableCsv(const std::string& csv) {
    std::vector<std::string> lines;
    for (const auto& line : sortedLines(csv)) {
        std::string kept;
        std::size_t field = 0;
        bool quoted = false;
        for (const char c : line) {
            if (c == '"') quoted = !quoted;
            const bool separator = c == ',' && !quoted;
            if (separator) ++field;
            if (field != 6 || separator) kept += c;
        }
        lines.push_back(std::move(kept));
    }
    return joinedLines(lines);
}

// A tree of applications with frameworks, plug-ins and resources, tools, libraries, skipped and
// hidden folders, databases and links, drawn from a fixed seed; modification times fixed.
void writeSeededTree(const TempDir& tree) {
    std::mt19937_64 draw(seed);
    const std::vector<std::string> headers = {
        thinMachO(0x01000007),  // x86_64
        thinMachO(0x00000007),  // i386
        thinMachO(0x00000012),  // ppc
        thinMachO(0x0100000C),  // arm64
        thinMachO(0x00000077),  // an unknown CPU type
        test::buildUniversal(
            {{0x01000007, 3, thinMachO(0x01000007)}, {0x0100000C, 0, thinMachO(0x0100000C)}}),
        "plain text, not code\n",
        "",
        "\xCF\xFA",
    };
    auto content = [&] { return headers[draw() % headers.size()]; };
    std::vector<std::string> files;
    for (int app = 0; app < 12; ++app) {
        const std::string root = "Applications/App" + std::to_string(app) + ".app/Contents/";
        files.push_back(root + "MacOS/App" + std::to_string(app));
        files.push_back(root + "Info.plist");
        for (std::uint64_t i = 0, n = draw() % 3; i < n; ++i) {
            const std::string name = "F" + std::to_string(i);
            files.push_back(root + "Frameworks/" + name + ".framework/Versions/A/" + name);
        }
        if (draw() % 2 == 0) files.push_back(root + "PlugIns/P.bundle/Contents/MacOS/P");
        if (draw() % 3 == 0) files.push_back(root + "Library/LoginItems/H.app/Contents/MacOS/H");
        files.push_back(root + "Resources/Caches/inside");
        files.push_back(root + "Resources/store.sqlite");
    }
    for (int i = 0; i < 20; ++i) {
        files.push_back("usr/local/bin/tool" + std::to_string(i));
        files.push_back("usr/local/lib/lib" + std::to_string(i) + ".dylib");
        files.push_back("usr/local/Cellar/f" + std::to_string(i) + "/1.0/bin/f" +
                        std::to_string(i));
        files.push_back("Library/Extensions/K" + std::to_string(i % 4) + ".kext/Contents/MacOS/K" +
                        std::to_string(i));
        files.push_back("docs/note" + std::to_string(i) + ".txt");
    }
    files.insert(files.end(), {".hidden/tool", "project/node_modules/m/bin", "project/.git/x",
                               "Library/Caches/tool", "data/events.db-wal"});
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto path = tree.write(files[i], content());
        const timespec mtime{static_cast<time_t>(600000000 + draw() % 100000000),
                             static_cast<long>(draw() % 1000000000)};
        const timespec times[2] = {mtime, mtime};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    std::filesystem::create_symlink(tree / "usr/local/bin/tool0", tree / "usr/local/bin/link");
}

// A hit list as a cache holds it, with system paths, drawn from the same seed.
std::string seededCacheText() {
    std::mt19937_64 draw(seed);
    const std::vector<std::string> roots = {
        "/Applications/Old.app",
        "/Applications/Uni.app",
        "/Library/Extensions/K.kext",
        "/usr/local/Cellar/wget",
        "/opt/local/bin",
        "/usr/bin",
        "/Library/Apple/Lib",
        "/System/Library/Frameworks/X.framework",
        "/Users/me/Library/Application Support/Tool",
        "/Library/Audio/Plug-Ins/HAL/D.driver",
    };
    const std::vector<std::string> leaves = {
        "/Contents/MacOS/Main",
        "/Contents/Frameworks/L.framework/Versions/A/L",
        "/Contents/PlugIns/P.plugin/Contents/MacOS/P",
        "/1.0/bin/wget",
        "/port",
        "/tool",
        "/Versions/A/X",
        "/helper",
    };
    const std::vector<std::string> archs = {
        R"(["x86_64"])", R"(["i386","x86_64"])",  R"(["ppc"])",
        R"(["arm64"])",  R"(["arm64","x86_64"])", R"x(["cpu(119)"])x"};
    std::string hits;
    for (int i = 0; i < 120; ++i) {
        if (i > 0) hits += ',';
        const auto& root = roots[draw() % roots.size()];
        hits += R"({"path":")" + root + leaves[draw() % leaves.size()] + std::to_string(i % 7) +
                R"(","archs":)" + archs[draw() % archs.size()] + R"(,"size":)" +
                std::to_string(draw() % 100000) + R"(,"mtime":)" +
                std::to_string(draw() % 700000000) + ".25" + R"(,"ctime":)" +
                std::to_string(draw() % 700000000) + "}";
    }
    return R"({"version":3,"date":700000000.5,"roots":["/Applications","/usr/local"],"hits":[)" +
           hits +
           R"(],"signatures":{"/System/Library/Frameworks/X.framework":)"
           R"({"isApple":true,"vendor":"Apple"},)"
           R"("/Applications/Old.app":{"isApple":false,"vendor":"Example Tools Ltd"}}})";
}

class ScanOutputChecksumTest : public ::testing::Test {
  protected:
    std::unique_ptr<Scanner> makeScanner(unsigned threads) {
        ScannerSettings settings;
        settings.cacheFile = cacheFile;
        settings.walkThreads = threads;
        return std::make_unique<Scanner>(queue, std::move(settings));
    }
    void scan(Scanner& scanner, const std::string& root) {
        scanner.startScan({root});
        while (scanner.scanning()) queue.runNextWhenPosted();
    }

    ManualMainQueue queue;
    TempDir support;
    std::string cacheFile = support / "Morvane/last-scan.json";
};

// Given the seeded tree, first scans and rescans with one or more threads, Intel-only or not,
// should give the same hits, rows and CSV as the code these checksums were taken from.
TEST_F(ScanOutputChecksumTest, SeededTreeGivesTheSameHitsRowsAndCsv) {
    TempDir tree;
    writeSeededTree(tree);
    const std::string root = tree.path().string();
    const auto canonical = [&](const std::string& text) {
        return replacedAll(text, root, "/TREE");
    };
    for (const unsigned threads : {1u, 4u}) {
        std::filesystem::remove(cacheFile);
        auto scanner = makeScanner(threads);
        for (const char* pass : {"first scan", "rescan"}) {
            SCOPED_TRACE(std::string(pass) + " with " + std::to_string(threads) + " threads");
            scan(*scanner, root);
            const auto hits = canonical(hitsText(scanner->allHits()));
            EXPECT_EQ(checksum(hits), "0f0eb5f80992deaa") << hits;
            for (const bool intelOnly : {true, false}) {
                scanner->setIntelOnly(intelOnly);
                const auto rows = canonical(rowsText(scanner->groups(), true));
                const auto csv =
                    canonical(portableCsv(csvText(scanner->groups(), scanner->signatures())));
                EXPECT_EQ(checksum(rows), intelOnly ? "5f390b65bcb5cb2d" : "69cc0c33d6eb152d")
                    << rows;
                EXPECT_EQ(checksum(csv), intelOnly ? "105b5233cf5d3908" : "98d99bad66b78f62")
                    << csv;
            }
        }
    }
}

// Given a seeded cache, the loaded rows and CSV, and the cache saved again, should be those the
// checksums were taken from, creation dates included.
TEST_F(ScanOutputChecksumTest, SeededCacheGivesTheSameRowsCsvAndSavedFile) {
    support.write("Morvane/last-scan.json", seededCacheText());
    auto scanner = makeScanner(0);
    for (const bool intelOnly : {true, false}) {
        scanner->setIntelOnly(intelOnly);
        const auto rows = rowsText(scanner->groups(), false);
        const auto csv = csvText(scanner->groups(), scanner->signatures());
        EXPECT_EQ(checksum(rows), intelOnly ? "6da6c040944d119b" : "0a24d5cea6bdebee") << rows;
        EXPECT_EQ(checksum(csv), intelOnly ? "f510d1de3b693337" : "9bf1a5aa9c6dfc3e") << csv;
    }
    scanner->saveCache();
    scanner->waitUntilSaved();
    const auto saved = readWholeFile(cacheFile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(checksum(*saved), "863e06c95178ea07") << *saved;
}

}  // namespace
}  // namespace morvane
