#include <gtest/gtest.h>

#include <map>

#include "scan/PublishedSignatures.hpp"
#include "scan/RowIndex.hpp"
#include "scan/SignatureLookup.hpp"
#include "scan/UnsignedRoots.hpp"

namespace morvane {
namespace {

// The rows a full regroup builds from the hits.
std::vector<BundleGroup> groupHits(const std::vector<BinaryHit>& hits, bool intelOnly,
                                   const SignatureMap& signatures) {
    RowIndex rows;
    rows.rebuild(hits, intelOnly, signatures);
    return rows.rows();
}

BinaryHit hit(std::string path, ArchNames archs) {
    return {std::move(path), std::move(archs), 10, 1, 1};
}

std::vector<std::string> rootsOf(const std::vector<BundleGroup>& groups) {
    std::vector<std::string> roots;
    for (const auto& group : groups) roots.push_back(group.root);
    return roots;
}

// A universal app whose only legacy-only file is a helper tool: one row holding the helper, kept.
TEST(Grouping, UniversalAppWithLegacyHelperIsKept) {
    const std::vector<BinaryHit> hits = {
        hit("/Applications/Foo.app/Contents/MacOS/Foo", {"x86_64", "arm64"}),
        hit("/Applications/Foo.app/Contents/Resources/helper", {"x86_64"}),
        hit("/Applications/Bar.app/Contents/MacOS/Bar", {"arm64"}),
    };
    const auto groups = groupHits(hits, true, {});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].root, "/Applications/Foo.app");
    EXPECT_EQ(groups[0].hits, std::vector<BinaryHit>{hits[1]});
    EXPECT_TRUE(groups[0].hasArm64);
    EXPECT_EQ(groups[0].fix, Fix::keep);
    EXPECT_EQ(groupHits(hits, true, {{"/Applications/Foo.app", {true, "Apple"}}})[0].fix,
              Fix::apple);

    const auto everything = groupHits(hits, false, {});
    EXPECT_EQ(rootsOf(everything),
              (std::vector<std::string>{"/Applications/Foo.app", "/Applications/Bar.app"}));
    EXPECT_EQ(everything[0].hits.size(), 2u);
}

TEST(Grouping, NestedBundlesFormOneRowAndLooseFilesTheirOwn) {
    const std::vector<BinaryHit> hits = {
        hit("/Applications/Foo.app/Contents/MacOS/Foo", {"x86_64"}),
        hit("/Applications/Foo.app/Contents/Library/LoginItems/H.app/Contents/MacOS/H", {"i386"}),
        hit("/usr/local/bin/tool", {"x86_64"}),
    };
    const auto groups = groupHits(hits, true, {});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].root, "/Applications/Foo.app");
    EXPECT_TRUE(groups[0].isBundle);
    EXPECT_EQ(groups[0].category, Category::application);
    EXPECT_EQ(groups[0].hits.size(), 2u);
    EXPECT_EQ(groups[1].root, "/usr/local/bin/tool");
    EXPECT_FALSE(groups[1].isBundle);
    EXPECT_EQ(groups[1].category, Category::cliTool);
    EXPECT_EQ(groups[1].fix, Fix::manual);
}

