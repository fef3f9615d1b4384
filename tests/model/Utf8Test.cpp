#include <gtest/gtest.h>

#include "model/Utf8.hpp"

namespace morvane {
namespace {

TEST(Utf8, GivenByteSequencesWeShouldAcceptOnlyWellFormedUtf8AsAWhole) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"==> Pouring wget\n", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x9C\x93 done", true},
        {"\xF0\x9F\x8D\xBA", true},  // U+1F37A
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {std::string("a\0b", 3), true},
        {"\xC3", false},       // first half of a split character
        {"\xA9 rest", false},  // its second half
        {"\xE2\x9C", false},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"ok\xC3(", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace morvane
