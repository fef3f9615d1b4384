#include "view/ShowInFileBrowser.hpp"

namespace morvane {

void showInFileBrowser(Reveal& reveal, ContentView& view, const std::string& root) {
    reveal.reveal(root, [&view, alive = view.lifetime(), root](RevealFailure why) {
        if (!alive.expired()) view.showAlert(revealFailureText(root, why));
    });
}

}  // namespace morvane
