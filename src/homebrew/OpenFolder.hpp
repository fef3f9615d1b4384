#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "homebrew/BrewReceipt.hpp"

namespace morvane {

// The reason a file that is not there gives, after its name: "INSTALL_RECEIPT.json is missing".
inline constexpr std::string_view missingFileReason = "is missing";

// A folder of a prefix held open, so that what lies below it is reached by names relative to it:
// a prefix holds thousands of kegs, and each lookup from the prefix's root would walk the same
// folders again. Links are followed, as a lookup by the whole path would follow them.
class OpenFolder {
  public:
    // The folder at `path`; not open (see error()) when it cannot be opened as a folder.
    explicit OpenFolder(const std::string& path);
    // The folder at `relative` below this one.
    [[nodiscard]] OpenFolder below(const std::string& relative) const;

    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    [[nodiscard]] int error() const { return error_; }  // errno of the failed open

    enum class Entries { folders, any };
    // Its visible entries, sorted: its subfolders (a link to one counts), or every name. Lists
    // through the descriptor itself, so a folder is listed at most once.
    [[nodiscard]] std::vector<std::string> entries(Entries kept) const;

    // What the link `name` in it says, unresolved.
    [[nodiscard]] std::optional<std::string> linkTarget(const std::string& name) const;
    [[nodiscard]] bool holdsFolder(const std::string& relative) const;

    // The text of the file at `relative`, or why it cannot be had: missingFileReason, "is not a
    // file", "is larger than N bytes", "cannot be read (…)".
    [[nodiscard]] std::variant<std::string, ReceiptFault> smallFile(const std::string& relative,
                                                                    std::size_t maxBytes) const;

  private:
    OpenFolder(int base, const std::string& relative);

    int fd_ = -1;
    int error_ = 0;
};

}  // namespace morvane
