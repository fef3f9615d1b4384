#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morvane::cli {

enum class OutputFormat { csv, json, hits };

struct Options {
    bool deep = false;
    bool all = false;
    bool useCache = false;
    bool signatures = true;
    unsigned threads = 0;  // 0: one per core
    OutputFormat format = OutputFormat::csv;
    bool nullTerminated = false;  // hits records end with NUL, paths raw
    bool quiet = false;           // no progress and no summary
    bool leftovers = false;       // list the leftovers of the bundles in `paths`, scan nothing
    bool brewPlan = false;  // print the Brewfile of the Homebrew prefix in `paths`, scan nothing
    std::optional<std::string> outputFile;
    std::vector<std::string> paths;
    bool help = false;
    bool version = false;
};

struct UsageError {
    std::string message;
};

// The options of a command line (without the program name), or what is wrong with it.
[[nodiscard]] std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);

}  // namespace morvane::cli
