/*
 * Reads the arguments once from left to right into an Options value and returns at the first
 * unknown option or bad value. Rules that involve two settings are checked after the pass, so the
 * order of the options on the command line does not matter to them. When several of those rules
 * are broken, the check that comes first decides the message.
 */
#include "cli/Options.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace morvane::cli {

namespace {

// Names must match exactly, case included: "CSV" is refused.
std::optional<OutputFormat> formatNamed(const std::string& name) {
    if (name == "csv") return OutputFormat::csv;
    if (name == "json") return OutputFormat::json;
    if (name == "hits") return OutputFormat::hits;
    return std::nullopt;
}

constexpr unsigned maxThreads = 1024;

// The options of a scan or of the leftover preview, which a Homebrew plan has no use for.
constexpr std::string_view notForBrewPlan[] = {"--format",  "--deep", "--all",      "--cache",
                                               "--threads", "--null", "--leftovers"};

bool isNotForBrewPlan(const std::string& arg) {
    return std::find(std::begin(notForBrewPlan), std::end(notForBrewPlan), arg) !=
           std::end(notForBrewPlan);
}

std::optional<unsigned> threadCount(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not a digit, so the end check refuses "8x".
    // Empty text, a sign and a number too large for unsigned are errors already. 0 is refused as
    // well, although it is the default that means one per core.
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > maxThreads)
        return std::nullopt;
    return value;
}

}  // namespace

std::variant<Options, UsageError> parseOptions(const std::vector<std::string>& args) {
    Options options;
    bool onlyPaths = false;
    std::optional<std::string> scanOption;  // the first option --brew-plan does not go with
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // Values are skipped by the ++i in the branches below, so a value never gets here and
        // cannot be taken for an option. After "--" even "--deep" is a path and is not noted.
        if (!onlyPaths && !scanOption && isNotForBrewPlan(arg)) scanOption = arg;
        // An empty argument and a lone "-" count as paths.
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
            options.paths.push_back(arg);
        } else if (arg == "--") {
            onlyPaths = true;
        } else if (arg == "--deep") {
            options.deep = true;
        } else if (arg == "--all") {
            options.all = true;
        } else if (arg == "--no-signatures") {
            options.signatures = false;
        } else if (arg == "--cache") {
            options.useCache = true;
        } else if (arg == "--null") {
            options.nullTerminated = true;
        } else if (arg == "--leftovers") {
            options.leftovers = true;
        } else if (arg == "--brew-plan") {
            options.brewPlan = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--format") {
            if (!hasValue) return UsageError{"--format needs a value (csv, json or hits)"};
            // Steps onto the value, so args[i] in the message below is the value and not the
            // option.
            const auto format = formatNamed(args[++i]);
            if (!format) return UsageError{"unknown format '" + args[i] + "' (csv, json or hits)"};
            options.format = *format;
        } else if (arg == "--threads") {
            // A missing value and a bad one end in the same message.
            const auto threads = hasValue ? threadCount(args[++i]) : std::nullopt;
            if (!threads) return UsageError{"--threads needs a number from 1 to 1024"};
            options.threads = *threads;
        } else if (arg == "-o") {
            if (!hasValue || args[i + 1].empty()) return UsageError{"-o needs a file name"};
            // The value is taken even when it starts with a dash, which is how "-o -" gets
            // through.
            options.outputFile = args[++i];
        } else {
            return UsageError{"unknown option '" + arg + "'"};
        }
    }
    if (options.brewPlan && scanOption)
        return UsageError{"--brew-plan does not go with " + *scanOption};
    if (options.brewPlan && options.paths.size() > 1)
        return UsageError{"--brew-plan takes at most one PREFIX"};
    // The default format is csv, so --null without any --format is refused too.
    if (options.nullTerminated && options.format != OutputFormat::hits)
        return UsageError{"--null goes with --format hits"};
    if (options.leftovers && options.format == OutputFormat::hits)
        return UsageError{"--leftovers goes with --format csv or json"};
    if (options.leftovers && options.paths.empty()) return UsageError{"--leftovers needs a BUNDLE"};
    return options;
}

}  // namespace morvane::cli
