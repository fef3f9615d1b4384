#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane::test {

// A keg's INSTALL_RECEIPT.json as Homebrew writes it: the keys of today's Homebrew, or the older
// shape without the on-request keys (and, older still, with "tapped_from" for the tap).
struct ReceiptShape {
    enum class Keys { current, withoutOnRequest, tappedFrom };
    Keys keys = Keys::current;
    bool onRequest = true;
    std::vector<std::string> options{};  // as Homebrew records them, "--with-x"
    std::optional<std::string> tap = "homebrew/core";
    double time = 1700000000;
    std::vector<std::string> dependencies{};  // full names
    bool head = false;

    [[nodiscard]] std::string json(const std::string& name, const std::string& version) const;
};

// Writes the files of a Homebrew prefix in `root`: kegs, opt and pin links, taps and casks.
class BrewPrefixBuilder {
  public:
    explicit BrewPrefixBuilder(std::string root) : root_(std::move(root)) {}
    [[nodiscard]] const std::string& root() const { return root_; }

    // Cellar/NAME/VERSION with the receipt in it; `receipt` absent: the keg has none.
    void keg(const std::string& name, const std::string& version,
             const std::optional<std::string>& receipt) const;
    void keg(const std::string& name, const std::string& version, const ReceiptShape& shape) const;
    // opt/NAME -> ../Cellar/NAME/VERSION, as brew links it.
    void optLink(const std::string& name, const std::string& version) const;
    // var/homebrew/pinned/NAME -> ../../../Cellar/NAME/VERSION.
    void pin(const std::string& name, const std::string& version) const;
    // Homebrew/Library/Taps/USER/homebrew-REPO with a .git/config naming `origin` (none: no url).
    void tap(const std::string& user, const std::string& repo,
             const std::optional<std::string>& origin) const;
    // Caskroom/TOKEN/VERSION, with a cask receipt naming `tap` (absent: no receipt at all).
    void cask(const std::string& token, const std::optional<std::string>& tap) const;
    // Caskroom/TOKEN with these bytes as its receipt.
    void caskWithReceipt(const std::string& token, const std::string& receipt) const;

  private:
    void write(const std::string& relative, const std::string& bytes) const;
    void link(const std::string& relative, const std::string& target) const;

    std::string root_;
};

}  // namespace morvane::test
