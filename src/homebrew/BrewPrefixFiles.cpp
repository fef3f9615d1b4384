#include "homebrew/BrewPrefixFiles.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "homebrew/GitOrigin.hpp"
#include "homebrew/LexicalPath.hpp"
#include "homebrew/OpenFolder.hpp"

namespace morvane {

namespace {

using Entries = OpenFolder::Entries;

constexpr std::string_view receiptName = "/INSTALL_RECEIPT.json";
constexpr std::string_view caskReceipt = "/.metadata/INSTALL_RECEIPT.json";
constexpr std::string_view pinnedFolder = "/var/homebrew/pinned";
// Where an Intel prefix keeps its Homebrew repository, and with it the taps; a prefix that is its
// own repository (the native one) keeps them in Library/Taps.
constexpr std::string_view tapFolders[] = {"/Homebrew/Library/Taps", "/Library/Taps"};
constexpr std::string_view tapRepoPrefix = "homebrew-";

std::string errorText(int error) { return std::strerror(error); }

bool isMissing(const ReceiptReading& receipt) {
    const auto* fault = std::get_if<ReceiptFault>(&receipt);
    return fault != nullptr && fault->reason == missingFileReason;
}

// The receipt of the keg at `keg` below `folder`.
ReceiptReading kegReceipt(const OpenFolder& folder, const std::string& keg) {
    auto text = folder.smallFile(keg + std::string(receiptName), maxReceiptBytes);
    if (auto* fault = std::get_if<ReceiptFault>(&text)) return std::move(*fault);
    return readBrewReceipt(std::get<std::string>(text));
}

double installTime(const ReceiptReading& receipt) {
    const auto* read = std::get_if<BrewReceipt>(&receipt);
    return read && read->time ? *read->time : 0;
}

// The newest readable receipt by its time; the last version when none can be read.
void chooseNewestKeg(InstalledFormula& formula, const OpenFolder& cellar) {
    const OpenFolder folder = cellar.below(formula.name);
    const auto versions = folder.entries(Entries::folders);
    if (versions.empty()) {
        formula.receipt = ReceiptFault{std::string(missingFileReason) + " (no installed version)"};
        return;
    }
    bool chosenReadable = false;
    for (const auto& version : versions) {
        auto receipt = kegReceipt(folder, version);
        const bool readable = std::holds_alternative<BrewReceipt>(receipt);
        const bool newer =
            readable && (!chosenReadable || installTime(receipt) >= installTime(formula.receipt));
        if (newer || (!readable && !chosenReadable)) {
            formula.version = version;
            formula.receipt = std::move(receipt);
            chosenReadable = readable;
        }
    }
}

// A plain folder name, which extends a lexically normal path as it is.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A folder of links into the Cellar, such as opt/.
class LinkFolder {
  public:
    // brew links opt/ to nearly every keg, so its links are looked up one by one; the pinned
    // folder holds few, so it is listed once instead of looking up every formula's name in it.
    enum class Lookup { direct, listed };

    // `towardsCellar` is the relative way from this folder into the Cellar that brew writes in
    // its links ("../Cellar/" from opt/).
    LinkFolder(const std::string& at, Lookup lookup, std::string_view towardsCellar,
               const std::string& cellarPath)
        : path_(lexicallyNormalized(at)), folder_(at) {
        if (lookup == Lookup::listed) names_ = folder_.entries(Entries::any);
        if (lexicallyNormalized(path_ + "/" + std::string(towardsCellar)) == cellarPath)
            towardsCellar_ = towardsCellar;
    }

    // The version folder its link `name` (a Cellar entry) names inside `formulaFolder`, the
    // Cellar's lexically normal path and `name`.
    [[nodiscard]] std::optional<std::string> linkedVersion(const std::string& name,
                                                           const std::string& formulaFolder) const {
        if (names_ && !std::binary_search(names_->begin(), names_->end(), name))
            return std::nullopt;
        const auto target = folder_.linkTarget(name);
        if (!target) return std::nullopt;
        if (auto version = versionAsBrewWrites(*target, name)) return version;
        const std::string resolved =
            lexicallyNormalized(target->starts_with('/') ? *target : path_ + "/" + *target);
        const std::string within = formulaFolder + "/";
        if (!resolved.starts_with(within)) return std::nullopt;
        std::string version = resolved.substr(within.size());
        if (version.empty() || version.find('/') != std::string::npos) return std::nullopt;
        return version;
    }

  private:
    // The version of a link spelled as brew spells it, "../Cellar/NAME/VERSION", which normalizes
    // to the Cellar's path, NAME and VERSION without a path to build; absent for any other
    // spelling, which the whole normalization then tells.
    [[nodiscard]] std::optional<std::string> versionAsBrewWrites(std::string_view target,
                                                                 std::string_view name) const {
        if (towardsCellar_.empty() || !target.starts_with(towardsCellar_)) return std::nullopt;
        target.remove_prefix(towardsCellar_.size());
        if (!target.starts_with(name) || target.substr(name.size(), 1) != "/") return std::nullopt;
        const std::string_view version = target.substr(name.size() + 1);
        if (!isPlainName(version)) return std::nullopt;
        return std::string(version);
    }

