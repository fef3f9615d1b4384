// Property lists that would exhaust libplist's stack or memory are refused before it reads them.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/BoundedPlist.hpp"
#include "platform/BundleInfo.hpp"
#include "platform/PlistBounds.hpp"
#include "support/HostilePlist.hpp"
#include "support/InfoPlist.hpp"
#include "support/TempDir.hpp"

namespace morvane {
namespace {

using test::PlistForm;

// Real Info.plists stay far below the bounds; 300,000 levels overflowed libplist's stack.
constexpr std::size_t farPastDepth = 300000;
constexpr std::size_t fewPast = 3;
constexpr std::size_t bombLevels = 40;  // 2^40 values from a few hundred bytes
constexpr std::size_t smallBombLevels = 20;
constexpr std::size_t harmlessSharing = 4;

std::span<const std::byte> bytesOf(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

struct HostileCase {
    const char* name;
    std::string bytes;
    bool readable;  // within the bounds, so the bundle's keys are read
};

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;
    for (const auto form : {PlistForm::xml, PlistForm::binary}) {
        const bool xml = form == PlistForm::xml;
        cases.push_back({xml ? "xml at the bound" : "binary at the bound",
                         test::nestedInfoPlist(form, maxPlistDepth), true});
        cases.push_back({xml ? "xml a few past" : "binary a few past",
                         test::nestedInfoPlist(form, maxPlistDepth + fewPast), false});
        cases.push_back({xml ? "xml far past" : "binary far past",
                         test::nestedInfoPlist(form, farPastDepth), false});
    }
    cases.push_back({"binary cycle", test::cyclicInfoPlist(), false});
    cases.push_back({"binary shared bomb", test::sharedInfoPlist(bombLevels), false});
    // A million values from a few hundred bytes: below maxPlistNodes, but far more than the
    // file could hold without sharing.
    cases.push_back({"binary small shared bomb", test::sharedInfoPlist(smallBombLevels), false});
    cases.push_back({"binary harmless sharing", test::sharedInfoPlist(harmlessSharing), true});
    return cases;
}

// Given each hostile Info.plist, the check should refuse it before libplist reads it, and the
// bundle should read as one without an Info.plist; the lists within the bounds still read.
TEST(PlistBounds, GivenHostileInfoPlistsWeShouldReadTheBundleAsOneWithout) {
    const test::TempDir dir;
    for (const auto& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseBoundedPlist(bytesOf(c.bytes)) != nullptr, c.readable);
        dir.makeDir("Hostile.app/Contents");
        dir.write("Hostile.app/Contents/Info.plist", c.bytes);
        const auto keys = PlistBundleInfo().keys(dir / "Hostile.app");
        ASSERT_EQ(keys.has_value(), c.readable);
        if (c.readable) {
            EXPECT_EQ(keys->bundleIdentifier, test::hostileIdentifier);
        }
    }
}

// A list of many flat values: `count` empty elements in one array.
std::string flatXml(std::uint64_t count) {
    std::string out = "<plist><array>";
    out.reserve(out.size() + count * 7 + 16);
    for (std::uint64_t i = 0; i < count; ++i) out += "<true/>";
    return out + "</array></plist>";
}

TEST(PlistBounds, GivenMoreXmlValuesThanTheNodeBoundWeShouldRefuseTheList) {
    EXPECT_TRUE(xmlPlistWithinBounds(flatXml(maxPlistNodes - 1)));
    EXPECT_FALSE(xmlPlistWithinBounds(flatXml(maxPlistNodes)));
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Markup deeper than the bound hidden where libplist does not read it as elements, or elements
// hidden where a naive reader would not see them.
struct MarkupCase {
    const char* name;
    std::string text;
    bool withinBounds;
};

std::vector<MarkupCase> markupCases() {
    const std::size_t past = maxPlistDepth + fewPast;
    const std::string deep = repeated("<array>", past);
    const std::string plain = "<array><true/></array>";
    return {
        {"arrays in a comment", "<plist><!--" + deep + "-->" + plain + "</plist>", true},
        {"arrays in CDATA", "<plist><string><![CDATA[" + deep + "]]></string></plist>", true},
        {"arrays in a quoted instruction",
         "<?xml version=\"1.0\" x=\"?>" + deep + "\"?><plist>" + plain + "</plist>", true},
        {"arrays in a document type's internal subset",
         "<!DOCTYPE plist [ <!ENTITY a \"" + deep + "\"> ]><plist>" + plain + "</plist>", true},
        {"a quote does not shield a comment's end",
         "<plist><!-- \" -->" + deep + "<!-- \" --></plist>", false},
        {"a quote does not shield a CDATA section's end",
         "<plist><string><![CDATA[\"]]></string>" + deep +
             "<string><![CDATA[\"]]></string></plist>",
         false},
        {"a quoted \"/>\" leaves the tag open",
         "<plist>" + repeated("<array x=\"/>\">", past) + "</plist>", false},
        {"empty tags do not nest", "<plist>" + repeated("<array/>", past) + "</plist>", true},
        {"a comment left open", "<plist><array><!-- <true/></array></plist>", false},
        {"a CDATA section left open", "<plist><string><![CDATA[x</string></plist>", false},
        {"a quote left open", "<plist><array x=\"><true/></array></plist>", false},
        {"an unknown declaration", "<plist><!ELEMENT x><array/></plist>", false},
        {"a NUL byte", std::string("<plist><array/>\0</plist>", 24), false},
        {"a tag left open", "<plist><array", false},
        {"a closing tag with nothing open", "</array><plist/>", false},
    };
}

TEST(PlistBounds, GivenMarkupLibplistPassesOverWeShouldCountOnlyItsElements) {
    for (const auto& c : markupCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xmlPlistWithinBounds(c.text), c.withinBounds);
    }
}

// Given binary lists broken where a reader trusts the file, the check should refuse them.
TEST(PlistBounds, GivenBinaryListsWithBrokenStructureWeShouldRefuseThem) {
    const std::string good = test::nestedInfoPlist(PlistForm::binary, 4);
    ASSERT_TRUE(binaryPlistWithinBounds(bytesOf(good)));
    struct Damage {
        const char* name;
        std::size_t fromEnd;  // the byte counted from the end that is changed
        char value;
    };
    const std::vector<Damage> damages = {
        {"no offset size", 26, 0},
        {"references wider than eight bytes", 25, 9},
        {"root past the objects", 16, 0x7F},
        {"offset table past the end", 8, 0x7F},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        std::string bytes = good;
        bytes[bytes.size() - d.fromEnd] = d.value;
        EXPECT_FALSE(binaryPlistWithinBounds(bytesOf(bytes)));
    }
    EXPECT_FALSE(binaryPlistWithinBounds(bytesOf(good.substr(0, good.size() - 1))));
    EXPECT_FALSE(binaryPlistWithinBounds(bytesOf("bplist00")));
}

// Given a dictionary key with a NUL character, which libplist aborts on when the dictionary is
// iterated (found by fuzzing), the check should refuse the list.
TEST(PlistBounds, GivenADictionaryKeyWithANulWeShouldRefuseTheList) {
    // A key with a non-ASCII character is stored as UTF-16, so a NUL code unit fits in its place.
    const std::string clean = test::binaryInfoPlist({{"Fuz\xC3\xA9", "x"}});
    const auto at = clean.find(std::string("\0F\0u", 4));
    ASSERT_NE(at, std::string::npos) << "the key is not stored as UTF-16";
    std::string withNul = clean;
    withNul[at + 3] = '\0';
    EXPECT_TRUE(binaryPlistWithinBounds(bytesOf(clean)));
    EXPECT_FALSE(binaryPlistWithinBounds(bytesOf(withNul)));
}

}  // namespace
}  // namespace morvane
