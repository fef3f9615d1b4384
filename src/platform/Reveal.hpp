#pragma once

#include <functional>
#include <string>

namespace morvane {

// Why a file browser showed nothing.
enum class RevealFailure {
    missing,        // nothing is at the path any more
    noFileManager,  // no file manager answered and the folder could not be opened either
    tooDeep,        // the path is too long to hand to a file manager
};

// Shows an item in the platform's file browser.
class Reveal {
  public:
    using FailureHandler = std::function<void(RevealFailure)>;

    virtual ~Reveal() = default;
    // Opens a file-browser window with the item at `path` selected, or at least its folder;
    // never opens or runs the item itself. When nothing could be shown, `failed` is called on the
    // main thread, at once or later.
    virtual void reveal(const std::string& path, FailureHandler failed) = 0;
};

// The window's alert text for an item at `path` that could not be shown.
[[nodiscard]] std::string revealFailureText(const std::string& path, RevealFailure failure);

}  // namespace morvane
