/*
 * Measures and shortens UTF-8 text by the terminal columns it takes instead of by its bytes. One
 * walk over the characters serves everything: printable() uses it to replace what cannot be shown,
 * and the other functions turn it into glyphs with a width each. Cuts fall between glyphs, so the
 * bytes of a character stay together. Cutting replaces no control characters, so text from outside
 * has to pass through printable() first.
 */
#include "cli/TerminalText.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace morvane::cli {

namespace {

constexpr std::string_view ellipsis = "\u2026";
constexpr std::size_t ellipsisWidth = 1;
constexpr UChar32 firstPrintable = 0x20;
constexpr UChar32 deleteCharacter = 0x7f;
constexpr UChar32 lastC1Control = 0x9f;
// Hangul vowels and final consonants join the syllable before them.
constexpr UChar32 firstJoiningJamo = 0x1160;
constexpr UChar32 lastJoiningJamo = 0x11ff;

// One character of a printable text with its bytes and its width.
struct Glyph {
    std::string_view bytes;
    std::size_t width;
};

// Marks and format characters add no column of their own, and wide or fullwidth East Asian
// characters take two.
std::size_t widthOf(UChar32 c) {
    const auto type = static_cast<UCharCategory>(u_charType(c));
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR) return 0;
    if (c >= firstJoiningJamo && c <= lastJoiningJamo) return 0;
    const auto eastAsian = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return eastAsian == U_EA_WIDE || eastAsian == U_EA_FULLWIDTH ? 2 : 1;
}

bool isControl(UChar32 c) {
    return c < firstPrintable || (c >= deleteCharacter && c <= lastC1Control);
}

// Walks the text one character at a time; a byte that starts no valid character is one glyph
// that printable() would have turned into "?".
template <typename Visit>
void forEachCharacter(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c = 0;
        // Moves `at` past the character and sets c to a negative value for an ill-formed sequence,
        // which is what both callers test for.
        U8_NEXT(bytes, at, length, c);
        visit(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)),
              c);
    }
}

std::vector<Glyph> glyphsOf(std::string_view text) {
    std::vector<Glyph> glyphs;
    forEachCharacter(text, [&](std::string_view bytes, UChar32 c) {
        // Counts one column for the "?" that printable() puts in its place, so c is not looked up
        // when it is negative.
        glyphs.push_back({bytes, c < 0 || isControl(c) ? 1 : widthOf(c)});
    });
    return glyphs;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCharacter(text, [&](std::string_view bytes, UChar32 c) {
        if (c < 0 || isControl(c)) {
            out += '?';
        } else {
            out += bytes;
        }
    });
    return out;
}

std::size_t displayWidth(std::string_view text) {
    std::size_t width = 0;
    for (const auto& glyph : glyphsOf(text)) width += glyph.width;
    return width;
}

std::string cutToWidth(std::string_view text, std::size_t columns) {
    std::string out;
    std::size_t width = 0;
    for (const auto& glyph : glyphsOf(text)) {
        // A combining mark after the last fitting character still gets in, since it adds no width.
        // A wide character with only one column left ends the text one column short.
        if (width + glyph.width > columns) break;
        width += glyph.width;
        out += glyph.bytes;
    }
    return out;
}

std::string shortenedInTheMiddle(std::string_view text, std::size_t columns) {
    const auto glyphs = glyphsOf(text);
    std::size_t total = 0;
    for (const auto& glyph : glyphs) total += glyph.width;
    if (total <= columns) return std::string(text);
    if (columns < ellipsisWidth) return {};
    // The end gets the smaller half: a path's last component matters, its start orients.
    const std::size_t room = columns - ellipsisWidth;
    // For "/usr/local/bin/tool" in 10 columns the room is 9 and the tail gets 4, which leaves 5
    // for the head: "/usr/", the ellipsis, "tool".
    const std::size_t tailRoom = room / 2;
    std::size_t tailWidth = 0;
    std::size_t tailStart = glyphs.size();
    while (tailStart > 0 && tailWidth + glyphs[tailStart - 1].width <= tailRoom)
        tailWidth += glyphs[--tailStart].width;
    std::string head;
    std::size_t headWidth = 0;
    for (std::size_t i = 0; i < tailStart; ++i) {
        // Subtracts the width the tail really used, not tailRoom, so a column left over because a
        // wide character did not fit there goes to the head.
        if (headWidth + glyphs[i].width > room - tailWidth) break;
        headWidth += glyphs[i].width;
        head += glyphs[i].bytes;
    }
    std::string out = head + std::string(ellipsis);
    for (std::size_t i = tailStart; i < glyphs.size(); ++i) out += glyphs[i].bytes;
    return out;
}

}  // namespace morvane::cli
