#include "cli/Output.hpp"

#include <boost/json.hpp>

namespace morvane::cli {

namespace json = boost::json;

namespace {

// One line per recorded Mach-O file: architectures, a tab, the path.
std::string hitsText(const Scanner& scanner) {
    std::string text;
    for (const auto& hit : scanner.allHits()) {
        text += hit.archsText();
        text += '\t';
        text += hit.path;
        text += '\n';
    }
    return text;
}

std::string rowsJson(const Scanner& scanner) {
    json::array rows;
    for (const auto& group : scanner.groups()) {
        const auto signature = scanner.signatures().find(group.root);
        const bool known = signature != scanner.signatures().end();
        json::array hits;
        for (const auto& hit : group.hits) hits.push_back(toJson(hit));
        rows.push_back(json::object{
            {"root", group.root},
            {"name", group.name()},
            {"isBundle", group.isBundle},
            {"category", rawValue(group.category)},
            {"fix", rawValue(group.fix)},
            {"hasArm64", group.hasArm64},
            {"cpu", group.cpuSummary()},
            {"vendor", known ? signature->second.vendor : std::string()},
            {"isApple", known && signature->second.isApple},
            {"hits", std::move(hits)},
        });
    }
    return json::serialize(rows) + "\n";
}

}  // namespace

std::string renderOutput(const Scanner& scanner, OutputFormat format) {
    switch (format) {
        case OutputFormat::csv:
            return scanner.csvText();
        case OutputFormat::hits:
            return hitsText(scanner);
        case OutputFormat::json:
            return rowsJson(scanner);
    }
    return {};
}

}  // namespace morvane::cli
