#include "cli/Output.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "model/JsonWriter.hpp"
#include "scan/ParallelParts.hpp"

namespace morvane::cli {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char deleteCharacter = 0x7f;
// Room for one record's architectures and separators, to size the text once.
constexpr std::size_t typicalArchsLength = 16;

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
    std::size_t plainFrom = 0;  // bytes from here on are appended as a run
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        const auto byte = static_cast<unsigned char>(c);
        const char letter = escapeLetter(c);
        if (!letter && byte >= firstPrintable && byte != deleteCharacter) continue;
        out.append(path, plainFrom, i - plainFrom);
        plainFrom = i + 1;
        out += '\\';
        if (letter) {
            out += letter;
        } else {
            out += 'x';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xf];
        }
    }
    out.append(path, plainFrom);
}

// One record per hit of the block: architectures, a tab, the path. Records end with a line feed
// and escaped paths, or with NUL and raw paths.
std::string hitRecords(const HitBlock& hits, bool nullTerminated) {
    std::string text;
    std::size_t length = 0;
    for (const auto& hit : hits) length += hit.path.size() + typicalArchsLength;
    text.reserve(length);
    std::vector<std::string_view> archs;
    for (const auto& hit : hits) {
        archs.assign(hit.archs.begin(), hit.archs.end());
        std::sort(archs.begin(), archs.end());
        for (std::size_t i = 0; i < archs.size(); ++i) {
            if (i > 0) text += ", ";
            text += archs[i];
        }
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

// The records of every hit in discovery order, the blocks of hits written on `threads` threads.
std::string hitsText(const Scanner& scanner, bool nullTerminated, unsigned threads) {
    const auto& blocks = scanner.allHits().blocks();
    std::vector<std::string> texts(blocks.size());
    runInParallel(blocks.size(), threads, [&](std::size_t block) {
        texts[block] = hitRecords(*blocks[block], nullTerminated);
    });
    std::size_t length = 0;
    for (const auto& part : texts) length += part.size();
    std::string text;
    text.reserve(length);
    for (const auto& part : texts) text += part;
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
            return hitsText(scanner, options.nullTerminated, options.threads);
        case OutputFormat::json:
            return rowsJson(scanner);
    }
    return {};
}

}  // namespace morvane::cli
