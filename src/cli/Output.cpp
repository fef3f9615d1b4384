#include "cli/Output.hpp"

#include <string>
#include <string_view>

#include "export/CsvText.hpp"
#include "model/JsonWriter.hpp"

namespace morvane::cli {

namespace {

// Text is handed on once about this much has gathered: few writes, and little held at a time.
constexpr std::size_t partBytes = 64 * 1024;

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

bool writeRowsOutput(const Scanner& scanner, const Options& options, const PartWriter& write) {
    if (options.format == OutputFormat::json) return writeRowsJson(scanner, write);
    return writeCsv(scanner, write);
}

}  // namespace morvane::cli
