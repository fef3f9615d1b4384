#pragma once

#include <string>

#include "platform/Reveal.hpp"
#include "view/ContentView.hpp"

namespace morvane {

// Shows the item at `root` in the file browser. When nothing could be shown the window's alert
// says why, unless the view has gone by then.
void showInFileBrowser(Reveal& reveal, ContentView& view, const std::string& root);

}  // namespace morvane
