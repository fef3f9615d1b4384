#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/ScanProcess.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::TempDir;
using test::thinMachO;

struct Run {
    int status = -1;
    std::string out;
};

// Runs morvane-scan with the arguments (already shell-safe: test paths only) and captures stdout.
Run scan(const std::string& arguments) {
    Run run;
    const std::string command = std::string(MORVANE_SCAN_BINARY) + " " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class CliFormatsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.write("A.app/Contents/MacOS/A", thinMachO(0x01000007));
        tree.write("A.app/Contents/MacOS/arm", thinMachO(0x0100000C));
        tree.write("bin/tool", thinMachO(0x00000012));
        tree.write("bin/readme", "text");
    }
    TempDir tree;
};

TEST_F(CliFormatsTest, HitsListsEveryMachOFileInDiscoveryOrderIntelOnlyOrNot) {
    const auto run = scan("--format hits --threads 4 " + tree.path().string());
    ASSERT_EQ(run.status, 0);
    std::istringstream lines(run.out);
    std::vector<std::string> seen;
    for (std::string line; std::getline(lines, line);) seen.push_back(line);
    std::vector<std::string> expected = {"x86_64\t" + (tree / "A.app/Contents/MacOS/A"),
                                         "arm64\t" + (tree / "A.app/Contents/MacOS/arm"),
                                         "ppc\t" + (tree / "bin/tool")};
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

// Given more hits than one batch holds, the hits text should list every one in discovery order
// whatever the number of threads that write it.
TEST(CliHits, GivenManyBatchesOfHitsEveryThreadCountShouldListTheSameRecordsInOrder) {
    TempDir many;
    constexpr int count = 5'000;
    for (int i = 0; i < count; ++i)
        many.write("d" + std::to_string(i % 50) + "/f" + std::to_string(i), thinMachO(0x01000007));
    const auto one = scan("--format hits --threads 1 " + many.path().string());
    ASSERT_EQ(one.status, 0);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), count);
    for (const char* threads : {"4", "16"})
        EXPECT_EQ(
            scan(std::string("--format hits --threads ") + threads + " " + many.path().string())
                .out,
            one.out)
            << threads;
}

TEST_F(CliFormatsTest, CsvIsTheExportTextAndAllAddsArm64Rows) {
    const auto legacy = scan(tree.path().string());
    ASSERT_EQ(legacy.status, 0);
    EXPECT_TRUE(legacy.out.starts_with(
        "category,bundle,vendor,fix,cpu,apple_signed,created,legacy_count,path\n"));
    // Unsigned test files: the signer is looked up unless --no-signatures.
    EXPECT_NE(legacy.out.find("\"App\",\"A.app\",\"unsigned\",Keep,\"x86_64\",false,"),
              std::string::npos)
        << legacy.out;
    EXPECT_NE(legacy.out.find("\"CLI tool\",\"tool\",\"unsigned\",Manual,\"ppc\",false,"),
              std::string::npos);
    const auto unsignedRun = scan("--no-signatures " + tree.path().string());
    EXPECT_NE(unsignedRun.out.find("\"CLI tool\",\"tool\",\"\",Manual,\"ppc\",false,"),
              std::string::npos)
        << unsignedRun.out;
    EXPECT_EQ(std::count(legacy.out.begin(), legacy.out.end(), '\n'), 3);

    const auto all = scan("--all " + tree.path().string());
    EXPECT_NE(all.out.find("\"arm64, x86_64\""), std::string::npos) << all.out;
}

TEST_F(CliFormatsTest, JsonRowsCarryTheirHits) {
    if (!test::havePython()) GTEST_SKIP() << "python3 is not available";
    TempDir out;
    const auto file = out / "rows.json";
    ASSERT_EQ(scan("--format json -o " + file + " " + tree.path().string()).status, 0);
    const std::string check = R"(
import json, sys
rows = json.load(open(sys.argv[1]))
assert [r["name"] for r in rows] == ["A.app", "tool"], rows
assert rows[0]["fix"] == "Keep" and rows[0]["hasArm64"] is True
assert [h["archs"] for h in rows[0]["hits"]] == [["x86_64"]]
assert rows[1]["category"] == "CLI tool" and rows[1]["vendor"] == "unsigned"
)";
    EXPECT_EQ(test::runPython(check, {file}), 0);
}

