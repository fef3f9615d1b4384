#include "model/Text.hpp"

namespace morvane {

namespace {
constexpr std::string_view kelvinSign = "\xE2\x84\xAA";           // U+212A
constexpr std::string_view capitalIWithDotAbove = "\xC4\xB0";     // U+0130
constexpr std::string_view iWithCombiningDotAbove = "i\xCC\x87";  // U+0069 U+0307
}  // namespace

std::string lowercased(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto rest = text.substr(i);
        if (rest.starts_with(kelvinSign)) {
            result += 'k';
            i += kelvinSign.size();
        } else if (rest.starts_with(capitalIWithDotAbove)) {
            result += iWithCombiningDotAbove;
            i += capitalIWithDotAbove.size();
        } else {
            const char c = text[i++];
            result += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    return result;
}

bool lowercasedEquals(std::string_view text, std::string_view lowered) {
    std::size_t at = 0;  // into `lowered`
    const auto take = [&](std::string_view piece) {
        if (!lowered.substr(at).starts_with(piece)) return false;
        at += piece.size();
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto rest = text.substr(i);
        bool same = false;
        if (rest.starts_with(kelvinSign)) {
            same = take("k");
            i += kelvinSign.size();
        } else if (rest.starts_with(capitalIWithDotAbove)) {
            same = take(iWithCombiningDotAbove);
            i += capitalIWithDotAbove.size();
        } else {
            const char c = text[i++];
            const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            same = take(std::string_view(&lower, 1));
        }
        if (!same) return false;
    }
    return at == lowered.size();
}

std::vector<std::string_view> pathComponents(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) pieces.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return pieces;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += separator;
        result += parts[i];
    }
    return result;
}

}  // namespace morvane
