/*
 * Checks that the one-time migration copies a disclaimer acceptance and a cached scan from a
 * predecessor's stores into ours. Each test seeds in-memory preferences and files in a temporary
 * folder, runs the migration through the fixture, then reads back both. The marker preference ties
 * the cases together: once it is true, a later run copies nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/WholeFile.hpp"
#include "scan/Migration.hpp"
#include "support/InMemoryPreferences.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

class MigrationTest : public testing::Test {
  protected:
    // A null pointer stands for a missing predecessor domain, so values set in the predecessor
    // store stay out of reach when the argument is false.
    void migrate(bool predecessorDomainExists = true) {
        migrateFromPredecessor(
            {standard, predecessorDomainExists ? &predecessor : nullptr, oldCache, newCache});
    }

    test::TempDir folder;
    test::InMemoryPreferences standard;
    test::InMemoryPreferences predecessor;
    // Only the path is formed here; a test that wants an old cache writes the file itself. Both
    // paths are built from the folder, which therefore has to be declared before them.
    std::string oldCache = folder / "Quillfen/last-scan.json";
    std::string newCache = folder.makeDir("Morvane") + "/last-scan.json";
};

struct DisclaimerCase {
    const char* name;
    std::optional<bool> standardBefore;
    std::optional<bool> predecessorValue;
    bool predecessorDomainExists;
    std::optional<bool> standardAfter;
};

class MigrationDisclaimer : public MigrationTest,
                            public testing::WithParamInterface<DisclaimerCase> {};

// Only an accepted disclaimer carries over, and only while ours is unanswered: nullopt with a
// predecessor's true becomes true, whereas our own false stays false. The marker is set in every
// case, even without a predecessor domain.
TEST_P(MigrationDisclaimer, givenBothStores_weShouldCopyOnlyAnAcceptanceTheUserNeverAnswered) {
    const auto& c = GetParam();
    if (c.standardBefore) standard.setBool(acceptedDisclaimerKey, *c.standardBefore);
    if (c.predecessorValue) predecessor.setBool(acceptedDisclaimerKey, *c.predecessorValue);
    migrate(c.predecessorDomainExists);
    EXPECT_EQ(standard.boolValue(acceptedDisclaimerKey), c.standardAfter);
    EXPECT_EQ(standard.boolValue(migratedFromPredecessorKey), true);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationDisclaimer,
    testing::Values(
        DisclaimerCase{"unansweredAcceptedBefore", std::nullopt, true, true, true},
        DisclaimerCase{"unansweredDeclinedBefore", std::nullopt, false, true, std::nullopt},
        DisclaimerCase{"unansweredNeverAsked", std::nullopt, std::nullopt, true, std::nullopt},
        DisclaimerCase{"falseIsNotOverwritten", false, true, true, false},
        DisclaimerCase{"trueIsKept", true, false, true, true},
        DisclaimerCase{"noPredecessorDomain", std::nullopt, true, false, std::nullopt}),
    [](const testing::TestParamInfo<DisclaimerCase>& info) { return info.param.name; });

TEST_F(MigrationTest, givenOnlyThePredecessorsCache_weShouldCopyItByteForByte) {
    // The byte 0xFF never occurs in valid UTF-8, so a copy that decoded and rewrote the text could
    // not be relied on to keep it.
    const std::string content = "{\"version\":2,\"odd\":\"\xFF\"}";
    folder.write("Quillfen/last-scan.json", content);
    migrate();
    EXPECT_EQ(readWholeFile(newCache), content);
    EXPECT_EQ(readWholeFile(oldCache), content);
}

TEST_F(MigrationTest, givenBothCaches_weShouldLeaveOursUntouched) {
    folder.write("Quillfen/last-scan.json", "old");
    folder.write("Morvane/last-scan.json", "ours");
    migrate();
    EXPECT_EQ(readWholeFile(newCache), "ours");
}

TEST_F(MigrationTest, givenNoPredecessorCache_weShouldCreateNothing) {
    migrate();
    EXPECT_FALSE(std::filesystem::exists(newCache));
    EXPECT_EQ(standard.boolValue(migratedFromPredecessorKey), true);
}

TEST_F(MigrationTest, givenASecondStart_weShouldNotCopyAgainEvenAfterOurCacheWasDeleted) {
    folder.write("Quillfen/last-scan.json", "old");
    migrate();
    std::filesystem::remove(newCache);
    // Accepted only after the first run, so a second run that ignored the marker would show up in
    // the preferences as well as in the cache.
    predecessor.setBool(acceptedDisclaimerKey, true);
    migrate();
    EXPECT_FALSE(std::filesystem::exists(newCache));
    EXPECT_EQ(standard.boolValue(acceptedDisclaimerKey), std::nullopt);
}

TEST_F(MigrationTest, givenAnExplicitFalseMarker_weShouldMigrate) {
    standard.setBool(migratedFromPredecessorKey, false);
    folder.write("Quillfen/last-scan.json", "old");
    migrate();
    EXPECT_EQ(readWholeFile(newCache), "old");
    EXPECT_EQ(standard.boolValue(migratedFromPredecessorKey), true);
}

TEST_F(MigrationTest, givenACopyThatFails_weShouldStillMarkTheMigrationDone) {
    folder.write("Quillfen/last-scan.json", "old");
    // The parent of the new cache path is now a regular file, so nothing can be created beneath it
    // and the copy has to fail.
    newCache = folder.write("blocker", "file") + "/last-scan.json";
    predecessor.setBool(acceptedDisclaimerKey, true);
    migrate();
    EXPECT_EQ(standard.boolValue(migratedFromPredecessorKey), true);
    EXPECT_EQ(standard.boolValue(acceptedDisclaimerKey), true);
}

}  // namespace
}  // namespace morvane
