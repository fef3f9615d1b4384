#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morvane {

// What a keg's INSTALL_RECEIPT.json tells the plan. Older Homebrew wrote fewer keys: a key it
// did not write stays absent here.
struct BrewReceipt {
    std::optional<bool> installedOnRequest;
    std::optional<bool> installedAsDependency;
    std::vector<std::string> usedOptions;          // as written, "--with-x"
    std::vector<std::string> runtimeDependencies;  // full names, "user/repo/name" or "name"
    std::optional<double> time;                    // when it was installed, Unix seconds
    std::optional<std::string> tap;                // source.tap, else the old tapped_from
    bool head = false;                             // built from the HEAD of its repository
};

// Why a receipt cannot be read, worded to follow the receipt's file name in a comment of the
// plan: "is not JSON", "is missing".
struct ReceiptFault {
    std::string reason;
};

using ReceiptReading = std::variant<BrewReceipt, ReceiptFault>;

// The receipt in `text`, or why it is not one: not JSON, nested deeper than the JSON reader
// goes, or a known key with a value of another type (the key is named). Unknown keys are passed
// over.
[[nodiscard]] ReceiptReading readBrewReceipt(std::string_view text);

// The tap a cask's .metadata/INSTALL_RECEIPT.json names (source.tap), absent when it names
// none; every other key is passed over whatever its type.
[[nodiscard]] std::variant<std::optional<std::string>, ReceiptFault> readCaskReceiptTap(
    std::string_view text);

}  // namespace morvane
