#include "signing/SealedLayout.hpp"

#include <filesystem>
#include <system_error>

#include "signing/BundleExecutable.hpp"

namespace morvane {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view contentsName = "Contents";
constexpr std::string_view versionsName = "Versions";
constexpr std::string_view currentName = "Current";

struct Entry {
    std::string name;
    fs::file_type type;
};

std::optional<std::vector<Entry>> entriesOf(const fs::path& folder, CheckBudget& budget) {
    std::error_code error;
    fs::directory_iterator listing(folder, error);
    std::vector<Entry> entries;
    for (; !error && listing != fs::directory_iterator(); listing.increment(error)) {
        if (!budget.spendEntry()) return std::nullopt;
        const auto type = listing->symlink_status(error).type();
        if (error) return std::nullopt;
        entries.push_back({listing->path().filename().string(), type});
    }
    if (error) return std::nullopt;
    return entries;
}

// A link at a framework's root stands for something of the current version.
bool resolvesIntoCurrent(const fs::path& link) {
    std::error_code error;
    const auto target = fs::read_symlink(link, error).lexically_normal();
    if (error || target.is_absolute()) return false;
    auto part = target.begin();
    return part != target.end() && *part == versionsName && ++part != target.end() &&
           *part == currentName;
}

SealedFolder versionFolder(const fs::path& version) {
    return {version.string(), (version / "Resources" / "Info.plist").string(), version.string()};
}

std::optional<SealedLayout> deepLayout(const fs::path& bundle, CheckBudget& budget) {
    const auto entries = entriesOf(bundle, budget);
    if (!entries || entries->size() != 1 || entries->front().name != contentsName ||
        entries->front().type != fs::file_type::directory)
        return std::nullopt;
    const auto contents = bundle / contentsName;
    return SealedLayout{
        BundleKind::deep,
        {contents.string(), (contents / "Info.plist").string(), (contents / "MacOS").string()},
        {}};
}

std::optional<SealedLayout> frameworkLayout(const fs::path& bundle, CheckBudget& budget) {
    const auto root = entriesOf(bundle, budget);
    if (!root) return std::nullopt;
    for (const auto& entry : *root) {
        const bool versions = entry.name == versionsName && entry.type == fs::file_type::directory;
        const bool link =
            entry.type == fs::file_type::symlink && resolvesIntoCurrent(bundle / entry.name);
        if (!versions && !link) return std::nullopt;
    }
    const auto folder = bundle / versionsName;
    const auto versions = entriesOf(folder, budget);
    std::error_code error;
    const auto current = fs::read_symlink(folder / currentName, error).string();
    if (!versions || error || !isPlainFileName(current)) return std::nullopt;
    SealedLayout layout{BundleKind::framework, {}, {}};
    bool currentFound = false;
    for (const auto& entry : *versions) {
        if (entry.name == currentName && entry.type == fs::file_type::symlink) continue;
        if (entry.type != fs::file_type::directory) return std::nullopt;
        if (entry.name == current) {
            layout.current = versionFolder(folder / entry.name);
            currentFound = true;
        } else {
            layout.otherVersions.push_back(versionFolder(folder / entry.name));
        }
    }
    if (!currentFound) return std::nullopt;
    return layout;
}

}  // namespace

std::optional<SealedLayout> sealedLayout(const std::string& bundle, CheckBudget& budget) {
    const auto layout = bundleLayout(bundle);
    switch (layout.kind) {
        case BundleKind::deep:
            return deepLayout(bundle, budget);
        case BundleKind::framework:
            return frameworkLayout(bundle, budget);
        case BundleKind::shallow:
            break;
    }
    return SealedLayout{BundleKind::shallow, {bundle, layout.infoPlist, bundle}, {}};
}

}  // namespace morvane
