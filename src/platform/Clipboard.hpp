#pragma once

#include <string>

namespace morvane {

// The system clipboard, as far as the window uses it.
class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Clears the clipboard, then puts `text` on it as plain text.
    virtual void setText(const std::string& text) = 0;
};

}  // namespace morvane
