#include "homebrew/OldKeg.hpp"

#include "model/Text.hpp"

namespace morvane {

std::optional<std::string> oldKegPath(std::string_view root) {
    const auto at = root.find(cellarMarker);
    if (at == std::string_view::npos) return std::nullopt;
    const auto cellarEnd = at + cellarMarker.size();
    const auto pieces = pathComponents(root.substr(cellarEnd));
    if (pieces.empty()) return std::nullopt;
    return std::string(root.substr(0, cellarEnd)) + std::string(pieces.front());
}

bool isOldIntelKeg(std::string_view kegPath) { return !kegPath.starts_with(nativeHomebrewPrefix); }

}  // namespace morvane
