#include "homebrew/BrewPrefixFiles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "homebrew/GitOrigin.hpp"
#include "homebrew/LexicalPath.hpp"

namespace morvane {

namespace {

constexpr std::string_view receiptName = "INSTALL_RECEIPT.json";
constexpr std::string_view caskReceipt = ".metadata/INSTALL_RECEIPT.json";
constexpr std::string_view pinnedFolder = "/var/homebrew/pinned/";
// Where an Intel prefix keeps its Homebrew repository, and with it the taps; a prefix that is its
// own repository (the native one) keeps them in Library/Taps.
constexpr std::string_view tapFolders[] = {"/Homebrew/Library/Taps", "/Library/Taps"};
constexpr std::string_view tapRepoPrefix = "homebrew-";
constexpr std::size_t readChunk = 16384;
constexpr std::string_view missingFile = "is missing";

std::string errorText(int error) { return std::strerror(error); }

bool isFolderEntry(int folder, const dirent& entry) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat info {};
    return ::fstatat(folder, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

enum class Entries { folders, any };

// The visible entries of a folder, sorted: its subfolders (a link to one counts), or every name;
// absent with errno set when the folder cannot be listed.
std::optional<std::vector<std::string>> visibleEntries(const std::string& path, Entries kept) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') continue;
        if (kept == Entries::any || isFolderEntry(::dirfd(folder), *entry))
            names.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::vector<std::string>> subfolders(const std::string& path) {
    return visibleEntries(path, Entries::folders);
}

// The names in a folder of links, such as opt/, without a look at what each names.
std::vector<std::string> linkNames(const std::string& path) {
    return visibleEntries(path, Entries::any).value_or(std::vector<std::string>{});
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isMissing(const ReceiptReading& receipt) {
    const auto* fault = std::get_if<ReceiptFault>(&receipt);
    return fault != nullptr && fault->reason == missingFile;
}

std::vector<std::string> subfoldersOrNone(const std::string& path) {
    return subfolders(path).value_or(std::vector<std::string>{});
}

std::optional<std::string> linkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length < 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

ReceiptFault faultOfFile(int error) {
    if (error == ENOENT) return ReceiptFault{std::string(missingFile)};
    return ReceiptFault{"cannot be read (" + errorText(error) + ")"};
}

// The text of a receipt, at most maxReceiptBytes of it.
std::variant<std::string, ReceiptFault> receiptText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return faultOfFile(errno);
    struct stat info {};
    std::string text;
    std::optional<ReceiptFault> fault;
    if (::fstat(fd, &info) != 0) {
        fault = faultOfFile(errno);
    } else if (!S_ISREG(info.st_mode)) {
        fault = ReceiptFault{"is not a file"};
    } else {
        char buffer[readChunk];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) fault = faultOfFile(errno);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            if (text.size() > maxReceiptBytes) {
                fault =
                    ReceiptFault{"is larger than " + std::to_string(maxReceiptBytes) + " bytes"};
                break;
            }
        }
    }
    ::close(fd);
    if (fault) return *fault;
    return text;
}

ReceiptReading kegReceipt(const std::string& keg) {
    auto text = receiptText(keg + "/" + std::string(receiptName));
    if (auto* fault = std::get_if<ReceiptFault>(&text)) return std::move(*fault);
    return readBrewReceipt(std::get<std::string>(text));
}

// The version folder a link of opt/ or var/homebrew/pinned/ names inside Cellar/NAME.
std::optional<std::string> linkedVersion(const std::string& link,
                                         const std::string& formulaFolder) {
    const auto target = linkTarget(link);
    if (!target) return std::nullopt;
    const std::string_view linkFolder = std::string_view(link).substr(0, link.rfind('/'));
    const std::string joined =
        target->starts_with('/') ? *target : std::string(linkFolder) + "/" + *target;
    const std::string resolved = lexicallyNormalized(joined);
    const std::string folder = lexicallyNormalized(formulaFolder) + "/";
    if (!resolved.starts_with(folder)) return std::nullopt;
    std::string version = resolved.substr(folder.size());
    if (version.empty() || version.find('/') != std::string::npos) return std::nullopt;
    return version;
}

double installTime(const ReceiptReading& receipt) {
    const auto* read = std::get_if<BrewReceipt>(&receipt);
    return read && read->time ? *read->time : 0;
}

// The newest readable receipt by its time; the last version when none can be read.
void chooseNewestKeg(InstalledFormula& formula, const std::string& folder) {
    const auto versions = subfoldersOrNone(folder);
    if (versions.empty()) {
        formula.receipt = ReceiptFault{std::string(missingFile) + " (no installed version)"};
        return;
    }
    bool chosenReadable = false;
    for (const auto& version : versions) {
        auto receipt = kegReceipt(folder + "/" + version);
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

// The names of opt/ and var/homebrew/pinned/, listed once for the whole Cellar.
struct FormulaLinks {
    std::vector<std::string> opt;
    std::vector<std::string> pinned;
};

bool holds(const std::vector<std::string>& names, const std::string& name) {
    return std::binary_search(names.begin(), names.end(), name);
}

InstalledFormula installedFormula(const std::string& prefix, const std::string& name,
                                  const FormulaLinks& links) {
    const std::string cellar = prefix + "/Cellar";
    const std::string folder = cellar + "/" + name;
    InstalledFormula formula{name, "", ReceiptFault{}, std::nullopt};
    if (holds(links.pinned, name))
        formula.pinnedVersion = linkedVersion(prefix + std::string(pinnedFolder) + name, folder);
    const auto linked =
        holds(links.opt, name) ? linkedVersion(prefix + "/opt/" + name, folder) : std::nullopt;
    if (linked) {
        auto receipt = kegReceipt(folder + "/" + *linked);
        // A link to a keg that is gone does not count; a keg without its receipt does.
        if (!isMissing(receipt) || isFolder(folder + "/" + *linked)) {
            formula.version = *linked;
            formula.receipt = std::move(receipt);
            return formula;
        }
    }
    chooseNewestKeg(formula, folder);
    return formula;
}

std::vector<InstalledTap> installedTaps(const std::string& prefix) {
    for (const auto place : tapFolders) {
        const std::string root = prefix + std::string(place);
        const auto users = subfolders(root);
        if (!users) continue;
        std::vector<InstalledTap> taps;
        for (const auto& user : *users) {
            for (const auto& repo : subfoldersOrNone(root + "/" + user)) {
                if (!repo.starts_with(tapRepoPrefix)) continue;
                const auto name = tapNamed(user + "/" + repo);
                if (!name) continue;
                const std::string folder = root + "/" + user + "/" + repo;
                const auto config = receiptText(folder + "/.git/config");
                const auto* text = std::get_if<std::string>(&config);
                taps.push_back({*name, text ? originUrl(*text) : std::nullopt});
            }
        }
        std::sort(taps.begin(), taps.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        return taps;
    }
    return {};
}

std::variant<std::optional<std::string>, ReceiptFault> caskTap(const std::string& caskFolder) {
    auto text = receiptText(caskFolder + "/" + std::string(caskReceipt));
    if (auto* fault = std::get_if<ReceiptFault>(&text)) {
        // A cask installed before Homebrew wrote cask receipts names no tap.
        if (fault->reason == missingFile) return std::nullopt;
        return std::move(*fault);
    }
    return readCaskReceiptTap(std::get<std::string>(text));
}

std::vector<InstalledCask> installedCasks(const std::string& prefix) {
    std::vector<InstalledCask> casks;
    const std::string caskroom = prefix + "/Caskroom";
    for (const auto& token : subfoldersOrNone(caskroom))
        casks.push_back({token, caskTap(caskroom + "/" + token)});
    return casks;
}

}  // namespace

std::variant<BrewPrefixFiles, PrefixUnlisted> readBrewPrefixFiles(const std::string& prefix) {
    struct stat info {};
    if (::stat(prefix.c_str(), &info) != 0) return PrefixUnlisted{errorText(errno)};
    if (!S_ISDIR(info.st_mode)) return PrefixUnlisted{errorText(ENOTDIR)};
    BrewPrefixFiles files{prefix};
    const std::string cellar = prefix + "/Cellar";
    if (::stat(cellar.c_str(), &info) != 0 && errno == ENOENT) return files;
    const auto names = subfolders(cellar);
    if (!names) return PrefixUnlisted{errorText(errno)};
    files.hasCellar = true;
    const FormulaLinks links{linkNames(prefix + "/opt"),
                             linkNames(prefix + std::string(pinnedFolder))};
    files.formulae.reserve(names->size());
    for (const auto& name : *names) files.formulae.push_back(installedFormula(prefix, name, links));
    files.taps = installedTaps(prefix);
    files.casks = installedCasks(prefix);
    return files;
}

InstalledNames installedNames(const std::string& prefix) {
    const auto formulae = subfoldersOrNone(prefix + "/Cellar");
    const auto casks = subfoldersOrNone(prefix + "/Caskroom");
    return {{formulae.begin(), formulae.end()}, {casks.begin(), casks.end()}};
}

}  // namespace morvane
