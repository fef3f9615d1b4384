/*
 * Finds the origin's url in the text of a git config, going line by line and remembering only
 * whether the current section is the origin's. Each matching key overwrites the answer, so the
 * last one stands.
 */
#include "homebrew/GitOrigin.hpp"

namespace morvane {

namespace {

// Kept as one text and split at its space by isOriginHeader, as its two halves are compared by
// different rules.
constexpr std::string_view originSection = "remote \"origin\"";
constexpr std::string_view urlKey = "url";

// Dropping "\r" lets files with CRLF line ends read the same. A blank text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// `[remote "origin"]`: the section's name is compared without case, the remote's name with it.
bool isOriginHeader(std::string_view header) {
    const auto space = header.find(' ');
    if (space == std::string_view::npos) return false;
    // `REMOTE  "origin"` matches, the extra space being trimmed, but `remote "Origin"` does not.
    return equalIgnoringCase(header.substr(0, space), originSection.substr(0, space)) &&
           trimmed(header.substr(space)) == originSection.substr(space + 1);
}

// A value without its quotes and without a comment that follows it.
std::string valueOf(std::string_view raw) {
    std::string value;
    bool quoted = false;
    for (const char c : trimmed(raw)) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == '#' || c == ';')) {
            break;
        } else {
            value += c;
        }
    }
    // Trimmed again because cutting a comment leaves the space before it: `a/b ; note` has become
    // `a/b ` here.
    return std::string(trimmed(value));
}

}  // namespace

std::optional<std::string> originUrl(std::string_view config) {
    std::optional<std::string> url;
    bool inOrigin = false;
    while (!config.empty()) {
        const auto end = config.find('\n');
        const std::string_view line = trimmed(config.substr(0, end));
        // Moves past the line feed, or to the end on a last line without one, which also ends the
        // loop.
        config.remove_prefix(end == std::string_view::npos ? config.size() : end + 1);
        if (line.starts_with('[')) {
            const auto close = line.find(']');
            // Set anew at each header, so the next section, or a header without "]", ends the
            // origin's.
            inOrigin = close != std::string_view::npos && isOriginHeader(line.substr(1, close - 1));
            continue;
        }
        const auto equals = line.find('=');
        if (!inOrigin || equals == std::string_view::npos) continue;
        // The first "=" splits the line, so `url = a?b=c` keeps `a?b=c`. A bare `url =` gives an
        // empty string, not an absent one.
        if (equalIgnoringCase(trimmed(line.substr(0, equals)), urlKey))
            url = valueOf(line.substr(equals + 1));
    }
    return url;
}

}  // namespace morvane
