#include "homebrew/LexicalPath.hpp"

#include <vector>

#include "model/Text.hpp"

namespace morvane {

std::string lexicallyNormalized(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> kept;
    for (const auto piece : pathComponents(path)) {
        if (piece == ".") continue;
        if (piece == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(piece);
            continue;
        }
        kept.push_back(piece);
    }
    std::string normal = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) normal += '/';
        normal += kept[i];
    }
    return normal.empty() ? "." : normal;
}

}  // namespace morvane
