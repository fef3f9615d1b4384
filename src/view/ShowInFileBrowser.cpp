#include "view/ShowInFileBrowser.hpp"

#include <QObject>
#include <QPointer>

namespace morvane {

void showInFileBrowser(Reveal& reveal, ContentView& view, const QObject& owner,
                       const std::string& root) {
    reveal.reveal(root, [&view, owner = QPointer<const QObject>(&owner), root](RevealFailure why) {
        if (owner) view.showAlert(revealFailureText(root, why));
    });
}

}  // namespace morvane
