#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/HitRecords.hpp"

namespace morvane::cli {
namespace {

struct RecordCase {
    ArchNames archs;
    std::string path;
    std::string line;    // the record as a line, path escaped
    std::string nulled;  // the record ended by NUL, path as it is
};

// Given paths whose bytes to escape fall at either end, inside or across the words the path is
// looked at in, and names in any order, of any number and not only known ones, each record should
// hold the names sorted and the path escaped (or raw when NUL-ended), one record after another.
TEST(HitRecords, GivenAnyNamesAndPathBytesEachRecordShouldBeSortedAndEscaped) {
    const std::string longPlain(40, 'a');
    const std::vector<RecordCase> cases = {
        {{"x86_64"}, "/a/b", "x86_64\t/a/b\n", "x86_64\t/a/b"},
        {{"x86_64", "i386"}, "/p", "i386, x86_64\t/p\n", "i386, x86_64\t/p"},
        {{"ppc", "x86_64", "i386", "arm64"},
         "/p",
         "arm64, i386, ppc, x86_64\t/p\n",
         "arm64, i386, ppc, x86_64\t/p"},
        {{"zz9", "x86_64", "alpha"}, "/p", "alpha, x86_64, zz9\t/p\n", "alpha, x86_64, zz9\t/p"},
        {{"i386", "i386"}, "/p", "i386, i386\t/p\n", "i386, i386\t/p"},
        {{"k", "j", "i", "h", "g", "f", "e", "d", "c", "b", "a"},
         "/p",
         "a, b, c, d, e, f, g, h, i, j, k\t/p\n",
         "a, b, c, d, e, f, g, h, i, j, k\t/p"},
        {{}, "/p", "\t/p\n", "\t/p"},
        {{"i386"}, "\n/start", "i386\t\\n/start\n", "i386\t\n/start"},
        {{"i386"}, "/end\\", "i386\t/end\\\\\n", "i386\t/end\\"},
        {{"i386"}, "/1234567\t89", "i386\t/1234567\\t89\n", "i386\t/1234567\t89"},
        {{"i386"},
         longPlain + "\x7f" + longPlain + "\r",
         "i386\t" + longPlain + "\\x7f" + longPlain + "\\r\n",
         "i386\t" + longPlain + "\x7f" + longPlain + "\r"},
        {{"i386"},
         std::string("/nul\0x\x1f\x01", 8),
         "i386\t/nul\\x00x\\x1f\\x01\n",
         "i386\t" + std::string("/nul\0x\x1f\x01", 8)},
        {{"i386"},
         longPlain + "\xC3\xA9\xE9\x80\xFF" + longPlain,
         "i386\t" + longPlain + "\xC3\xA9\xE9\x80\xFF" + longPlain + "\n",
         "i386\t" + longPlain + "\xC3\xA9\xE9\x80\xFF" + longPlain},
        {{"i386"},
         longPlain + "\\" + longPlain,
         "i386\t" + longPlain + "\\\\" + longPlain + "\n",
         "i386\t" + longPlain + "\\" + longPlain},
        {{"i386"},
         "/12\x1b"
         "456789abc",
         "i386\t/12\\x1b456789abc\n",
         "i386\t/12\x1b"
         "456789abc"},
        {{"i386"}, "/ !~[]", "i386\t/ !~[]\n", "i386\t/ !~[]"},
    };
    HitBlock block;
    std::string lines;
    std::string nulled;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const HitBlock one{BinaryHit{c.path, c.archs}};
        EXPECT_EQ(hitRecords(one, false), c.line);
        EXPECT_EQ(hitRecords(one, true), c.nulled + '\0');
        block.push_back(one.front());
        lines += c.line;
        nulled += c.nulled + '\0';
    }
    EXPECT_EQ(hitRecords(block, false), lines);
    EXPECT_EQ(hitRecords(block, true), nulled);
}

}  // namespace
}  // namespace morvane::cli
