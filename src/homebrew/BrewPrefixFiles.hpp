#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "homebrew/BrewReceipt.hpp"
#include "homebrew/TapName.hpp"

namespace morvane {

// A receipt larger than this is refused unread; real ones are a few kilobytes.
inline constexpr std::size_t maxReceiptBytes = std::size_t{1} << 20;

// One formula of a prefix's Cellar, by the one keg that stands for it.
struct InstalledFormula {
    std::string name;     // the Cellar folder's name
    std::string version;  // the keg's folder name; empty when the formula has none
    ReceiptReading receipt;
    std::optional<std::string> pinnedVersion;  // the keg var/homebrew/pinned/NAME points to
};

struct InstalledTap {
    TapName name;
    std::optional<std::string> remote;  // the origin url of its .git/config
};

// One Caskroom entry and the tap its metadata names (absent: none named, so homebrew/cask).
struct InstalledCask {
    std::string token;
    std::variant<std::optional<std::string>, ReceiptFault> tap;
};

// What a Homebrew prefix's files say is installed, read without running brew.
struct BrewPrefixFiles {
    std::string prefix;
    bool hasCellar = false;
    std::vector<InstalledFormula> formulae{};  // in name order
    std::vector<InstalledTap> taps{};          // in name order
    std::vector<InstalledCask> casks{};        // in token order
};

struct PrefixUnlisted {
    std::string reason;
};

// Reads the prefix: every Cellar/NAME by the keg opt/NAME points to, else by its receipt with the
// newest `time`; the taps under Homebrew/Library/Taps (else Library/Taps) with their origins; the
// Caskroom's entries. A prefix without a Cellar gives hasCellar false and nothing else. A prefix
// or Cellar that cannot be listed gives the reason. Reads only; runs nothing.
[[nodiscard]] std::variant<BrewPrefixFiles, PrefixUnlisted> readBrewPrefixFiles(
    const std::string& prefix);

// The names a prefix has installed, for telling what a native prefix already holds: the Cellar's
// formulae and the Caskroom's casks. A folder that cannot be listed holds none.
struct InstalledNames {
    std::set<std::string> formulae;
    std::set<std::string> casks;
};
[[nodiscard]] InstalledNames installedNames(const std::string& prefix);

}  // namespace morvane
