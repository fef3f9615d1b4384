#include "homebrew/BrewPlan.hpp"

#include <algorithm>
#include <set>

namespace morvane {

namespace {

constexpr std::string_view headArg = "HEAD";
constexpr std::string_view optionDashes = "--";

// What the plan gathers while it walks the formulae and casks.
struct Gathered {
    std::set<TapName> taps;
    std::set<TapName> retired;
    std::vector<PlanLine> formulae;
    std::vector<PlanLine> casks;
};

CommentLine comment(std::string text) { return CommentLine{std::move(text)}; }

std::string kegLabel(const InstalledFormula& formula) {
    return formula.version.empty() ? formula.name : formula.name + " " + formula.version;
}

std::string_view lastComponent(std::string_view fullName) {
    const auto slash = fullName.rfind('/');
    return slash == std::string_view::npos ? fullName : fullName.substr(slash + 1);
}

// The formulae some keg's runtime_dependencies names, by their short names, sorted; views of the
// receipts' own names.
std::vector<std::string_view> namedAsDependencies(const BrewPrefixFiles& old) {
    std::vector<std::string_view> named;
    for (const auto& formula : old.formulae)
        if (const auto* receipt = std::get_if<BrewReceipt>(&formula.receipt))
            for (const auto& dependency : receipt->runtimeDependencies)
                if (lastComponent(dependency) != formula.name)
                    named.push_back(lastComponent(dependency));
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    return named;
}

// Older receipts lack the on-request keys: a keg no other keg depends on was asked for.
bool installedOnRequest(const InstalledFormula& formula, const BrewReceipt& receipt,
                        const std::vector<std::string_view>& dependencies) {
    if (receipt.installedOnRequest) return *receipt.installedOnRequest;
    if (receipt.installedAsDependency) return !*receipt.installedAsDependency;
    return !std::binary_search(dependencies.begin(), dependencies.end(), formula.name);
}

// The tap an item is planned from (absent: the native Homebrew has it built in, also for what a
// retired official tap held), or why it cannot be planned.
std::variant<std::optional<TapName>, std::string> plannedTap(
    const std::optional<std::string>& recorded, const BrewPrefixFiles& old, Gathered& gathered) {
    const auto tap = tapNamed(*recorded);
    if (!tap) return "names the tap \"" + *recorded + "\", which is no tap name";
    if (isBuiltInTap(*tap)) return std::nullopt;
    if (isRetiredTap(*tap)) {
        gathered.retired.insert(*tap);
        return std::nullopt;
    }
    const bool present =
        std::any_of(old.taps.begin(), old.taps.end(),
                    [&](const InstalledTap& installed) { return installed.name == *tap; });
    if (!present) return "comes from the tap " + tap->full() + ", which is gone from " + old.prefix;
    gathered.taps.insert(*tap);
    return tap;
}

std::vector<std::string> brewArgs(const BrewReceipt& receipt) {
    std::vector<std::string> args;
    for (const auto& option : receipt.usedOptions) {
        std::string arg =
            option.starts_with(optionDashes) ? option.substr(optionDashes.size()) : option;
        if (arg != headArg) args.push_back(std::move(arg));
    }
    if (receipt.head) args.emplace_back(headArg);
    return args;
}

void planFormula(const InstalledFormula& formula, const BrewPrefixFiles& old,
                 const InstalledNames& native, const std::string& nativePrefix,
                 const std::vector<std::string_view>& dependencies, Gathered& gathered) {
    auto& lines = gathered.formulae;
    const auto* receipt = std::get_if<BrewReceipt>(&formula.receipt);
    if (!receipt) {
        lines.push_back(comment("Not planned: " + kegLabel(formula) +
                                ", whose INSTALL_RECEIPT.json " +
                                std::get<ReceiptFault>(formula.receipt).reason));
        return;
    }
    if (!installedOnRequest(formula, *receipt, dependencies)) return;
    if (native.formulae.contains(formula.name)) {
        lines.push_back(
            comment("Already installed natively: " + formula.name + " (in " + nativePrefix + ")"));
        return;
    }
    if (!receipt->tap) {
        lines.push_back(comment("Not planned: " + kegLabel(formula) +
                                " was installed from a formula file, not from a tap"));
        return;
    }
    auto tap = plannedTap(receipt->tap, old, gathered);
    if (const auto* problem = std::get_if<std::string>(&tap)) {
        lines.push_back(comment("Not planned: " + kegLabel(formula) + ", which " + *problem));
        return;
    }
    BrewLine line{std::get<std::optional<TapName>>(tap), formula.name, brewArgs(*receipt)};
    if (formula.pinnedVersion)
        lines.push_back(comment(formula.name + " is pinned at " + *formula.pinnedVersion +
                                "; pin it again once installed: brew pin " + formula.name));
    const bool hasOptions = line.args.size() > (receipt->head ? 1U : 0U);
    if (hasOptions && !line.tap)
        lines.push_back(comment(formula.name +
                                " was built with options; homebrew/core formulae take none today, "
                                "so brew passes over them"));
    lines.push_back(std::move(line));
}

void planCask(const InstalledCask& cask, const BrewPrefixFiles& old, const InstalledNames& native,
              const std::string& nativePrefix, Gathered& gathered) {
    auto& lines = gathered.casks;
    if (const auto* fault = std::get_if<ReceiptFault>(&cask.tap)) {
        lines.push_back(comment("Not planned: cask " + cask.token +
                                ", whose .metadata/INSTALL_RECEIPT.json " + fault->reason));
        return;
    }
    if (native.casks.contains(cask.token)) {
        lines.push_back(comment("Already installed natively: cask " + cask.token + " (in " +
                                nativePrefix + ")"));
        return;
    }
    const auto& recorded = std::get<std::optional<std::string>>(cask.tap);
    std::variant<std::optional<TapName>, std::string> tap = std::optional<TapName>{};
    if (recorded) tap = plannedTap(recorded, old, gathered);
    if (const auto* problem = std::get_if<std::string>(&tap)) {
        lines.push_back(comment("Not planned: cask " + cask.token + ", which " + *problem));
        return;
    }
    lines.push_back(CaskLine{std::get<std::optional<TapName>>(tap), cask.token});
}

std::optional<std::string> customRemote(const BrewPrefixFiles& old, const TapName& tap) {
    for (const auto& installed : old.taps)
        if (installed.name == tap && installed.remote && !isDefaultRemote(tap, *installed.remote))
            return installed.remote;
    return std::nullopt;
}

}  // namespace

std::vector<PlanLine> brewPlan(const BrewPrefixFiles& old, const InstalledNames& native,
                               const std::string& nativePrefix) {
    if (!old.hasCellar) return {comment("No Cellar in " + old.prefix + ": nothing to plan")};
    Gathered gathered;
    gathered.formulae.reserve(old.formulae.size());
    const auto dependencies = namedAsDependencies(old);
    for (const auto& formula : old.formulae)
        planFormula(formula, old, native, nativePrefix, dependencies, gathered);
    for (const auto& cask : old.casks) planCask(cask, old, native, nativePrefix, gathered);

    std::vector<PlanLine> plan;
    plan.reserve(gathered.taps.size() + gathered.retired.size() + gathered.formulae.size() +
                 gathered.casks.size() + 1);
    for (const auto& tap : gathered.taps) plan.push_back(TapLine{tap, customRemote(old, tap)});
    for (const auto& tap : gathered.retired)
        plan.push_back(comment(tap.full() +
                               " is a retired official tap: not tapped, as what it held is in "
                               "homebrew/core and homebrew/cask now"));
    std::move(gathered.formulae.begin(), gathered.formulae.end(), std::back_inserter(plan));
    std::move(gathered.casks.begin(), gathered.casks.end(), std::back_inserter(plan));
    if (plan.empty())
        plan.push_back(comment("Nothing to plan: no formula installed on request and no cask in " +
                               old.prefix));
    return plan;
}

}  // namespace morvane
