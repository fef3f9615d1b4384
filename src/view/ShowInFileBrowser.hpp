#pragma once

#include <string>

#include "platform/Reveal.hpp"
#include "view/ContentView.hpp"

class QObject;

namespace morvane {

// Shows the item at `root` in the file browser. When nothing could be shown the window's alert
// says why, unless `owner` (the widget whose window owns the view) has gone by then.
void showInFileBrowser(Reveal& reveal, ContentView& view, const QObject& owner,
                       const std::string& root);

}  // namespace morvane
