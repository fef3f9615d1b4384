#include "cli/Output.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "export/CsvText.hpp"
#include "model/JsonWriter.hpp"
#include "scan/ParallelParts.hpp"

namespace morvane::cli {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr unsigned char firstPrintable = 0x20;
constexpr unsigned char deleteCharacter = 0x7f;
// Room for one record's architectures and separators, to size the text once.
constexpr std::size_t typicalArchsLength = 16;
// Text is handed on once about this much has gathered: few writes, and little held at a time.
constexpr std::size_t partBytes = 64 * 1024;
// Blocks of hits written per thread between two hand-overs, so no thread waits long for others.
constexpr std::size_t blocksPerThread = 2;

// Gathers text and hands it on to the writer a part at a time.
class PartBuffer {
  public:
    explicit PartBuffer(const PartWriter& write) : write_(write) {}
    std::string& text() { return text_; }
    // Hands the text on once a part's worth has gathered; false when that write failed.
    [[nodiscard]] bool flushWhenFull() { return text_.size() < partBytes || flush(); }
    [[nodiscard]] bool flush() {
        const bool written = text_.empty() || write_(text_);
        text_.clear();
        return written;
    }

  private:
    const PartWriter& write_;
    std::string text_;
};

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

// The records of every hit in discovery order, the blocks of hits made on `threads` threads a
// round at a time and written in order.
bool writeHits(const Scanner& scanner, bool nullTerminated, unsigned threads,
               const PartWriter& write) {
    const auto& blocks = scanner.allHits().blocks();
    const unsigned pool =
        threads != 0 ? threads : std::max(1U, std::thread::hardware_concurrency());
    const std::size_t round = pool * blocksPerThread;
    std::vector<std::string> texts;
    for (std::size_t first = 0; first < blocks.size(); first += round) {
        texts.assign(std::min(round, blocks.size() - first), {});
        runInParallel(texts.size(), threads, [&](std::size_t i) {
            texts[i] = hitRecords(*blocks[first + i], nullTerminated);
        });
        for (const auto& text : texts)
            if (!write(text)) return false;
    }
    return true;
}

bool writeCsv(const Scanner& scanner, const PartWriter& write) {
    PartBuffer buffer(write);
    buffer.text() += csvHeader;
    for (const auto& group : scanner.groups()) {
        appendCsvRow(buffer.text(), group, scanner.signatures());
        if (!buffer.flushWhenFull()) return false;
    }
    return buffer.flush();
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
bool writeRowsJson(const Scanner& scanner, const PartWriter& write) {
    PartBuffer buffer(write);
    buffer.text() += '[';
    const auto& groups = scanner.groups();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) buffer.text() += ',';
        const auto signature = scanner.signatures().find(groups[i].root);
        appendRow(buffer.text(), groups[i],
                  signature == scanner.signatures().end() ? nullptr : &signature->second);
        if (!buffer.flushWhenFull()) return false;
    }
    buffer.text() += "]\n";
    return buffer.flush();
}

}  // namespace

bool writeScanOutput(const Scanner& scanner, const Options& options, const PartWriter& write) {
    switch (options.format) {
        case OutputFormat::csv:
            return writeCsv(scanner, write);
        case OutputFormat::hits:
            return writeHits(scanner, options.nullTerminated, options.threads, write);
        case OutputFormat::json:
            return writeRowsJson(scanner, write);
    }
    return true;
}

}  // namespace morvane::cli
