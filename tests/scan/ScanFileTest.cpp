/*
 * Tests that encodeScanFile and decodeScanFile carry a ScanFile through JSON and back without
 * loss, and that malformed text is turned down as a whole. Builder functions make a record or a
 * JSON text, the tests pass it through the two functions, and expectSameFile compares what comes
 * back with what went in. The parameterized suites start from one small valid Document and change
 * a single place in it. The tests towards the end use records of 20,000 and more entries and
 * require the same bytes, the same result and the same verdict on several threads as on one. Each
 * test builds its own data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>

#include "model/JsonReader.hpp"
#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"
#include "support/Python.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

// Bitwise, so that -0.0 and 0.0 differ and NaN would be caught too.
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Leaves out version, because the encoder writes its own number whatever the record holds; callers
// that care check it themselves. Times are compared by bits and the other values with their own
// equality.
void expectSameFile(const ScanFile& expected, const ScanFile& actual) {
    EXPECT_TRUE(sameBits(expected.date, actual.date)) << expected.date << " vs " << actual.date;
    EXPECT_EQ(expected.roots, actual.roots);
    EXPECT_EQ(expected.signatures, actual.signatures);
    // An ASSERT in a helper leaves only the helper, not the calling test. It has to come before
    // the loop, which indexes actual.hits by the expected count and would run past the end of a
    // shorter list.
    ASSERT_EQ(expected.hits.size(), actual.hits.size());
    for (std::size_t i = 0; i < expected.hits.size(); ++i) {
        const auto& want = expected.hits[i];
        const auto& got = actual.hits[i];
        EXPECT_EQ(want.path, got.path) << "hit " << i;
        EXPECT_EQ(want.archs, got.archs) << "hit " << i;
        EXPECT_EQ(want.size, got.size) << "hit " << i;
        EXPECT_TRUE(sameBits(want.mtime, got.mtime)) << "hit " << i << ": " << want.mtime;
        EXPECT_TRUE(sameBits(want.ctime, got.ctime)) << "hit " << i << ": " << want.ctime;
    }
}

ScanFile sampleFile() {
    ScanFile file;
    file.date = 787654321.123456789;
    file.roots = {"/Applications", "/usr/local", "/Users/me/Library/Application Support"};
    // Each hit carries edge values: zero size and times, no architectures at all, the largest and
    // smallest 64-bit sizes, a negative time, a path with quotes, a backslash, a tab and a newline
    // that JSON must escape, and a path with characters of two, three and four UTF-8 bytes.
    file.hits = {
        {"/Applications/Old.app/Contents/MacOS/Old",
         {"x86_64", "i386"},
         123456,
         790000000.5,
         780000000.25},
        {"/usr/local/bin/tool", {"arm64", "x86_64"}, 0, 0, 0},
        {"/usr/local/lib/libodd.dylib", {}, std::numeric_limits<std::int64_t>::max(), -1.5, 3},
        {"/Users/me/weird \"name\"\\with\ttab\nand line",
         {"cpu(4294967295)"},
         std::numeric_limits<std::int64_t>::min(),
         1e-9,
         0.1},
        {"/Users/me/Ünïcødé €/😀.app/Contents/MacOS/x", {"ppc", "ppc64"}, 42, 7.9e8, 7.9e8},
    };
    // One entry has a quote and a non-ASCII letter in the vendor, the other an empty vendor, which
    // must come back as an empty string and not make the entry invalid.
    file.signatures = {
        {"/Applications/Old.app", {false, "Developer ID Application: Ëxample \"Co\""}},
        {"/usr/local/bin/tool", {true, ""}}};
    return file;
}

TEST(ScanFileTest, givenAFile_whenEncodedAndDecoded_weShouldGetItBack) {
    const ScanFile file = sampleFile();
    const auto decoded = decodeScanFile(encodeScanFile(file));
    // ASSERT and not EXPECT, because the lines after it dereference the optional, which is empty
    // when the text was rejected.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->version, currentCacheVersion);
    expectSameFile(file, *decoded);
}

TEST(ScanFileTest, givenAnyVersionInTheRecord_weShouldAlwaysWriteTheCurrentOneWithoutIndentation) {
    // Unset, lower and higher than the current number: all three must come out as 3, so a record
    // read from a file with another version is written back under the current one.
    for (const std::optional<std::int64_t> version :
         {std::optional<std::int64_t>{}, std::optional<std::int64_t>{2},
          std::optional<std::int64_t>{7}}) {
        ScanFile file = sampleFile();
        file.version = version;
        const std::string text = encodeScanFile(file);
        // Searching backwards from position 0 can match only at position 0, so this tests for a
        // prefix: version must be the first member, with no space around it. The literal 3 is
        // deliberate in effect: raising currentCacheVersion makes this test fail until the number
        // here is changed too.
        EXPECT_EQ(text.rfind("{\"version\":3,", 0), 0u) << text.substr(0, 40);
        // One of the sample paths contains a newline, so this also proves that it was written as
        // an escape and not as a raw byte.
        EXPECT_EQ(text.find_first_of("\n\r"), std::string::npos);
        EXPECT_EQ(text.find("\":\t"), std::string::npos);
        const auto decoded = decodeScanFile(text);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->version, 3);
    }
}

// Returns exactly 60,000 finite values: 23 picked by hand, 20,000 times and random bit patterns
// for the rest. The picked ones sit at the edges of the format, such as both zeros, the largest
// value, the smallest normal and subnormal ones, and 9007199254740993, which is 2^53 + 1 and has
// no double of its own, so the literal already rounds to 2^53.
std::vector<double> awkwardDoubles() {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.1,
                                  0.2,
                                  0.3,
                                  1.0 / 3.0,
                                  1e300,
                                  -1e300,
                                  1e-300,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  std::nextafter(DBL_MIN, 0.0),
                                  std::numeric_limits<double>::denorm_min(),
                                  2.2250738585072011e-308,
                                  123456789.12345679,
                                  9007199254740993.0,
                                  9007199254740992.0,
                                  1e23,
                                  8.41e21,
                                  5e-324,
                                  790000000,
                                  -978307200};
    // The seed is fixed and the standard defines the sequence of this generator, so every run
    // tests the same values and a failure can be repeated. The times below lie in the 1000 seconds
    // from 7.9e8, where neighbouring doubles are about 1.2e-7 apart.
    std::mt19937_64 random(20240601);
    // Modification times with nanosecond fractions, as the walk produces them.
    for (int i = 0; i < 20000; ++i)
        values.push_back(7.9e8 + static_cast<double>(random() % 1'000'000'000'000ULL) * 1e-9);
    // Any finite bit pattern.
    while (values.size() < 60000) {
        const double value = std::bit_cast<double>(random());
        // Infinities and NaN are dropped because the encoder writes them as 0 and they could not
        // come back. The loop counts stored values, not attempts, so the total stays at 60,000.
        if (std::isfinite(value)) values.push_back(value);
    }
    return values;
}

TEST(ScanFileTest, givenAwkwardDoubles_weShouldReadBackExactlyTheSameBits) {
    const auto values = awkwardDoubles();
    ScanFile file;
    file.date = values[2];
    // Takes the values in pairs, one as mtime and one as ctime. The 60,000 values give 30,000 hits
    // with none left over; an odd count would silently drop the last value.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        file.hits.push_back({"/f", {"x86_64"}, 1, values[i], values[i + 1]});
    const auto decoded = decodeScanFile(encodeScanFile(file));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->hits.size(), file.hits.size());
    // Mismatches are counted and reported once, so a broken number format gives one failure and
    // not tens of thousands of messages.
    int wrong = 0;
    for (std::size_t i = 0; i < file.hits.size(); ++i) {
        if (!sameBits(file.hits[i].mtime, decoded->hits[i].mtime)) ++wrong;
        if (!sameBits(file.hits[i].ctime, decoded->hits[i].ctime)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(sameBits(decoded->date, file.date));
}

// JSON has no notation for infinity or NaN. Writing them literally would make the whole file
// unreadable, so one bad time costs only that time, which becomes 0.
TEST(ScanFileTest, givenInfiniteOrNaNTimes_weShouldWriteZeroAndStayReadable) {
    ScanFile file;
    file.date = std::numeric_limits<double>::quiet_NaN();
    file.hits = {{"/f",
                  {},
                  1,
                  std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity()}};
    const auto decoded = decodeScanFile(encodeScanFile(file));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->date, 0);
    EXPECT_EQ(decoded->hits.at(0).mtime, 0);
    EXPECT_EQ(decoded->hits.at(0).ctime, 0);
}

// The places of a cache file as JSON texts; an empty text leaves the key out.
struct Document {
    std::string version = "3";
    std::string date = "1.5";
    std::string roots = R"(["/a"])";
    std::string path = R"("/a/x")";
    std::string archs = R"(["x86_64"])";
    std::string size = "10";
    std::string mtime = "2.5";
    std::string ctime = "3.5";
    std::string secondHit;  // a further element of "hits"
    std::string signatures = R"({"/a/x":{"isApple":false,"vendor":"V"}})";
    std::string isApple;  // replaces the signature entry's "isApple" when set
    std::string vendor;   // replaces its "vendor" when set
    bool hasHits = true;

    // Joins the pieces into one document without checking them, so a field may hold text of the
    // wrong type or text that is no JSON value at all. With the defaults it gives one hit and one
    // signature entry, both for "/a/x".
    [[nodiscard]] std::string text() const {
        std::string hit = "{";
        appendMember(hit, "path", path);
        appendMember(hit, "archs", archs);
        appendMember(hit, "size", size);
        appendMember(hit, "mtime", mtime);
        appendMember(hit, "ctime", ctime);
        hit += "}";
        std::string out = "{";
        appendMember(out, "version", version);
        appendMember(out, "date", date);
        appendMember(out, "roots", roots);
        // The list always has brackets and the first hit, so no empty string could stand for a
        // left-out key; that is why hasHits exists. A secondHit is added after a comma as it
        // stands and need not be an object.
        if (hasHits)
            appendMember(out, "hits", "[" + hit + (secondHit.empty() ? "" : "," + secondHit) + "]");
        appendMember(out, "signatures", signatureText());
        out += "}";
        return out;
    }

  private:
    [[nodiscard]] std::string signatureText() const {
        // Setting either isApple or vendor makes the signatures field count for nothing, since the
        // entry is then built afresh. A case should therefore set signatures or these two, not
        // both.
        if (isApple.empty() && vendor.empty()) return signatures;
        std::string entry = "{";
        // Empty already means "not replaced" for these two fields, so "-" is the mark for leaving
        // the key out. With isApple = "-" the entry becomes {"vendor":"V"}; with vendor = "null"
        // it becomes {"isApple":true,"vendor":null}.
        appendMember(entry, "isApple", isApple == "-" ? "" : isApple.empty() ? "true" : isApple);
        appendMember(entry, "vendor", vendor == "-" ? "" : vendor.empty() ? "\"V\"" : vendor);
        return R"({"/a/x":)" + entry + "}}";
    }
    // Expects out to hold its opening brace already. A length above 1 then means that a member
    // came before, and only then is a comma needed, so leaving out any member, even the first,
    // still gives valid JSON.
    static void appendMember(std::string& out, const std::string& key, const std::string& value) {
        if (value.empty()) return;
        if (out.size() > 1) out += ",";
        out += "\"" + key + "\":" + value;
    }
};

// Anchors the two parameterized suites below: if the unchanged document did not decode, each
// rejection case would pass without testing its own change.
TEST(ScanFileTest, givenTheBaseDocument_weShouldDecodeIt) {
    const auto decoded = decodeScanFile(Document{}.text());
    ASSERT_TRUE(decoded) << Document{}.text();
    EXPECT_EQ(decoded->version, 3);
    EXPECT_EQ(decoded->date, 1.5);
    EXPECT_EQ(decoded->roots, std::vector<std::string>{"/a"});
    ASSERT_EQ(decoded->hits.size(), 1u);
    EXPECT_EQ(decoded->hits[0], (BinaryHit{"/a/x", {"x86_64"}, 10, 2.5, 3.5}));
    EXPECT_EQ(decoded->signatures, (SignatureMap{{"/a/x", {false, "V"}}}));
}

// One change to a fresh Document that must make the text unreadable. The name becomes part of the
// test's name, so GoogleTest needs it to be unique and made of letters, digits or underscores.
struct BrokenCase {
    const char* name;
    std::function<void(Document&)> change;
};

class ScanFileRejects : public testing::TestWithParam<BrokenCase> {};

TEST_P(ScanFileRejects, givenAWrongOrMissingRequiredValue_weShouldRejectTheWholeFile) {
    Document document;
    GetParam().change(document);
    EXPECT_FALSE(decodeScanFile(document.text())) << document.text();
}

// Integers must be written as integers: 1e3 is refused as a size although its value is 1000, and
// 9223372036854775808 is one more than a signed 64-bit number can hold. Null is refused for date
// and mtime, while the accepting suite below allows it for version, ctime and signatures. The
// secondHit cases show that elements after a good first one are checked as well.
INSTANTIATE_TEST_SUITE_P(
    Places, ScanFileRejects,
    testing::Values(
        BrokenCase{"versionString", [](Document& d) { d.version = R"("3")"; }},
        BrokenCase{"versionFraction", [](Document& d) { d.version = "3.5"; }},
        BrokenCase{"versionOverflow", [](Document& d) { d.version = "99999999999999999999"; }},
        BrokenCase{"dateMissing", [](Document& d) { d.date = ""; }},
        BrokenCase{"dateNull", [](Document& d) { d.date = "null"; }},
        BrokenCase{"dateString", [](Document& d) { d.date = R"("2024-01-01")"; }},
        BrokenCase{"dateOutOfRange", [](Document& d) { d.date = "1e400"; }},
        BrokenCase{"rootsMissing", [](Document& d) { d.roots = ""; }},
        BrokenCase{"rootsObject", [](Document& d) { d.roots = "{}"; }},
        BrokenCase{"rootsElementNumber", [](Document& d) { d.roots = R"(["/a",1])"; }},
        BrokenCase{"rootsElementNull", [](Document& d) { d.roots = "[null]"; }},
        BrokenCase{"hitsMissing", [](Document& d) { d.hasHits = false; }},
        BrokenCase{"hitNotObject", [](Document& d) { d.secondHit = "5"; }},
        BrokenCase{"hitNull", [](Document& d) { d.secondHit = "null"; }},
        BrokenCase{"secondHitWithoutPath",
                   [](Document& d) { d.secondHit = R"({"archs":[],"size":1,"mtime":1})"; }},
        BrokenCase{"pathMissing", [](Document& d) { d.path = ""; }},
        BrokenCase{"pathNumber", [](Document& d) { d.path = "7"; }},
        BrokenCase{"pathNull", [](Document& d) { d.path = "null"; }},
        BrokenCase{"archsMissing", [](Document& d) { d.archs = ""; }},
        BrokenCase{"archsString", [](Document& d) { d.archs = R"("x86_64")"; }},
        BrokenCase{"archsElementNull", [](Document& d) { d.archs = R"(["x86_64",null])"; }},
        BrokenCase{"sizeMissing", [](Document& d) { d.size = ""; }},
        BrokenCase{"sizeFraction", [](Document& d) { d.size = "1.5"; }},
        BrokenCase{"sizeExponent", [](Document& d) { d.size = "1e3"; }},
        BrokenCase{"sizeString", [](Document& d) { d.size = R"("10")"; }},
        BrokenCase{"sizeOverflow", [](Document& d) { d.size = "9223372036854775808"; }},
        BrokenCase{"mtimeMissing", [](Document& d) { d.mtime = ""; }},
        BrokenCase{"mtimeNull", [](Document& d) { d.mtime = "null"; }},
        BrokenCase{"mtimeString", [](Document& d) { d.mtime = R"("2.5")"; }},
        BrokenCase{"ctimeString", [](Document& d) { d.ctime = R"("3.5")"; }},
        BrokenCase{"ctimeBool", [](Document& d) { d.ctime = "true"; }},
        BrokenCase{"ctimeArray", [](Document& d) { d.ctime = "[]"; }},
        BrokenCase{"signaturesArray", [](Document& d) { d.signatures = "[]"; }},
        BrokenCase{"signatureNotObject", [](Document& d) { d.signatures = R"({"/a":true})"; }},
        BrokenCase{"isAppleMissing", [](Document& d) { d.isApple = "-"; }},
        BrokenCase{"isAppleString", [](Document& d) { d.isApple = R"("true")"; }},
        BrokenCase{"isAppleNumber", [](Document& d) { d.isApple = "1"; }},
        BrokenCase{"vendorMissing", [](Document& d) { d.vendor = "-"; }},
        BrokenCase{"vendorNull", [](Document& d) { d.vendor = "null"; }}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(ScanFileTest, givenTextThatIsNotOneJsonObject_weShouldRejectIt) {
    const std::string valid = Document{}.text();
    // The hand-written texts leave out version and signatures, which are optional, and an unknown
    // key such as "extra" is allowed. So where date, roots and hits are all present, the grammar
    // alone causes the rejection: a leading zero, a bare decimal point, a plus sign, a raw newline
    // in a string, crossed brackets or a missing comma.
    const std::vector<std::string> texts = {
        "",
        "   ",
        "[]",
        "null",
        valid.substr(0, valid.size() - 1),
        valid + "x",
        valid + "{}",
        R"({"date":1,})",
        R"({"date":1,"roots":[],"hits":[],})",
        R"({"date":01,"roots":[],"hits":[]})",
        R"({"date":1.,"roots":[],"hits":[]})",
        R"({"date":+1,"roots":[],"hits":[]})",
        R"({"date":1,"roots":["a\x"],"hits":[]})",
        "{\"date\":1,\"roots\":[\"a\nb\"],\"hits\":[]}",
        R"({"date":1,"roots":[],"hits":[],"extra":[[[}]]]})",
        R"({"date":1 "roots":[],"hits":[]})",
        R"({"date":1,"roots":[],"hits":[],"extra":tru})",
        R"({"date":1,"roots":[],"hits":[],"extra":"open})",
    };
    for (const auto& text : texts) {
        EXPECT_FALSE(decodeScanFile(text)) << text;
    }
}

TEST(ScanFileTest, givenDeeplyNestedUnknownValues_weShouldRejectThemWithoutCrashing) {
    // The brackets balance and the required keys are there, so only the depth can cause the
    // rejection. A reader that recursed once per bracket without a limit could run out of stack
    // here.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(decodeScanFile(R"({"date":1,"roots":[],"hits":[],"junk":)" + deep + "}"));
}

// A change that must leave the document readable, together with what the decoder should then
// report. An empty version stands for a key that is absent or null.
struct OptionalCase {
    const char* name;
    std::function<void(Document&)> change;
    std::optional<std::int64_t> version;
    double ctime;
    std::size_t signatureCount;
};

class ScanFileAccepts : public testing::TestWithParam<OptionalCase> {};

TEST_P(ScanFileAccepts, givenAMissingOrNullOptionalValue_weShouldUseItsDefault) {
    Document document;
    GetParam().change(document);
    const auto decoded = decodeScanFile(document.text());
    ASSERT_TRUE(decoded) << document.text();
    EXPECT_EQ(decoded->version, GetParam().version);
    ASSERT_EQ(decoded->hits.size(), 1u);
    // mtime stays 2.5 in every case while the base ctime is 3.5, so a ctime of 2.5 can only come
    // from falling back to mtime.
    EXPECT_EQ(decoded->hits[0].mtime, 2.5);
    EXPECT_EQ(decoded->hits[0].ctime, GetParam().ctime);
    EXPECT_EQ(decoded->signatures.size(), GetParam().signatureCount);
}

// A missing or null ctime takes the hit's mtime, and missing or null signatures give an empty map.
// The version is reported as found, with no check of its range: 2 and even -1 are accepted, and
// judging them is left to the caller.
INSTANTIATE_TEST_SUITE_P(
    Places, ScanFileAccepts,
    testing::Values(
        OptionalCase{"complete", [](Document&) {}, 3, 3.5, 1},
        OptionalCase{"versionMissing", [](Document& d) { d.version = ""; }, std::nullopt, 3.5, 1},
        OptionalCase{"versionNull", [](Document& d) { d.version = "null"; }, std::nullopt, 3.5, 1},
        OptionalCase{"versionTwo", [](Document& d) { d.version = "2"; }, 2, 3.5, 1},
        OptionalCase{"versionNegative", [](Document& d) { d.version = "-1"; }, -1, 3.5, 1},
        OptionalCase{"ctimeMissing", [](Document& d) { d.ctime = ""; }, 3, 2.5, 1},
        OptionalCase{"ctimeNull", [](Document& d) { d.ctime = "null"; }, 3, 2.5, 1},
        OptionalCase{"ctimeInteger", [](Document& d) { d.ctime = "7"; }, 3, 7, 1},
        OptionalCase{"signaturesMissing", [](Document& d) { d.signatures = ""; }, 3, 3.5, 0},
        OptionalCase{"signaturesNull", [](Document& d) { d.signatures = "null"; }, 3, 3.5, 0},
        OptionalCase{"signaturesEmpty", [](Document& d) { d.signatures = "{}"; }, 3, 3.5, 0}),
    [](const testing::TestParamInfo<OptionalCase>& info) { return info.param.name; });

// Keys in another order, whitespace, unknown keys at every level and escaped slashes (as other
// JSON writers produce them).
TEST(ScanFileTest, givenKeysInAnyOrderAndUnknownKeys_weShouldReadTheKnownOnes) {
    const std::string text = R"( {
      "signatures" : { "\/Apps\/A.app" : { "extra" : [1, {"x": null}], "vendor" : "Ven\u00e9",
                                           "isApple" : true } },
      "comment" : "ignored \"text\" \ud83d\ude00",
      "hits" : [ { "ctime" : null, "mtime" : 5e2, "future" : {"a": [true, false, -0.5e-3]},
                   "size" : -0, "archs" : [ "i386" ], "path" : "\/Apps\/A.app\/x" } ],
      "roots" : [ "\/Apps" ],
      "date" : 12,
      "version" : 3,
      "nested" : [[[[{}]]]]
    } )";
    const auto decoded = decodeScanFile(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->version, 3);
    EXPECT_EQ(decoded->date, 12);
    EXPECT_EQ(decoded->roots, std::vector<std::string>{"/Apps"});
    ASSERT_EQ(decoded->hits.size(), 1u);
    // The size -0 reads as 0, mtime 5e2 as 500, and the null ctime takes that 500 although it
    // stands before mtime in the text. The fallback can therefore be applied only once the whole
    // hit has been read.
    EXPECT_EQ(decoded->hits[0], (BinaryHit{"/Apps/A.app/x", {"i386"}, 0, 500, 500}));
    EXPECT_EQ(decoded->signatures, (SignatureMap{{"/Apps/A.app", {true, "Ven\xC3\xA9"}}}));
}

TEST(ScanFileTest, givenStringEscapes_weShouldDecodeThemAndRejectUnpairedSurrogates) {
    // Puts the literal, still in its JSON form, between the quotes of a single root and returns
    // the decoded string. An empty optional means the whole document was rejected, which differs
    // from a root that is an empty string.
    const auto rootOf = [](const std::string& literal) -> std::optional<std::string> {
        const auto decoded =
            decodeScanFile(R"({"date":0,"hits":[],"roots":[")" + literal + R"("]})");
        if (!decoded) return std::nullopt;
        return decoded->roots.at(0);
    };
    EXPECT_EQ(rootOf(R"(\"\\\/\b\f\n\r\t)"), "\"\\/\b\f\n\r\t");
    // Covers results of one, two, three and four UTF-8 bytes, and hex digits in both cases. The
    // pair d83d de00 combines to 0x10000 + 0x3d * 0x400 + 0x200 = 0x1F600.
    EXPECT_EQ(rootOf(R"(\u0041\u00e9\u20AC\ud83d\ude00)"), "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // The expected value is built with an explicit length, because a plain literal would end at
    // the zero byte and compare as an empty string.
    EXPECT_EQ(rootOf(R"(\u0000)"), std::string(1, '\0'));
    // A lone low surrogate can stand for one raw byte: 0xDCE9 - 0xDC00 gives 0xE9. This is the
    // convention of Python's surrogateescape, and it lets file names that are not UTF-8 survive.
    // The cases below show that dc00 and dfff are not taken as bytes, nor is a high surrogate
    // without its partner.
    EXPECT_EQ(rootOf(R"(caf\udce9)"), "caf\xE9");
    EXPECT_EQ(rootOf("raw \xC3\xA9 and \xFF"), "raw \xC3\xA9 and \xFF");
    EXPECT_EQ(rootOf(R"(\ud800)"), std::nullopt);
    EXPECT_EQ(rootOf(R"(\ud800x)"), std::nullopt);
    EXPECT_EQ(rootOf(R"(\ud800\u0041)"), std::nullopt);
    EXPECT_EQ(rootOf(R"(\udc00)"), std::nullopt);
    EXPECT_EQ(rootOf(R"(\udfff)"), std::nullopt);
    EXPECT_EQ(rootOf(R"(\u12)"), std::nullopt);
    EXPECT_EQ(rootOf(R"(\u12g4)"), std::nullopt);
}

// Raw bytes that are not UTF-8 (Latin-1 names, cut sequences, overlong forms, encoded
// surrogates, code points past U+10FFFF) next to valid text.
const std::vector<std::string> oddNames = {"caf\xE9",
                                           "\xFF\xFE",
                                           "cut \xE2\x82",
                                           "over\xC0\xAF",
                                           "sur\xED\xA0\x80",
                                           "big\xF4\x90\x80\x80",
                                           "\x80 lone continuation",
                                           "ok \xC3\xA9\xE2\x82\xAC",
                                           "mix \xF0\x9F\x98\x80\xF0\x9F\x98",
                                           "\xC2",
                                           "tab\tquote\"back\\slash\x01\x1F\x7F"};

TEST(ScanFileTest, givenBytesThatAreNotUtf8_weShouldEscapeThemAndGetTheSameBytesBack) {
    ScanFile file;
    // Puts every odd name in each place that holds a string: root, path, architecture, signature
    // key and vendor. The names are all different, so none of the map entries overwrites another.
    for (const auto& name : oddNames) {
        file.roots.push_back("/r/" + name);
        file.hits.push_back({"/r/" + name, {name}, 1, 2, 3});
        file.signatures[name] = {false, name};
    }
    const std::string text = encodeScanFile(file);
    EXPECT_NE(text.find(R"("/r/caf\udce9")"), std::string::npos);
    EXPECT_NE(text.find("\"/r/ok \xC3\xA9\xE2\x82\xAC\""), std::string::npos)
        << "valid UTF-8 stays raw";
    const auto decoded = decodeScanFile(text);
    ASSERT_TRUE(decoded);
    expectSameFile(file, *decoded);
}

// python3's json module is strict about UTF-8 and grammar; whatever it accepts and writes back
// (escaping every non-ASCII character) must decode to the same record.
TEST(ScanFileTest, givenOurFile_pythonShouldParseItAndItsRewriteShouldDecodeTheSame) {
    if (!test::havePython()) GTEST_SKIP() << "python3 not available";
    ScanFile file = sampleFile();
    for (const auto& name : oddNames) file.hits.push_back({"/r/" + name, {"x86_64"}, 5, 0.1, -0.0});
    for (const double value : awkwardDoubles()) {
        file.hits.push_back({"/n", {}, 1, value, value});
        // Stops at 3001 hits. Sixteen are there before the loop, so 2985 doubles are used: the 23
        // picked ones and 2962 of the times. The random bit patterns are not reached here and are
        // covered by the test of awkward doubles.
        if (file.hits.size() > 3000) break;
    }
    const test::TempDir folder;
    const std::string ours = folder.write("ours.json", encodeScanFile(file));
    const std::string theirs = folder / "theirs.json";
    // Opening with strict UTF-8 makes Python fail on any raw byte that is not valid, so this
    // proves the escaping works. By default json.dump escapes everything outside ASCII, lone
    // surrogates included, and puts spaces after commas and colons, so the decoder gets the same
    // record in quite different bytes.
    const std::string script = R"(
import json, sys
with open(sys.argv[1], encoding="utf-8", errors="strict") as source:
    data = json.load(source)
assert data["version"] == 3 and len(data["hits"]) == int(sys.argv[3]), "unexpected content"
with open(sys.argv[2], "w", encoding="ascii") as target:
    json.dump(data, target)
)";
    // The arguments arrive in the script as argv[1] to argv[3]: the file to read, the file to
    // write and the expected number of hits. A failed assert or an exception in Python ends it
    // with a nonzero status.
    ASSERT_EQ(test::runPython(script, {ours, theirs, std::to_string(file.hits.size())}), 0);
    const auto rewritten = readWholeFile(theirs);
    ASSERT_TRUE(rewritten);
    const auto decoded = decodeScanFile(*rewritten);
    ASSERT_TRUE(decoded);
    expectSameFile(file, *decoded);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// Enough hits for several runs, with paths full of the bytes that look like structure: commas,
// brackets, braces, quotes and backslashes, the text between two hits, escapes and bytes that are
// not UTF-8.
ScanFile manyAwkwardHits() {
    ScanFile file;
    file.version = currentCacheVersion;
    file.date = 1.5;
    file.roots = {"/r"};
    for (int i = 0; i < 20'000; ++i) {
        // The number keeps each path distinct, and the tests below add awkward endings in
        // different rhythms: hit 0 gets all three, hit 3 only the first and hit 1 none.
        std::string path = "/r/" + std::to_string(i);
        if (i % 3 == 0) path += ",]}{[\"\\";
        if (i % 7 == 0) path += "\n\t\x01\xff";
        if (i % 5 == 0) path += "},{";
        // Size, times and the second architecture all follow from i, so a hit that was lost,
        // doubled or moved where two runs join shows up in the comparison. Quarters and halves are
        // exact in binary.
        file.hits.push_back({path, {"x86_64", i % 2 ? "arm64" : "ppc"}, i, i + 0.25, i + 0.5});
    }
    // Exactly one signature entry; later tests rely on this when they search for the entry or
    // expect a count of 1.
    file.signatures["/r/0"] = SignInfo{false, "Vendor"};
    return file;
}

// Given a large record, we should write the same bytes and read back the same record whatever
// the number of threads.
TEST(ScanFileTest, givenManyHits_weShouldWriteAndReadTheSameOnAnyNumberOfThreads) {
    const ScanFile file = manyAwkwardHits();
    const std::string oneThread = encodeScanFile(file, 1);
    for (const unsigned threads : {2u, 3u, 8u, 0u}) {
        // Comparing with the one-thread text shows that the split into runs leaves no trace in the
        // output. A count of 0 must be accepted too and give the same result.
        EXPECT_EQ(encodeScanFile(file, threads), oneThread) << threads << " threads";
        const auto decoded = decodeScanFile(oneThread, threads);
        ASSERT_TRUE(decoded) << threads << " threads";
        expectSameFile(file, *decoded);
    }
}

// Given a large record damaged in one place, reading it on several threads should reject it
// exactly when one reader does, wherever the damage falls among the runs.
TEST(ScanFileTest, givenADamagedLargeRecord_weShouldJudgeItAsOneReaderDoes) {
    const std::string text = encodeScanFile(manyAwkwardHits(), 1);
    // The 8 is the length of the searched text, so this is the offset of the first hit's opening
    // brace. The searches here are reliable because a quote inside a string is written with a
    // backslash and cannot match a bare one, but they do depend on the encoder writing path first
    // and no spaces.
    const std::size_t hits = text.find("\"hits\":[") + 8;
    const std::size_t late = text.rfind("{\"path\"");
    struct Case {
        const char* what;
        std::string text;
    };
    // The first and last cases must be readable and all those between them damaged, because the
    // checks at the end go by position. In the string-size case the 8 replaced characters are the
    // key, its colon and the first digit, so "size":19999 turns into "size":"1","x":9999 and only
    // the type of size is wrong.
    const std::vector<Case> cases = {
        {"intact", text},
        {"comma before the closing bracket", std::string(text).insert(text.find("],\"sig"), ",")},
        {"a late hit with a string size",
         std::string(text).replace(text.find("\"size\":", late), 8, "\"size\":\"1\",\"x\":")},
        {"a late hit cut open", std::string(text).erase(late, 1)},
        {"an unbalanced brace early", std::string(text).insert(hits, "{")},
        {"a comma missing between two hits",
         std::string(text).replace(text.find("},{", text.size() / 2), 3, "}{")},
        {"the array never closed", text.substr(0, text.find("],\"sig"))},
        {"whitespace between hits",
         [&] {
             std::string spaced = text;
             // Some paths contain },{ themselves, so the search includes the following "path" key,
             // which occurs only between real hits. The replacement is 5 characters long, and the
             // search goes on after it.
             for (std::size_t at = spaced.find("},{\"path\""); at != std::string::npos;
                  at = spaced.find("},{\"path\"", at + 5))
                 spaced.replace(at, 3, "} ,\n{");
             return spaced;
         }()},
    };
    for (const auto& c : cases) {
        const bool oneReader = decodeScanFile(c.text, 1).has_value();
        for (const unsigned threads : {2u, 8u})
            EXPECT_EQ(decodeScanFile(c.text, threads).has_value(), oneReader)
                << c.what << ", " << threads << " threads";
    }
    // Agreement with one reader would also hold if both were wrong in the same way, so the
    // expected verdicts are stated outright here.
    EXPECT_TRUE(decodeScanFile(cases[0].text, 8));
    EXPECT_TRUE(decodeScanFile(cases.back().text, 8));
    for (std::size_t i = 1; i + 1 < cases.size(); ++i)
        EXPECT_FALSE(decodeScanFile(cases[i].text, 8)) << cases[i].what;
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// A record of no hits and many signature entries, written by hand as another writer might: roots
// and vendors with escaped quotes and backslashes about the bytes that lie between two entries,
// roots given twice far apart (the later one wins), and as a case asks, vendors that read as the
// text between two entries, values with unknown members that nest, and keys after the
// signatures inside the record.
struct SignatureCase {
    const char* what;
    bool oddVendors = false;
    bool nestedValues = false;
    std::string after;
};

struct SignatureRecord {
    std::string text;
    SignatureMap expected;
};

SignatureRecord manySignatures(const SignatureCase& c) {
    const std::vector<std::string> oddKeys = {R"(},\")", R"(\"},\"x)", R"(a\\)", R"(\\\"},{)"};
    const std::vector<std::string> decodedKeys = {"},\"", "\"},\"x", "a\\", "\\\"},{"};
    SignatureRecord record;
    std::string& text = record.text;
    text = R"({"version":3,"date":1,"roots":["/r"],"hits":[],"signatures":{)";
    for (int i = 0; i < 30'000; ++i) {
        // Entry 29,000 has root 0 again, entry 29,001 root 1 and so on. The two copies lie far
        // enough apart to fall into different runs, so joining the runs must keep the order of the
        // text for the later copy to win.
        const int root = i < 29'000 ? i : i - 29'000;  // the last thousand repeat the first
        const std::string key = "/r/" + std::to_string(root) + oddKeys[root % 4];
        std::string vendor = i % 5 == 0 ? R"(\"},\")" : "V" + std::to_string(i);
        std::string decodedVendor = i % 5 == 0 ? "\"},\"" : vendor;
        // With its closing quote this vendor reads },", the same three characters that stand
        // between two entries. In the escaped vendors a backslash separates the comma from the
        // quote, so they do not look like that.
        if (c.oddVendors) vendor = decodedVendor = "},";
        if (i > 0) text += ',';
        text += "\"" + key + "\":{";
        // The inner object ends with }," as well, but inside an entry, so a cut made there would
        // split the entry in two.
        if (c.nestedValues) text += R"("extra":{"a":[{"c":{}}],"b":"x"},)";
        text += "\"isApple\":" + std::string(i % 2 ? "true" : "false") + ",\"vendor\":\"" + vendor +
                "\"}";
        // Assigning through the index overwrites the earlier copy, as the decoder should. Root 1
        // ends up with vendor V29001 and not V1, and the map holds 29,000 entries for the 30,000
        // written.
        record.expected["/r/" + std::to_string(root) + decodedKeys[root % 4]] =
            SignInfo{i % 2 == 1, decodedVendor};
    }
    // Closes the signatures, adds the extra members and closes the record. A nonempty after must
    // start with its own comma.
    text += "}" + c.after + "}";
    return record;
}

// Given many signature entries cut into runs at awkward places, we should read the same
// signatures on any number of threads, and the same as a reader of the whole does when the
// guessed cuts fall inside a string or a nested value, or the signatures are not the record's
// last member.
TEST(ScanFileTest, givenManySignatures_weShouldReadTheSameOnAnyNumberOfThreads) {
    const SignatureCase cases[] = {
        {"escapes"},
        {"vendors like the text between entries", true},
        {"nested values", false, true},
        {"a key after them", false, false, R"(,"z":{"a":[1]})"},
    };
    for (const auto& c : cases) {
        const SignatureRecord record = manySignatures(c);
        for (const unsigned threads : {1u, 2u, 8u, 0u}) {
            const auto decoded = decodeScanFile(record.text, threads);
            ASSERT_TRUE(decoded) << c.what << ", " << threads << " threads";
            EXPECT_EQ(decoded->signatures, record.expected)
                << c.what << ", " << threads << " threads";
        }
    }
    // The escapes alone leave the guessed cuts right: the signatures were read in runs.
    const auto read = decodeScanFileWithoutSignatures(manySignatures(cases[0]).text, 8);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->signaturesRead);
    // The comparisons above would also pass if everything had been read by one reader, so this
    // checks that the signatures really were split into more than one run.
    EXPECT_GT(read->signatureRuns.size(), 1u);
}

// Given keys after the signatures, a record not written by us should be judged and read as one
// reader reads it: a later key counts, a later damage rejects the whole.
TEST(ScanFileTest, givenKeysAfterTheSignatures_weShouldReadThemAsOneReaderDoes) {
    const std::string base = encodeScanFile(manyAwkwardHits(), 1);
    const std::string front = base.substr(0, base.size() - 1);  // without the closing brace
    // When a key is repeated the last one counts, and it replaces the earlier value: a later empty
    // list of hits leaves 0, not 20,000. The unknown key holds braces inside a string, so the end
    // of the record cannot be told from the braces alone. For rejected cases date and hits are
    // never looked at.
    const struct {
        const char* what;
        std::string after;
        bool accepted;
        double date;
        std::size_t hits;
    } cases[] = {
        {"nothing", "", true, 1.5, 20'000},
        {"whitespace", " \n\t", true, 1.5, 20'000},
        {"a later date", R"(,"date":7)", true, 7, 20'000},
        {"a later list of hits", R"(,"hits":[])", true, 1.5, 0},
        {"an unknown key", R"(,"x":{"y":"}}"})", true, 1.5, 20'000},
        {"a damaged value", R"(,"x":tru)", false, 0, 0},
        {"a second brace", "}", false, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string text = front + c.after + "}";
        for (const unsigned threads : {1u, 8u}) {
            const auto decoded = decodeScanFile(text, threads);
            ASSERT_EQ(decoded.has_value(), c.accepted) << c.what << ", " << threads << " threads";
            // A rejected text has nothing more to compare; the ASSERT above has already confirmed
            // that the rejection was expected.
            if (!decoded) continue;
            EXPECT_EQ(decoded->date, c.date) << c.what;
            EXPECT_EQ(decoded->hits.size(), c.hits) << c.what;
            EXPECT_EQ(decoded->signatures.size(), 1u) << c.what;
        }
    }
}

// Given values nested up to the reader's limit in a hit and in a signature entry, a record read
// in runs should accept and reject exactly what one reader does.
TEST(ScanFileTest, givenValuesNestedToTheLimit_weShouldJudgeThemAsOneReaderDoes) {
    // A hit or a signature entry is an object inside the record's object and the list of hits or
    // the object of signatures: the arrays in it may nest that much less.
    const int allowed = JsonReader::maxDepth - 3;
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    const std::string base = encodeScanFile(manyAwkwardHits(), 1);
    // The + 1 steps past the opening brace, so the new member goes in front of path. The last hit
    // is used so that, on several threads, it is read by a later run.
    const std::size_t lateHit = base.rfind("{\"path\"") + 1;
    const std::size_t entry = base.find("{\"isApple\"") + 1;
    // Tests both sides of the limit. If a reader that starts in the middle of the list did not
    // count the levels around it, the deeper value would be accepted on 8 threads and rejected on
    // 1.
    for (const int depth : {allowed, allowed + 1}) {
        const std::string inHit = std::string(base).insert(lateHit, "\"x\":" + nested(depth) + ",");
        const std::string inEntry = std::string(base).insert(entry, "\"x\":" + nested(depth) + ",");
        for (const unsigned threads : {1u, 8u}) {
            EXPECT_EQ(decodeScanFile(inHit, threads).has_value(), depth == allowed)
                << "hit, depth " << depth << ", " << threads << " threads";
            EXPECT_EQ(decodeScanFile(inEntry, threads).has_value(), depth == allowed)
                << "signature, depth " << depth << ", " << threads << " threads";
        }
    }
}

}  // namespace
}  // namespace morvane
