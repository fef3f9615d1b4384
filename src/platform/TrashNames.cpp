#include "platform/TrashNames.hpp"

namespace morvane {

namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `length` bytes of `text` or fewer, ending before a character that would be split.
std::string_view utf8Prefix(std::string_view text, std::size_t length) {
    if (length >= text.size()) return text;
    while (length > 0 && isContinuationByte(text[length])) --length;
    return text.substr(0, length);
}

// The extension with its dot, when the name has one after a first character and it leaves room
// for a part of the rest.
std::string_view extensionOf(std::string_view name, std::size_t room) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    const std::string_view extension = name.substr(dot);
    return extension.size() < room ? extension : std::string_view{};
}

}  // namespace

std::string trashName(std::string_view name, int copy) {
    const std::string number = copy == 1 ? "" : " " + std::to_string(copy);
    if (name.size() + number.size() <= longestTrashName) return std::string(name) + number;
    const std::size_t room = longestTrashName - number.size();
    const std::string_view extension = extensionOf(name, room);
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    return std::string(utf8Prefix(stem, room - extension.size())) + std::string(extension) + number;
}

}  // namespace morvane
