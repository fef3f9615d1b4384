#include "signing/PlainXmlValues.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace morvane::plainxml {

namespace {

constexpr auto npos = std::string_view::npos;
// Below 2^63, so no reading of an integer, signed or not, can saturate.
constexpr std::size_t maxIntegerDigits = 18;

struct NamedEntity {
    std::string_view text;
    char character;
};
constexpr std::array<NamedEntity, 5> namedEntities = {
    {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};

// Each base64 digit's value; -1 for the padding "=", -2 for anything else.
constexpr std::array<std::int8_t, 256> sextets = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-2);
    constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < digits.size(); ++i)
        table[static_cast<unsigned char>(digits[i])] = static_cast<std::int8_t>(i);
    table['='] = -1;
    return table;
}();

int sextet(char c) { return sextets[static_cast<unsigned char>(c)]; }

// libplist decodes each whitespace-separated run on its own, four digits at a time; only runs
// whose length is a multiple of four, padded at their end alone, decode here.
bool appendDecodedRun(std::string_view run, std::vector<std::byte>& bytes) {
    if (run.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < run.size(); i += 4) {
        const bool last = i + 4 == run.size();
        const std::array<int, 4> v{sextet(run[i]), sextet(run[i + 1]), sextet(run[i + 2]),
                                   sextet(run[i + 3])};
        if (v[0] < 0 || v[1] < 0 || v[2] == -2 || v[3] == -2) return false;
        if ((v[2] == -1 && v[3] != -1) || (v[3] == -1 && !last)) return false;
        bytes.push_back(static_cast<std::byte>((v[0] << 2 | v[1] >> 4) & 0xFF));
        if (v[2] >= 0) bytes.push_back(static_cast<std::byte>((v[1] << 4 | v[2] >> 2) & 0xFF));
        if (v[3] >= 0) bytes.push_back(static_cast<std::byte>((v[2] << 6 | v[3]) & 0xFF));
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> decodedText(std::string_view raw) {
    if (raw.empty()) return std::nullopt;
    std::string text;
    text.reserve(raw.size());
    for (std::size_t at = 0;;) {
        const auto ampersand = raw.find('&', at);
        text.append(raw.substr(at, ampersand - at));
        if (ampersand == npos) return text;
        const auto rest = raw.substr(ampersand);
        const auto* entity = std::ranges::find_if(
            namedEntities, [&](const NamedEntity& named) { return rest.starts_with(named.text); });
        if (entity == namedEntities.end()) return std::nullopt;
        text += entity->character;
        at = ampersand + entity->text.size();
    }
}

bool decodeData(std::string_view text, std::vector<std::byte>& bytes) {
    bytes.clear();
    for (std::size_t at = 0; at < text.size();) {
        if (isSpace(text[at])) {
            ++at;
            continue;
        }
        auto end = at;
        while (end < text.size() && !isSpace(text[end])) ++end;
        if (!appendDecodedRun(text.substr(at, end - at), bytes)) return false;
        at = end;
    }
    return !bytes.empty();
}

std::optional<std::vector<std::byte>> decodedData(std::string_view text) {
    std::vector<std::byte> bytes;
    bytes.reserve(text.size() / 4 * 3);
    if (!decodeData(text, bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::uint64_t> decodedInteger(std::string_view raw) {
    const auto text = trimmed(raw);
    if (!allDigits(text) || text.size() > maxIntegerDigits || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

std::optional<double> decodedReal(std::string_view raw) {
    const auto text = trimmed(raw);
    const auto point = text.find('.');
    if (!allDigits(text.substr(0, point)) || (point != npos && !allDigits(text.substr(point + 1))))
        return std::nullopt;
    const double value = std::strtod(std::string(text).c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace morvane::plainxml