TEST(Grouping, RowsAreSortedByCategoryRawValueKeepingFirstSeenOrderWithin) {
    const std::vector<BinaryHit> hits = {
        hit("/Library/Audio/Plug-Ins/VST/A.vst/Contents/MacOS/A", {"x86_64"}),
        hit("/opt/x/thing", {"x86_64"}),
        hit("/Library/Frameworks/F.framework/F", {"x86_64"}),
        hit("/Library/Extensions/K.kext/Contents/MacOS/K", {"x86_64"}),
        hit("/Applications/Z.app/Contents/MacOS/Z", {"x86_64"}),
        hit("/opt/local/bin/port-tool", {"ppc"}),
        hit("/Applications/B.app/Contents/XPCServices/S.xpc/Contents/MacOS/S", {"x86_64"}),
        hit("/Applications/A.app/Contents/MacOS/A", {"x86_64"}),
    };
    const std::vector<std::string> expected = {
        "/Applications/Z.app",  // App, in first-seen order
        "/Applications/B.app",  // its XPC service belongs to the outermost bundle
        "/Applications/A.app",
        "/opt/local/bin/port-tool",           // CLI tool
        "/Library/Extensions/K.kext",         // Driver / Ext
        "/Library/Frameworks/F.framework",    // Library
        "/opt/x/thing",                       // Other
        "/Library/Audio/Plug-Ins/VST/A.vst",  // Plug-in
    };
    EXPECT_EQ(rootsOf(groupHits(hits, true, {})), expected);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Given hits arriving in batches, the rows should always equal a full regroup of all hits so far,
// also when an arm64 file of an existing row arrives later and turns its fix to keep.
// Hits of many roots in every category, arm64-only, legacy-only and mixed, each root's hits spread
// over the list.
std::vector<BinaryHit> mixedHits() {
    std::vector<BinaryHit> all;
    const std::vector<std::string> places = {"/Applications/A%.app/Contents/MacOS/x",
                                             "/usr/local/bin/t%",
                                             "/Library/Extensions/K%.kext/Contents/MacOS/K",
                                             "/opt/homebrew/Cellar/f%/1/bin/f",
                                             "/Library/Frameworks/F%.framework/F",
                                             "/Users/u/misc/x%",
                                             "/Library/Audio/Plug-Ins/VST/P%.vst/Contents/MacOS/P"};
    const std::vector<ArchNames> archSets = {
        {"x86_64"}, {"arm64"}, {"i386", "x86_64"}, {"x86_64", "arm64"}, {"ppc"}};
    for (int i = 0; i < 700; ++i) {
        std::string path = places[(i * 5) % places.size()];
        path.replace(path.find('%'), 1, std::to_string(i % 23));
        all.push_back(hit(path + (i % 3 ? "" : "-helper"), archSets[(i * 7) % archSets.size()]));
    }
    return all;
}

// The hits from `done` on, `count` of them, as the walk hands a batch over.
SharedHitBlock blockOf(const std::vector<BinaryHit>& all, std::size_t done, std::size_t count) {
    const auto first = all.begin() + static_cast<long>(done);
    return std::make_shared<const HitBlock>(first, first + static_cast<long>(count));
}

std::size_t batchSizeAfter(std::size_t done, std::size_t total) {
    return std::min<std::size_t>(37 + done % 50, total - done);
}

TEST(RowIndex, AppendingBatchesEqualsAFullRegroup) {
    const std::vector<BinaryHit> all = mixedHits();
    const SignatureMap signatures = {{"/Applications/A4.app", {true, "Apple"}}};
    for (bool intelOnly : {true, false}) {
        RowIndex index;
        index.rebuild({}, intelOnly, signatures);
        for (std::size_t done = 0; done < all.size();) {
            const std::size_t batch = batchSizeAfter(done, all.size());
            index.append(prepareBatch(blockOf(all, done, batch)), intelOnly, signatures);
            done += batch;
            const std::vector<BinaryHit> soFar(all.begin(), all.begin() + static_cast<long>(done));
            RowIndex full;
            full.rebuild(soFar, intelOnly, signatures);
            ASSERT_EQ(index.rows(), full.rows()) << "after " << done << " hits";
        }
    }
}

// Given more new rows in a category than one block of waiting rows holds, each root's later hits
// should join its own row, and the rows, read only at the end or after every batch, and copied
// while waiting, should keep first-seen order within their category.
TEST(RowIndex, RowsBeyondOneBlockKeepTheirOrderAndLaterHits) {
    constexpr int roots = 3000;
    std::vector<BinaryHit> all;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < roots; ++i)
            all.push_back(hit((i % 2 ? "/usr/local/bin/t" : "/Users/u/misc/x") + std::to_string(i),
                              {"x86_64"}));
    for (bool readEachBatch : {false, true}) {
        RowIndex index;
        index.rebuild({}, false, {});
        for (std::size_t done = 0; done < all.size(); done += 500) {
            index.append(prepareBatch(blockOf(all, done, 500)), false, SignatureMap{});
            if (readEachBatch) (void)index.rows();
        }
        const RowIndex copy = index;
        const auto& rows = index.rows();
        ASSERT_EQ(rows.size(), std::size_t{roots});
        EXPECT_EQ(copy.rows(), rows);
        std::map<Category, int> lastOfCategory;
        for (const auto& row : rows) {
            ASSERT_EQ(row.hits.size(), 2u) << row.root;
            EXPECT_EQ(row.hits[0].path, row.root);
            EXPECT_EQ(row.hits[1].path, row.root);
            const int number = std::stoi(
                row.root.str().substr(row.root.view().find_last_not_of("0123456789") + 1));
            const auto last = lastOfCategory.find(row.category);
            if (last != lastOfCategory.end()) {
                EXPECT_LT(last->second, number) << row.root;
            }
            lastOfCategory[row.category] = number;
        }
        EXPECT_EQ(lastOfCategory.size(), 2u);
    }
}

