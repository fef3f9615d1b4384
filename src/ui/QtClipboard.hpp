#pragma once

#include "platform/Clipboard.hpp"

namespace morvane {

// The application's clipboard through Qt; needs a QGuiApplication.
class QtClipboard final : public Clipboard {
  public:
    void setText(const std::string& text) override;
};

}  // namespace morvane