    std::string path_;  // lexically normal
    OpenFolder folder_;
    std::optional<std::vector<std::string>> names_;  // absent: looked up directly
    std::string towardsCellar_;                      // empty when it does not lead there
};

struct FormulaLinks {
    LinkFolder opt;
    LinkFolder pinned;
};

// The Cellar, open, and its own path made lexically normal for telling where links lead.
struct Cellar {
    OpenFolder folder;
    std::string path;
};

InstalledFormula installedFormula(const Cellar& cellar, const std::string& name,
                                  const FormulaLinks& links) {
    // A Cellar entry is a plain name: it extends the normal path as it is.
    const std::string folder = cellar.path + "/" + name;
    InstalledFormula formula{name, "", ReceiptFault{}, links.pinned.linkedVersion(name, folder)};
    if (const auto linked = links.opt.linkedVersion(name, folder)) {
        const std::string keg = name + "/" + *linked;
        auto receipt = kegReceipt(cellar.folder, keg);
        // A link to a keg that is gone does not count; a keg without its receipt does.
        if (!isMissing(receipt) || cellar.folder.holdsFolder(keg)) {
            formula.version = *linked;
            formula.receipt = std::move(receipt);
            return formula;
        }
    }
    chooseNewestKeg(formula, cellar.folder);
    return formula;
}

std::vector<InstalledTap> tapsOf(const OpenFolder& root) {
    std::vector<InstalledTap> taps;
    for (const auto& user : root.entries(Entries::folders)) {
        const OpenFolder userFolder = root.below(user);
        for (const auto& repo : userFolder.entries(Entries::folders)) {
            if (!repo.starts_with(tapRepoPrefix)) continue;
            const auto name = tapNamed(user + "/" + repo);
            if (!name) continue;
            const auto config = userFolder.smallFile(repo + "/.git/config", maxReceiptBytes);
            const auto* text = std::get_if<std::string>(&config);
            taps.push_back({*name, text ? originUrl(*text) : std::nullopt});
        }
    }
    std::sort(taps.begin(), taps.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return taps;
}

std::vector<InstalledTap> installedTaps(const std::string& prefix) {
    for (const auto place : tapFolders) {
        const OpenFolder root(prefix + std::string(place));
        if (root.isOpen()) return tapsOf(root);
    }
    return {};
}

std::variant<std::optional<std::string>, ReceiptFault> caskTap(const OpenFolder& caskroom,
                                                               const std::string& token) {
    auto text = caskroom.smallFile(token + std::string(caskReceipt), maxReceiptBytes);
    if (auto* fault = std::get_if<ReceiptFault>(&text)) {
        // A cask installed before Homebrew wrote cask receipts names no tap.
        if (fault->reason == missingFileReason) return std::nullopt;
        return std::move(*fault);
    }
    return readCaskReceiptTap(std::get<std::string>(text));
}

std::vector<InstalledCask> installedCasks(const std::string& prefix) {
    std::vector<InstalledCask> casks;
    const OpenFolder caskroom(prefix + "/Caskroom");
    for (const auto& token : caskroom.entries(Entries::folders))
        casks.push_back({token, caskTap(caskroom, token)});
    return casks;
}

}  // namespace

std::variant<BrewPrefixFiles, PrefixUnlisted> readBrewPrefixFiles(const std::string& prefix) {
    struct stat info {};
    if (::stat(prefix.c_str(), &info) != 0) return PrefixUnlisted{errorText(errno)};
    if (!S_ISDIR(info.st_mode)) return PrefixUnlisted{errorText(ENOTDIR)};
    BrewPrefixFiles files{prefix};
    const std::string cellarPath = prefix + "/Cellar";
    const Cellar cellar{OpenFolder(cellarPath), lexicallyNormalized(cellarPath)};
    if (!cellar.folder.isOpen()) {
        if (cellar.folder.error() == ENOENT) return files;
        return PrefixUnlisted{errorText(cellar.folder.error())};
    }
    files.hasCellar = true;
    const auto names = cellar.folder.entries(Entries::folders);
    const FormulaLinks links{
        LinkFolder(prefix + "/opt", LinkFolder::Lookup::direct, "../Cellar/", cellar.path),
        LinkFolder(prefix + std::string(pinnedFolder), LinkFolder::Lookup::listed,
                   "../../../Cellar/", cellar.path)};
    files.formulae.reserve(names.size());
    for (const auto& name : names) files.formulae.push_back(installedFormula(cellar, name, links));
    files.taps = installedTaps(prefix);
    files.casks = installedCasks(prefix);
    return files;
}

InstalledNames installedNames(const std::string& prefix) {
    const auto formulae = OpenFolder(prefix + "/Cellar").entries(Entries::folders);
    const auto casks = OpenFolder(prefix + "/Caskroom").entries(Entries::folders);
    return {{formulae.begin(), formulae.end()}, {casks.begin(), casks.end()}};
}

}  // namespace morvane