// Given batches whose roots were copied as they were prepared, the roots of the rows without a
// signature, kept as the rows are made, should always be those a search of the rows finds, in the
// rows' order, as those worked out from the hits alone; and a row made from a batch prepared
// without copies should leave them incomplete.
TEST(RowIndex, RootsWithoutASignatureFollowTheRowsTheBatchesMake) {
    const std::vector<BinaryHit> all = mixedHits();
    const SignatureMap signatures = {{"/Applications/A4.app", {true, "Apple"}},
                                     {"/usr/local/bin/t3", {false, "Vendor"}},
                                     {"/Library/Frameworks/F7.framework", {false, "Vendor"}},
                                     {"/Users/u/misc/x1-helper", {false, "Vendor"}}};
    for (bool intelOnly : {true, false}) {
        RowIndex index;
        index.rebuild({}, intelOnly, signatures);
        UnsignedRoots unsignedRoots(0);
        for (std::size_t done = 0; done < all.size();) {
            const std::size_t batch = batchSizeAfter(done, all.size());
            index.append(prepareBatch(blockOf(all, done, batch), true), intelOnly, signatures,
                         &unsignedRoots);
            done += batch;
            ASSERT_TRUE(unsignedRoots.complete());
            const auto expected = missingSignatureRoots(index.rows(), signatures);
            ASSERT_EQ(UnsignedRoots(unsignedRoots).take(), expected) << "after " << done << " hits";
            ASSERT_EQ(UnsignedRoots::of(index.rows(), signatures, 0).take(), expected);
            const HitList soFar(std::vector<BinaryHit>(all.begin(), all.begin() + done));
            ASSERT_EQ(missingSignatureRoots(soFar, intelOnly, signatures), expected)
                << "from the hits, after " << done;
        }
        EXPECT_LT(missingSignatureRoots(index.rows(), signatures).size(), index.rows().size());

        const std::vector<BinaryHit> newRoot = {
            hit("/Applications/Late.app/Contents/MacOS/x", {"x86_64"})};
        index.append(prepareBatch(std::make_shared<const HitBlock>(newRoot)), intelOnly, signatures,
                     &unsignedRoots);
        EXPECT_FALSE(unsignedRoots.complete());
    }
}

struct PreparedAgainstCase {
    const char* meanwhile;  // what became of the signatures between preparing and filing
    SignatureMap atPreparation;
    SignatureMap atFiling;
    bool versionMoved;
    bool unsignedRootsKnownInFull;  // no root signed when prepared is unsigned when filed
                                    // (else they may be known only in part)
};

// Given batches whose roots were looked up in the signatures published as they were prepared, the
// rows and the roots without a signature should be those of the signatures the batches are filed
// with, whatever became of them in between: the same version, entries gained, Apple flags changed,
// a map replaced by one that lacks entries, none published yet.
TEST(RowIndex, GivenBatchesLookedUpAsPreparedRowsShouldFollowTheSignaturesAtFiling) {
    const std::vector<BinaryHit> all = mixedHits();
    const SignatureMap some = {{"/Applications/A4.app", {true, "Apple"}},
                               {"/usr/local/bin/t3", {false, "Vendor"}},
                               {"/Users/u/misc/x1-helper", {false, "Vendor"}}};
    SignatureMap gained = some;
    gained["/Library/Frameworks/F7.framework"] = {true, "Apple"};
    gained["/usr/local/bin/t5"] = {false, "Vendor"};
    SignatureMap flipped = some;
    flipped["/Applications/A4.app"] = {false, "Vendor"};
    flipped["/usr/local/bin/t3"] = {true, "Apple"};
    SignatureMap lacking = some;
    lacking.erase("/Applications/A4.app");
    lacking.erase("/usr/local/bin/t3");
    const PreparedAgainstCase cases[] = {
        {"nothing", some, some, false, true},
        {"entries gained", some, gained, true, true},
        {"Apple flags changed", some, flipped, true, true},
        {"replaced by a map lacking entries", some, lacking, true, false},
        {"published after", {}, some, true, true},
    };
    for (const auto& c : cases) {
        for (bool intelOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.meanwhile) + (intelOnly ? ", Intel only" : ", all"));
            PublishedSignatures published;
            published.publish(std::make_shared<const SignatureMap>(c.atPreparation), 1);
            const std::uint64_t filingVersion = c.versionMoved ? 2 : 1;
            RowIndex index;
            index.rebuild({}, intelOnly, c.atFiling);
            UnsignedRoots unsignedRoots(filingVersion);
            for (std::size_t done = 0; done < all.size();) {
                const std::size_t batch = batchSizeAfter(done, all.size());
                index.append(prepareBatch(blockOf(all, done, batch), true, &published), intelOnly,
                             {c.atFiling, filingVersion}, &unsignedRoots);
                done += batch;
            }
            RowIndex full;
            full.rebuild(all, intelOnly, c.atFiling);
            ASSERT_EQ(index.rows(), full.rows());
            if (c.unsignedRootsKnownInFull) {
                EXPECT_TRUE(unsignedRoots.complete());
            }
            if (unsignedRoots.complete()) {
                EXPECT_EQ(std::move(unsignedRoots).take(),
                          missingSignatureRoots(index.rows(), c.atFiling));
            }
        }
    }
}

}  // namespace
}  // namespace morvane
