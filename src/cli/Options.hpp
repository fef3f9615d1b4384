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
    std::optional<std::string> outputFile;
    std::vector<std::string> paths;
    bool help = false;
};

struct UsageError {
    std::string message;
};

inline constexpr const char* usageText =
    "usage: morvane-scan [--deep] [--all] [--no-signatures] [--cache] [--threads N] [--format "
    "csv|json|hits] [-o FILE] [PATH...]";

// The options of a command line (without the program name), or what is wrong with it.
[[nodiscard]] std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args);

}  // namespace morvane::cli
