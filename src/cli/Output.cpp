#include "cli/Output.hpp"

#include "model/JsonWriter.hpp"

namespace morvane::cli {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char deleteCharacter = 0x7f;

// The letter of the escapes that have one; 0 for every other byte.
char escapeLetter(char c) {
    switch (c) {
        case '\\':
            return '\\';
        case '\n':
            return 'n';
        case '\t':
            return 't';
        case '\r':
            return 'r';
        default:
            return 0;
    }
}

// A path on one line that a reader can take apart again: a backslash and every control
// character are written as backslash escapes, every other byte as it is.
void appendEscapedPath(std::string& out, std::string_view path) {
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (const char letter = escapeLetter(c)) {
            out += '\\';
            out += letter;
        } else if (byte < firstPrintable || byte == deleteCharacter) {
            out += "\\x";
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xf];
        } else {
            out += c;
        }
    }
}

// One record per recorded Mach-O file: architectures, a tab, the path. Records end with a line
// feed and escaped paths, or with NUL and raw paths.
std::string hitsText(const Scanner& scanner, bool nullTerminated) {
    std::string text;
    for (const auto& hit : scanner.allHits()) {
        text += hit.archsText();
        text += '\t';
        if (nullTerminated) {
            text += hit.path;
            text += '\0';
        } else {
            appendEscapedPath(text, hit.path);
            text += '\n';
        }
    }
    return text;
}

void appendField(std::string& out, std::string_view key, std::string_view text) {
    appendJsonString(out, key);
    out += ':';
    appendJsonString(out, text);
    out += ',';
}

void appendFlag(std::string& out, std::string_view key, bool flag) {
    appendJsonString(out, key);
    out += flag ? ":true," : ":false,";
}

void appendRow(std::string& out, const BundleGroup& group, const SignInfo* signature) {
    out += '{';
    appendField(out, "root", group.root);
    appendField(out, "name", group.name());
    appendFlag(out, "isBundle", group.isBundle);
    appendField(out, "category", rawValue(group.category));
    appendField(out, "fix", rawValue(group.fix));
    appendFlag(out, "hasArm64", group.hasArm64);
    appendField(out, "cpu", group.cpuSummary());
    appendField(out, "vendor", signature ? signature->vendor : "");
    appendFlag(out, "isApple", signature && signature->isApple);
    out += "\"hits\":[";
    for (std::size_t i = 0; i < group.hits.size(); ++i) {
        if (i > 0) out += ',';
        appendJson(out, group.hits[i]);
    }
    out += "]}";
}

// The rows with their hits, written like the cache so odd path bytes keep the JSON valid.
std::string rowsJson(const Scanner& scanner) {
    std::string out = "[";
    const auto& groups = scanner.groups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) out += ',';
        const auto signature = scanner.signatures().find(groups[i].root);
        appendRow(out, groups[i],
                  signature == scanner.signatures().end() ? nullptr : &signature->second);
    }
    out += "]\n";
    return out;
}

}  // namespace

std::string renderOutput(const Scanner& scanner, const Options& options) {
    switch (options.format) {
        case OutputFormat::csv:
            return scanner.csvText();
        case OutputFormat::hits:
            return hitsText(scanner, options.nullTerminated);
        case OutputFormat::json:
            return rowsJson(scanner);
    }
    return {};
}

}  // namespace morvane::cli
