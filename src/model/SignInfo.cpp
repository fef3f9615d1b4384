#include "model/SignInfo.hpp"

#include <functional>

#include "model/HashCombine.hpp"
#include "model/JsonReader.hpp"
#include "model/JsonWriter.hpp"

namespace morvane {

void appendJson(std::string& out, const SignInfo& info) {
    out += info.isApple ? "{\"isApple\":true,\"vendor\":" : "{\"isApple\":false,\"vendor\":";
    appendJsonString(out, info.vendor);
    out += '}';
}

bool readSignInfo(JsonReader& reader, SignInfo& info) {
    bool hasIsApple = false, hasVendor = false;
    const bool parsed = reader.readObject([&](std::string_view key) {
        if (key == "isApple") return hasIsApple = reader.readBool(info.isApple);
        if (key == "vendor") return hasVendor = reader.readString(info.vendor);
        return reader.skipValue();
    });
    return parsed && hasIsApple && hasVendor;
}

std::string toJson(const SignInfo& info) {
    std::string out;
    appendJson(out, info);
    return out;
}

std::optional<SignInfo> signInfoFromJson(std::string_view text) {
    JsonReader reader(text);
    SignInfo info;
    if (!readSignInfo(reader, info) || !reader.atEnd()) return std::nullopt;
    return info;
}

}  // namespace morvane

std::size_t std::hash<morvane::SignInfo>::operator()(const morvane::SignInfo& info) const noexcept {
    std::size_t seed = std::hash<bool>{}(info.isApple);
    morvane::hashCombine(seed, std::hash<std::string>{}(info.vendor));
    return seed;
}
