#pragma once

#include <string>

namespace morvane {

// Shows an item in the platform's file browser.
class Reveal {
  public:
    virtual ~Reveal() = default;
    // Opens a file-browser window with the item at `path` selected, or at least its folder;
    // never opens or runs the item itself.
    virtual void reveal(const std::string& path) = 0;
};

}  // namespace morvane
