#pragma once

#include <regex.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// One rule of a resource seal: which relative paths it covers and what it says of them.
struct ResourceRule {
    std::string pattern;    // a POSIX extended regular expression over the relative path
    bool omitted = false;   // the paths are not sealed at all
    bool optional = false;  // a sealed path may be missing
    bool nested = false;    // the paths are nested code, sealed by their CodeDirectory hash
    double weight = 1;      // of all rules matching a path, the heaviest decides

    bool operator==(const ResourceRule&) const = default;
};

// The compiled rules of a resource seal.
class ResourceRules {
  public:
    // Compiles every rule; absent when one is refused: longer than maxPatternLength, with a
    // back-reference or counted repetition (whose cost can explode), groups nested deeper than
    // maxGroupNesting (regcomp descends into them by recursion), more than maxPlusOperators "+"
    // (regcomp copies what each repeats), or not a valid expression.
    // More than maxRules rules are refused too: a hostile seal must not make matching slow.
    [[nodiscard]] static std::optional<ResourceRules> compile(std::vector<ResourceRule> rules);

    // The heaviest rule matching `path` (the first listed among equals); null when none does.
    [[nodiscard]] const ResourceRule* match(const std::string& path) const;
    // Every rule, heaviest first (the first listed among equals).
    [[nodiscard]] std::vector<ResourceRule> listed() const;

    static constexpr std::size_t maxPatternLength = 1024;
    static constexpr std::size_t maxRules = 256;
    static constexpr int maxGroupNesting = 16;
    static constexpr std::size_t maxPlusOperators = 2;

  private:
    struct RegexFree {
        void operator()(regex_t* regex) const {
            regfree(regex);
            delete regex;
        }
    };
    struct Compiled {
        ResourceRule rule;
        std::unique_ptr<regex_t, RegexFree> regex;
    };
    explicit ResourceRules(std::vector<Compiled> rules) : rules_(std::move(rules)) {}

    std::vector<Compiled> rules_;  // heaviest first
};

}  // namespace morvane
