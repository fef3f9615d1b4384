#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane::test {

// The original path a freedesktop.org restore record holds, decoded as a URI path is, written
// here apart from every writer under test: "%" and two hex digits stand for one byte; letters,
// digits, "-._~", "/" and the characters a URI path may hold as they are ("!$&'()*+,;=:@") stand
// for themselves. Anything else raw (a space, "%" without two hex digits, "#", "?", a byte above
// 0x7F) is no valid record: absent.
[[nodiscard]] inline std::optional<std::string> decodedTrashPath(std::string_view record) {
    constexpr std::string_view header = "[Trash Info]\nPath=";
    constexpr std::string_view plain = "-._~/!$&'()*+,;=:@";
    if (!record.starts_with(header)) return std::nullopt;
    record.remove_prefix(header.size());
    const std::string_view value = record.substr(0, record.find('\n'));
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string path;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '%') {
            const int high = i + 1 < value.size() ? hex(value[i + 1]) : -1;
            const int low = i + 2 < value.size() ? hex(value[i + 2]) : -1;
            if (high < 0 || low < 0) return std::nullopt;
            path += static_cast<char>(high * 16 + low);
            i += 2;
            continue;
        }
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric && plain.find(c) == std::string_view::npos) return std::nullopt;
        path += c;
    }
    return path;
}

}  // namespace morvane::test
