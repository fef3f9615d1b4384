#pragma once

#include <string>

namespace morvane {

// Where the user's folders are.
class Paths {
  public:
    virtual ~Paths() = default;
    [[nodiscard]] virtual std::string home() const = 0;
    // The user's application-support folder (the product folder goes inside it).
    [[nodiscard]] virtual std::string applicationSupport() const = 0;
};

// $HOME (else the password database); application support is ~/Library/Application Support on
// macOS and $XDG_DATA_HOME, else ~/.local/share, elsewhere.
class SystemPaths final : public Paths {
  public:
    [[nodiscard]] std::string home() const override;
    [[nodiscard]] std::string applicationSupport() const override;
};

}  // namespace morvane
