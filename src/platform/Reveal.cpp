#include "platform/Reveal.hpp"

#include "model/Text.hpp"

namespace morvane {

std::string revealFailureText(const std::string& path, RevealFailure failure) {
    // Named as its row is: the last component of the path.
    const auto components = pathComponents(path);
    const std::string name = components.empty() ? path : std::string(components.back());
    const std::string quoted = "\u201C" + name + "\u201D";
    switch (failure) {
        case RevealFailure::missing:
            return quoted + " is no longer there.";
        case RevealFailure::noFileManager:
            return "Cannot show " + quoted + ": no file manager is available.";
        case RevealFailure::tooDeep:
            return quoted + " is nested too deep to be shown.";
    }
    return {};
}

}  // namespace morvane
