#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// Code-signature summary of one row.
struct SignInfo {
    bool isApple = false;
    std::string vendor;

    bool operator==(const SignInfo&) const = default;
};

class JsonReader;

// Appends {"isApple":…,"vendor":…}.
void appendJson(std::string& out, const SignInfo& info);
// Reads one object; false unless both keys are present with the right types.
[[nodiscard]] bool readSignInfo(JsonReader& reader, SignInfo& info);

[[nodiscard]] std::string toJson(const SignInfo& info);
[[nodiscard]] std::optional<SignInfo> signInfoFromJson(std::string_view text);

}  // namespace morvane

template <>
struct std::hash<morvane::SignInfo> {
    std::size_t operator()(const morvane::SignInfo& info) const noexcept;
};

#include <functional>
#include <unordered_map>

namespace morvane {

// Hashes any text as its std::string would hash, so that a map keyed by strings is searched by a
// view (a row's root) without making a string of it. Not noexcept on purpose: libstdc++ then keeps
// each key's hash in its node, as libc++ always does, so that growing a map of tens of thousands
// of paths does not hash every path again and a search compares hashes before it reads a path.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// Signature summary per row root.
using SignatureMap = std::unordered_map<std::string, SignInfo, TextHash, std::equal_to<>>;

// The root's entry says Apple signed it; false while it has no entry.
[[nodiscard]] inline bool isAppleSigned(const SignatureMap& signatures, std::string_view root) {
    const auto entry = signatures.find(root);
    return entry != signatures.end() && entry->second.isApple;
}

}  // namespace morvane
