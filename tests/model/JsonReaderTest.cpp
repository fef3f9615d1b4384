#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Given object keys and skipped strings with and without escapes, the reader should hand over each
// key decoded (a plain one is viewed in the text, an escaped one decoded apart) and refuse the
// same faults in both.
TEST(JsonReaderStrings, GivenKeysAndSkippedStringsWeShouldDecodeEscapesAndRefuseFaults) {
    struct Case {
        std::string text;
        std::vector<std::string> keys;  // as onMember saw them; none when refused
        bool accepted;
    };
    const std::vector<Case> cases = {
        {R"({"plain":"x","other":1})", {"plain", "other"}, true},
        {R"({"p\u0061th":"x","a\"b":"\\"})", {"path", "a\"b"}, true},
        {R"({"\ud83d\ude00":1,"last":2})", {"\xF0\x9F\x98\x80", "last"}, true},
        {R"({"k":"bad \x escape"})", {"k"}, false},
        {R"({"k":"lone \udc00"})", {"k"}, false},
        {"{\"tab\tin key\":1}", {}, false},
        {R"({"unterminated)", {}, false},
        {R"({"k\":1})", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        JsonReader reader(c.text);
        std::vector<std::string> keys;
        const bool read = reader.readObject([&](std::string_view key) {
            keys.emplace_back(key);
            return reader.skipValue();
        }) && reader.atEnd();
        EXPECT_EQ(read, c.accepted);
        EXPECT_EQ(keys, c.keys);
    }
}

}  // namespace
}  // namespace morvane
