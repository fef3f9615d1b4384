#include "view/RowCells.hpp"

#include "export/CsvText.hpp"
#include "model/Classification.hpp"
#include "removal/Deletability.hpp"

namespace morvane {

namespace {

constexpr const char* missingValue = "—";
constexpr const char* vendorPending = "…";
constexpr const char* protectedText = "SIP";
constexpr const char* updatedCount = "arm64 ✓";

constexpr const char* powerPcTooltip =
    "Contains PowerPC code. Dead since around 2011, it will not run at all on this Mac.";
constexpr const char* cpuTooltip =
    "CPU types of the legacy binaries inside this bundle. Right-click → Inspect Binaries for the "
    "full breakdown.";
constexpr const char* componentsTooltip =
    "How many binaries inside are built only for old CPUs (Intel or PowerPC) and won't run "
    "natively. If the app is Universal these are dormant — see Fix = Keep. Click the ⓘ to inspect "
    "them.";
constexpr const char* keepTooltip =
    "This bundle also has an arm64 build, so it runs on Apple Silicon. The Intel part is dormant, "
    "often copy protection such as PACE or iLok. Deleting it gains nothing and can break the "
    "plugin.";
constexpr const char* reinstallTooltip = "Reinstall the arm64 build via Homebrew";
constexpr const char* updatedTooltip = "Updated to arm64 this session";

std::string createdText(double created) {
    if (!(created > 0)) return missingValue;
    std::string date = isoDateUtc(created);
    return date.empty() ? missingValue : date;
}

ReinstallControl reinstallControl(const BundleGroup& group, bool updated) {
    if (group.fix != Fix::homebrew || !formulaName(group.root)) return ReinstallControl::none;
    return updated ? ReinstallControl::done : ReinstallControl::button;
}

}  // namespace

RowCells rowCells(const BundleGroup& group, const SignatureMap& signatures,
                  const std::set<std::string>& updatedIDs,
                  const std::optional<std::string>& copiedPath) {
    const auto signature = signatures.find(group.root);
    const bool apple = signature != signatures.end() && signature->second.isApple;
    const bool updated = updatedIDs.contains(group.root);
    const CellStyle main = apple ? CellStyle::tertiary : CellStyle::primary;
    const CellStyle dimmed = apple ? CellStyle::tertiary : CellStyle::secondary;
    const std::string cpu = group.cpuSummary();

    RowCells cells;
    cells.category = {std::string(group.categoryLabel()), main, {}};
    cells.cpu = group.hasPowerPC()
                    ? CellText{cpu.empty() ? missingValue : cpu, CellStyle::purple, powerPcTooltip}
                    : CellText{cpu.empty() ? missingValue : cpu, CellStyle::secondary, cpuTooltip};
    cells.count = updated ? CellText{updatedCount, CellStyle::green, {}}
                          : CellText{std::to_string(group.legacyCount()),
                                     apple ? CellStyle::tertiary : CellStyle::red,
                                     {}};
    cells.componentsTooltip = componentsTooltip;
    cells.created = {createdText(group.created()), dimmed, {}};
    cells.vendor = {
        signature == signatures.end() ? vendorPending : signature->second.vendor, dimmed, {}};
    cells.fixBadge = {std::string(rawValue(group.fix)), CellStyle::fixColor,
                      group.fix == Fix::keep ? keepTooltip : ""};
    cells.reinstall = reinstallControl(group, updated);
    if (cells.reinstall == ReinstallControl::button) cells.reinstallTooltip = reinstallTooltip;
    if (cells.reinstall == ReinstallControl::done) cells.reinstallTooltip = updatedTooltip;
    cells.protectedMarker = {
        isProtectedPath(group.root) ? protectedText : missingValue, CellStyle::secondary, {}};
    cells.item = {group.name(), main, {}};
    cells.path = {group.root, CellStyle::secondary, group.root};
    cells.copied = copiedPath == group.root;
    return cells;
}

}  // namespace morvane
