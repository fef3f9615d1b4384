#include "model/SignInfo.hpp"

#include <boost/json.hpp>
#include <functional>

#include "model/HashCombine.hpp"

namespace morvane {

namespace json = boost::json;

json::object toJson(const SignInfo& info) {
    return {{"isApple", info.isApple}, {"vendor", info.vendor}};
}

std::optional<SignInfo> signInfoFromJson(const json::value& value) {
    const auto* object = value.if_object();
    if (!object) return std::nullopt;
    const auto* isApple = object->if_contains("isApple");
    const auto* vendor = object->if_contains("vendor");
    if (!isApple || !isApple->is_bool() || !vendor || !vendor->is_string()) return std::nullopt;
    return SignInfo{isApple->get_bool(), std::string(vendor->get_string())};
}

}  // namespace morvane

std::size_t std::hash<morvane::SignInfo>::operator()(const morvane::SignInfo& info) const noexcept {
    std::size_t seed = std::hash<bool>{}(info.isApple);
    morvane::hashCombine(seed, std::hash<std::string>{}(info.vendor));
    return seed;
}
