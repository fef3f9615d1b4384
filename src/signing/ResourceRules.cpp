#include "signing/ResourceRules.hpp"

#include <algorithm>
#include <cctype>

namespace morvane {

namespace {

// Back-references, counted repetition, deeply nested groups and repeated "+" are what make POSIX
// expressions costly to compile or match: regcomp copies what a "+" repeats, so each further one,
// stacked or nested, can double the compiled expression. The rules of real seals nest a group or
// two, use one "+" at most and none of the rest. A parenthesis or "+" inside a bracket expression
// counts too, which only refuses more.
bool isTameExpression(std::string_view pattern) {
    if (pattern.empty() || pattern.size() > ResourceRules::maxPatternLength) return false;
    if (pattern.find('{') != std::string_view::npos) return false;
    if (pattern.find('\0') != std::string_view::npos) return false;
    int groups = 0;
    std::size_t pluses = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '(' && ++groups > ResourceRules::maxGroupNesting) return false;
        if (pattern[i] == '+' && ++pluses > ResourceRules::maxPlusOperators) return false;
        if (pattern[i] == ')' && groups > 0) --groups;
        if (pattern[i] != '\\' || i + 1 == pattern.size()) continue;
        if (std::isdigit(static_cast<unsigned char>(pattern[i + 1]))) return false;
        ++i;  // an escaped backslash does not escape what follows it
    }
    return true;
}

}  // namespace

std::optional<ResourceRules> ResourceRules::compile(std::vector<ResourceRule> rules) {
    if (rules.size() > maxRules) return std::nullopt;
    std::vector<Compiled> compiled;
    for (auto& rule : rules) {
        if (!isTameExpression(rule.pattern)) return std::nullopt;
        std::unique_ptr<regex_t, RegexFree> regex(new regex_t{});
        if (regcomp(regex.get(), rule.pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
            // regcomp leaves nothing to free when it fails.
            delete regex.release();
            return std::nullopt;
        }
        compiled.push_back({std::move(rule), std::move(regex)});
    }
    std::ranges::stable_sort(compiled, [](const Compiled& a, const Compiled& b) {
        return a.rule.weight > b.rule.weight;
    });
    return ResourceRules(std::move(compiled));
}

const ResourceRule* ResourceRules::match(const std::string& path) const {
    for (const auto& compiled : rules_)
        if (regexec(compiled.regex.get(), path.c_str(), 0, nullptr, 0) == 0) return &compiled.rule;
    return nullptr;
}

std::vector<ResourceRule> ResourceRules::listed() const {
    std::vector<ResourceRule> rules;
    for (const auto& compiled : rules_) rules.push_back(compiled.rule);
    return rules;
}

}  // namespace morvane
