// The plain XML reader of CodeResources against the general one through libplist: on the same
// input, whatever the plain reader reads must be the seal libplist's reading gives, and anything
// outside its plain forms is left to the general reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlistBounds.hpp"
#include "signing/PlainXmlSeal.hpp"
#include "signing/ResourceSeal.hpp"

namespace morvane {
namespace {

ByteView bytesOf(const std::string& text) { return std::as_bytes(std::span(text)); }

// A seal as signing tools write it: the older files and rules, the newer files2 and rules2 with
// every kind of entry, an unrelated key.
const std::string header =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
const std::string sha1 = "<data>\n\tAAECAwQFBgcICQoLDA0ODxAREhM=\n\t</data>\n";
const std::string sha256 = "<data>\n\tAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n\t</data>\n";
const std::string legacyFiles =
    "\t<key>files</key>\n\t<dict>\n"
    "\t\t<key>Resources/image.png</key>\n\t\t" +
    sha1 +
    "\t\t<key>Resources/fr.lproj/Missing.strings</key>\n\t\t<dict>\n"
    "\t\t\t<key>hash</key>\n\t\t\t" +
    sha1 + "\t\t\t<key>optional</key>\n\t\t\t<true/>\n\t\t</dict>\n\t</dict>\n";
const std::string newerFiles =
    "\t<key>files2</key>\n\t<dict>\n"
    "\t\t<key>Frameworks/Kit.framework</key>\n\t\t<dict>\n"
    "\t\t\t<key>cdhash</key>\n\t\t\t" +
    sha1 +
    "\t\t\t<key>requirement</key>\n\t\t\t<string>anchor apple</string>\n\t\t</dict>\n"
    "\t\t<key>Resources/Current</key>\n\t\t<dict>\n"
    "\t\t\t<key>symlink</key>\n\t\t\t<string>image.png</string>\n\t\t</dict>\n"
    "\t\t<key>Resources/fr.lproj/Missing.strings</key>\n\t\t<dict>\n"
    "\t\t\t<key>hash</key>\n\t\t\t" +
    sha1 + "\t\t\t<key>hash2</key>\n\t\t\t" + sha256 +
    "\t\t\t<key>optional</key>\n\t\t\t<true/>\n\t\t</dict>\n"
    "\t\t<key>Resources/image.png</key>\n\t\t<dict>\n"
    "\t\t\t<key>hash2</key>\n\t\t\t" +
    sha256 + "\t\t</dict>\n\t</dict>\n";
const std::string legacyRules =
    "\t<key>rules</key>\n\t<dict>\n"
    "\t\t<key>^Resources/</key>\n\t\t<true/>\n"
    "\t\t<key>^Resources/.*\\.lproj/</key>\n\t\t<dict>\n"
    "\t\t\t<key>optional</key>\n\t\t\t<true/>\n"
    "\t\t\t<key>weight</key>\n\t\t\t<real>1000</real>\n\t\t</dict>\n"
    "\t\t<key>^Resources/Logs/</key>\n\t\t<false/>\n\t</dict>\n";
const std::string newerRules =
    "\t<key>rules2</key>\n\t<dict>\n"
    "\t\t<key>.*\\.dSYM($|/)</key>\n\t\t<dict>\n"
    "\t\t\t<key>weight</key>\n\t\t\t<integer>11</integer>\n\t\t</dict>\n"
    "\t\t<key>^(.*/)?\\.DS_Store$</key>\n\t\t<dict>\n"
    "\t\t\t<key>omit</key>\n\t\t\t<true/>\n"
    "\t\t\t<key>weight</key>\n\t\t\t<real>2000.5</real>\n\t\t</dict>\n"
    "\t\t<key>^(Frameworks|MacOS)/</key>\n\t\t<dict>\n"
    "\t\t\t<key>nested</key>\n\t\t\t<true/>\n"
    "\t\t\t<key>weight</key>\n\t\t\t<real>10</real>\n\t\t</dict>\n"
    "\t\t<key>^.*</key>\n\t\t<true/>\n\t</dict>\n";
const std::string unrelated =
    "\t<key>generator</key>\n\t<dict>\n\t\t<key>tools</key>\n\t\t<array>\n"
    "\t\t\t<string>a &amp; b</string>\n\t\t\t<integer>0</integer>\n\t\t\t<array/>\n"
    "\t\t\t<dict/>\n\t\t</array>\n\t</dict>\n";

std::string sealWith(const std::string& body) {
    return header + "<dict>\n" + body + "</dict>\n</plist>\n";
}

const std::string realSeal = sealWith(legacyFiles + newerFiles + legacyRules + newerRules);

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The plain reader's seal, if any, must be the general reader's.
void expectSameSealWhereRead(const std::string& text, const std::string& what) {
    const auto plain = readPlainXmlSeal(text);
    if (!plain) return;
    const auto general = parseResourceSealByLibplist(bytesOf(text));
    ASSERT_TRUE(general) << what << ": read plainly, refused by libplist\n" << text;
    EXPECT_EQ(plain->resources, general->resources) << what << "\n" << text;
    EXPECT_EQ(plain->rules.listed(), general->rules.listed()) << what << "\n" << text;
}

TEST(PlainXmlSeal, GivenSealsAsToolsWriteThemThePlainReaderShouldReadWhatLibplistReads) {
    const struct {
        const char* given;
        std::string text;
    } cases[] = {
        {"a seal with both generations, links, nested code and optional files", realSeal},
        {"the older seal alone", sealWith(legacyFiles + legacyRules)},
        {"an unrelated key holding arrays, strings and empty containers",
         sealWith(unrelated + newerFiles + newerRules)},
        {"the five named entities in a path",
         replaced(realSeal, "<key>Resources/image.png</key>\n\t\t<dict>",
                  "<key>Resources/a&amp;b&lt;c&gt;d&quot;e&apos;f</key>\n\t\t<dict>")},
        {"a path in UTF-8", replaced(realSeal, "image.png</key>\n\t\t<dict>",
                                     "\xc3\xa9t\xc3\xa9.png</key>\n\t\t<dict>")},
        {"no declaration nor document type, lines ended by CR LF",
         replaced(replaced(realSeal, header, "<plist version=\"1.0\">\r\n"), "\n\t\t<key>^.*",
                  "\r\n\t\t<key>^.*")},
        {"a hash in runs of four digits", replaced(realSeal, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX",
                                                   "AAEC AwQF\nBgcI\tCQoLDA0O\r\nDxAREhMUFRYX")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_TRUE(readPlainXmlSeal(c.text).has_value());
        expectSameSealWhereRead(c.text, c.given);
    }
}

TEST(PlainXmlSeal, GivenAnythingOutsideThePlainFormsItShouldLeaveItToTheGeneralReader) {
    std::string deep = "\t<key>deep</key>\n";
    for (std::size_t i = 0; i < maxPlistDepth; ++i) deep += "<array>";
    for (std::size_t i = 0; i < maxPlistDepth; ++i) deep += "</array>";
    const struct {
        const char* given;
        std::string text;
    } cases[] = {
        {"a comment", replaced(realSeal, "<dict>\n", "<dict><!-- x -->\n")},
        {"a CDATA section", replaced(realSeal, "image.png</key>", "<![CDATA[image.png]]></key>")},
        {"a numeric character reference",
         replaced(realSeal, "image.png</key>", "&#105;.png</key>")},
        {"an entity that only starts with a named one",
         replaced(realSeal, "image.png</key>", "&ampx;.png</key>")},
        {"a lone ampersand", replaced(realSeal, "image.png</key>", "a&b.png</key>")},
        {"a path twice", sealWith(replaced(newerFiles, "\t\t<key>Resources/image.png</key>",
                                           "\t\t<key>Resources/image.png</key>\n\t\t" + sha1 +
                                               "\t\t<key>Resources/image.png</key>") +
                                  newerRules)},
        {"files2 twice", sealWith(newerFiles + newerFiles + newerRules)},
        {"a rule twice", replaced(realSeal, "\t\t<key>^.*</key>\n\t\t<true/>\n",
                                  "\t\t<key>^.*</key>\n\t\t<true/>\n\t\t<key>^.*</key>\n"
                                  "\t\t<false/>\n")},
        {"a weight written in octal",
         replaced(realSeal, "<integer>11</integer>", "<integer>011</integer>")},
        {"a weight with an exponent", replaced(realSeal, "<real>10</real>", "<real>1e1</real>")},
        {"an empty rule dictionary",
         replaced(realSeal, "<key>^.*</key>\n\t\t<true/>", "<key>^.*</key>\n\t\t<dict/>")},
        {"a date",
         sealWith("<key>d</key><date>2024-01-01T00:00:00Z</date>" + newerFiles + newerRules)},
        {"an empty key", replaced(realSeal, "<key>files</key>", "<key></key>")},
        {"a key without its value",
         replaced(realSeal, "\t<key>rules2</key>", "\t<key>lost</key>\n\t<key>rules2</key>")},
        {"an attribute on a dictionary", replaced(realSeal, "<plist version=\"1.0\">\n<dict>",
                                                  "<plist version=\"1.0\">\n<dict a=\"b\">")},
        {"a closing tag of another element",
         replaced(sealWith(unrelated + newerFiles + newerRules), "</array>", "</dict>")},
        {"text after the wrapper", realSeal + "x"},
        {"an internal subset in the document type",
         replaced(realSeal, "PropertyList-1.0.dtd\">", "PropertyList-1.0.dtd\" [ ]>")},
        {"padding inside a run", replaced(realSeal, "AAECAwQF", "AA==AwQF")},
        {"a run not a multiple of four long", replaced(realSeal, "AAECAwQF", "AAE CAwQF")},
        {"a NUL byte", replaced(realSeal, "image.png</key>", std::string("ima\0ge</key>", 12))},
        {"a hash of the wrong length", replaced(realSeal, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYX", "")},
        {"values nested past the bounds", sealWith(deep + newerFiles + newerRules)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_FALSE(readPlainXmlSeal(c.text).has_value()) << c.text;
    }
}

// Single-byte edits of a real seal, each judged by both readers: the plain one may leave any to
// the general one, but must never read one differently.
TEST(PlainXmlSeal, GivenEditsOfARealSealThePlainReaderShouldNeverDisagreeWithLibplist) {
    const std::string source = sealWith(unrelated + legacyFiles + newerFiles + newerRules);
    const std::string inserts = "<>/&;=\" \n!#0A";
    for (std::size_t at = 0; at < source.size(); ++at) {
        auto removed = source;
        removed.erase(at, 1);
        expectSameSealWhereRead(removed, "byte " + std::to_string(at) + " removed");
        for (const char c : inserts) {
            auto inserted = source;
            inserted.insert(at, 1, c);
            expectSameSealWhereRead(inserted, "inserted at " + std::to_string(at));
            auto changed = source;
            changed[at] = c;
            expectSameSealWhereRead(changed, "changed at " + std::to_string(at));
        }
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace morvane
