// The CSV export of a real scan over names that break naive CSV: python3's csv module must find
// one row per group and every path byte for byte.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "export/CsvText.hpp"
#include "platform/WholeFile.hpp"
#include "scan/Scanner.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/OddNames.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

std::string hexOf(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

// Bytes that are not UTF-8 stay in the file as they are, so the reader is told to keep them
// (surrogateescape) rather than to give up on the file.
constexpr const char* readBack = R"(
import csv, json, sys
with open(sys.argv[1], newline="", encoding="utf-8", errors="surrogateescape") as source:
    rows = list(csv.reader(source))
with open(sys.argv[2], "w") as target:
    json.dump([[field.encode("utf-8", "surrogateescape").hex() for field in row] for row in rows],
              target)
)";

TEST(CsvOddNames, GivenAScanOfOddNamesPythonsCsvReaderShouldFindEveryRowAndPathIntact) {
    if (!test::havePython()) GTEST_SKIP() << "python3 not available";
    const test::TempDir dir;
    const std::string root = dir.makeDir("odd");
    (void)test::makeOddNameTree(root);
    test::ManualMainQueue queue;
    Scanner scanner(queue, {});
    scanner.startScan({root});
    while (scanner.scanning()) queue.runNextWhenPosted();
    ASSERT_GE(scanner.groups().size(), test::oddNames.size());

    const std::string csvFile =
        dir.write("out.csv", csvText(scanner.groups(), scanner.signatures()));
    const std::string rowsFile = dir / "rows.json";
    ASSERT_EQ(test::runPython(readBack, {csvFile, rowsFile}), 0);
    const auto rowsText = readWholeFile(rowsFile);
    ASSERT_TRUE(rowsText);
    const auto rows = boost::json::parse(*rowsText).as_array();
    ASSERT_EQ(rows.size(), scanner.groups().size() + 1);
    for (std::size_t i = 0; i < scanner.groups().size(); ++i) {
        const auto& fields = rows[i + 1].as_array();
        ASSERT_EQ(fields.size(), 9u) << "row " << i;
        EXPECT_EQ(fields[8].as_string(), hexOf(scanner.groups()[i].root)) << "row " << i;
    }
}

}  // namespace
}  // namespace morvane
