#include <gtest/gtest.h>

#include <string>

#include "model/JsonReader.hpp"

namespace morvane {
namespace {

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Reads the outermost array itself and skips what it holds, as a caller of the reader does.
bool readOuterArrayThenSkip(JsonReader& reader) {
    return reader.readArray([&] { return reader.skipValue(); });
}

// Given arrays nested up to and past the bound, a reader should accept exactly those within it,
// whether it skips the whole value or the caller reads the outer levels itself.
TEST(JsonReaderNesting, GivenNestingAroundTheBoundWeShouldRefuseOnlyWhatGoesPast) {
    struct Case {
        int depth;
        bool accepted;
    };
    const Case cases[] = {
        {JsonReader::maxDepth, true}, {JsonReader::maxDepth + 1, false}, {100000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        const std::string text = nestedArrays(c.depth);
        JsonReader skipping(text);
        EXPECT_EQ(skipping.skipValue() && skipping.atEnd(), c.accepted);
        JsonReader reading(text);
        EXPECT_EQ(readOuterArrayThenSkip(reading) && reading.atEnd(), c.accepted);
    }
}

// Given siblings that each nest close to the bound, the reader should accept them all: only the
// levels open at one time count.
TEST(JsonReaderNesting, GivenManySiblingsNearTheBoundWeShouldCountOnlyOpenLevels) {
    std::string text = "[";
    for (int i = 0; i < 100; ++i) text += (i ? "," : "") + nestedArrays(JsonReader::maxDepth - 1);
    text += "]";
    JsonReader reader(text);
    EXPECT_TRUE(reader.skipValue());
    EXPECT_TRUE(reader.atEnd());
}

}  // namespace
}  // namespace morvane