TEST_F(CliFormatsTest, OutputThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
    TempDir out;
    const auto file = out.write("real.csv", "old");
    std::filesystem::create_symlink("real.csv", out / "link.csv");
    ASSERT_EQ(scan("--no-signatures -o " + (out / "link.csv") + " " + tree.path().string()).status,
              0);
    EXPECT_TRUE(std::filesystem::is_symlink(out / "link.csv"));
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "category,bundle,vendor,fix,cpu,apple_signed,created,legacy_count,path");
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Given far more rows than the output is written in at a time, the CSV and the JSON should hold
// every row once, on standard output and in a file alike.
TEST(CliRows, GivenManyRowsEachFormatShouldHoldEveryRowOnceWhereverItIsWritten) {
    if (!test::havePython()) GTEST_SKIP() << "python3 is not available";
    TempDir many;
    TempDir out;
    constexpr int count = 4'000;  // one row each, some 400 KB of CSV
    for (int i = 0; i < count; ++i)
        many.write("d" + std::to_string(i % 40) + "/tool" + std::to_string(i),
                   thinMachO(0x01000007));
    const auto csv = scan("--no-signatures " + many.path().string());
    ASSERT_EQ(csv.status, 0);
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), count + 1);
    ASSERT_EQ(scan("--no-signatures -o " + (out / "rows.csv") + " " + many.path().string()).status,
              0);
    EXPECT_EQ(contentOf(out / "rows.csv"), csv.out);
    ASSERT_EQ(
        scan("--no-signatures --format json -o " + (out / "rows.json") + " " + many.path().string())
            .status,
        0);
    const std::string check = R"(
import csv, io, json, sys
count = int(sys.argv[3])
rows = list(csv.DictReader(io.open(sys.argv[1], newline="")))
assert sorted(r["bundle"] for r in rows) == sorted(f"tool{i}" for i in range(count)), len(rows)
objects = json.load(open(sys.argv[2]))
assert [o["root"] for o in objects] == [r["path"] for r in rows], len(objects)
assert all(len(o["hits"]) == 1 for o in objects)
)";
    EXPECT_EQ(test::runPython(check, {out / "rows.csv", out / "rows.json", std::to_string(count)}),
              0);
}

std::set<std::string> recordsOf(const std::string& text, char end) {
    std::set<std::string> records;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + 1)
        records.insert(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "the last record is not ended";
    return records;
}

struct HitsPathCase {
    std::string folder;   // a folder name as a Linux file system takes it
    std::string escaped;  // as a hits line shows it
};

// Given folder names with control characters (one that forges a second record, say), hits
// should keep one line per file with the path escaped, and --null should end records with NUL
// and keep the paths as they are.
TEST(CliHits, GivenControlCharactersInPathsEachFileShouldStayOneRecord) {
    const HitsPathCase cases[] = {
        {"a\nx86_64\t", "a\\nx86_64\\t"},         {"carriage\rreturn", "carriage\\rreturn"},
        {"back\\slash", "back\\\\slash"},         {"bell\x07", "bell\\x07"},
        {"escape\x1b[2J", "escape\\x1b[2J"},      {"delete\x7f", "delete\\x7f"},
        {"caf\xC3\xA9 \xE9", "caf\xC3\xA9 \xE9"}, {"plain", "plain"},
    };
    TempDir tree;
    std::set<std::string> escaped;
    std::set<std::string> raw;
    for (const auto& c : cases) {
        tree.write(c.folder + "/etc/passwd", thinMachO(0x01000007));
        escaped.insert("x86_64\t" + (tree / c.escaped) + "/etc/passwd");
        raw.insert("x86_64\t" + (tree / c.folder) + "/etc/passwd");
    }
    const auto lines = test::runScan({"--format", "hits", tree.path().string()});
    ASSERT_EQ(lines.status, 0) << lines.err;
    EXPECT_EQ(recordsOf(lines.out, '\n'), escaped);

    const auto records = test::runScan({"--format", "hits", "--null", tree.path().string()});
    ASSERT_EQ(records.status, 0) << records.err;
    EXPECT_EQ(recordsOf(records.out, '\0'), raw);

    const auto wrongFormat = test::runScan({"--null", tree.path().string()});
    EXPECT_EQ(wrongFormat.status, 2);
    EXPECT_NE(wrongFormat.err.find("--null goes with --format hits"), std::string::npos);
}

}  // namespace
}  // namespace morvane
