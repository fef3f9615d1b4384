#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/HitRecords.hpp"
#include "cli/HitStream.hpp"
#include "support/ManualMainQueue.hpp"
#include "support/TempDir.hpp"

namespace morvane::cli {
namespace {

using test::ManualMainQueue;
using test::TempDir;
using test::thinMachO;

constexpr std::uint32_t x86_64 = 0x01000007;
constexpr int hitCount = 5'000;  // two full batches and a closing one

class HitStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < hitCount; ++i)
            tree.write("d" + std::to_string(i % 50) + "/f" + std::to_string(i), thinMachO(x86_64));
    }
    void scanToTheEnd() {
        scanner.startScan({tree.path().string()});
        while (scanner.scanning()) queue.runNextWhenPosted();
    }
    [[nodiscard]] std::string everyRecord() const {
        std::string text;
        for (const auto& block : scanner.allHits().blocks()) text += hitRecords(*block, false);
        return text;
    }

    TempDir tree;
    ManualMainQueue queue;
    Scanner scanner{queue, ScannerSettings{}};
};

// Given a scan of several batches, each batch's records should reach the writer while the scan
// still runs, and all of them together should be every hit's record in discovery order.
TEST_F(HitStreamTest, GivenSeveralBatchesEachShouldBeWrittenWhileTheScanRuns) {
    std::vector<bool> scanningAtWrite;
    std::string written;
    HitStream stream(scanner, false, [&](std::string_view part) {
        scanningAtWrite.push_back(scanner.scanning());
        written += part;
        return true;
    });
    scanToTheEnd();
    EXPECT_TRUE(stream.finish());
    ASSERT_GE(scanningAtWrite.size(), 3u);
    EXPECT_TRUE(std::all_of(scanningAtWrite.begin(), scanningAtWrite.end(),
                            [](bool scanning) { return scanning; }));
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), hitCount);
    EXPECT_EQ(written, everyRecord());
}

// Given a writer that fails, the stream should try no further write and report the failure.
TEST_F(HitStreamTest, GivenAFailedWriteNoFurtherWriteShouldBeTried) {
    int writes = 0;
    HitStream stream(scanner, false, [&](std::string_view) {
        ++writes;
        return false;
    });
    scanToTheEnd();
    EXPECT_FALSE(stream.finish());
    EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace morvane::cli
