#include "model/BinaryHit.hpp"

#include <algorithm>
#include <boost/json.hpp>
#include <functional>

#include "model/HashCombine.hpp"
#include "model/Text.hpp"

namespace morvane {

namespace json = boost::json;

std::string BinaryHit::archsText() const {
    auto sorted = archs;
    std::sort(sorted.begin(), sorted.end());
    return joined(sorted, ", ");
}

json::object toJson(const BinaryHit& hit) {
    json::array archs;
    for (const auto& arch : hit.archs) archs.emplace_back(arch);
    return {{"path", hit.path},
            {"archs", std::move(archs)},
            {"size", hit.size},
            {"mtime", hit.mtime},
            {"ctime", hit.ctime}};
}

namespace {

std::optional<double> numberOf(const json::value& value) {
    if (value.is_double()) return value.get_double();
    if (value.is_int64()) return static_cast<double>(value.get_int64());
    if (value.is_uint64()) return static_cast<double>(value.get_uint64());
    return std::nullopt;
}

}  // namespace

std::optional<BinaryHit> binaryHitFromJson(const json::value& value) {
    const auto* object = value.if_object();
    if (!object) return std::nullopt;
    const auto* path = object->if_contains("path");
    const auto* archs = object->if_contains("archs");
    const auto* size = object->if_contains("size");
    const auto* mtime = object->if_contains("mtime");
    if (!path || !path->is_string() || !archs || !archs->is_array() || !size || !size->is_int64() ||
        !mtime)
        return std::nullopt;
    BinaryHit hit;
    hit.path = std::string(path->get_string());
    for (const auto& arch : archs->get_array()) {
        if (!arch.is_string()) return std::nullopt;
        hit.archs.emplace_back(arch.get_string());
    }
    hit.size = size->get_int64();
    const auto modified = numberOf(*mtime);
    if (!modified) return std::nullopt;
    hit.mtime = *modified;
    hit.ctime = hit.mtime;
    if (const auto* ctime = object->if_contains("ctime"); ctime && !ctime->is_null()) {
        const auto created = numberOf(*ctime);
        if (!created) return std::nullopt;
        hit.ctime = *created;
    }
    return hit;
}

}  // namespace morvane

std::size_t std::hash<morvane::BinaryHit>::operator()(const morvane::BinaryHit& hit) const noexcept {
    std::size_t seed = std::hash<std::string>{}(hit.path);
    for (const auto& arch : hit.archs) morvane::hashCombine(seed, std::hash<std::string>{}(arch));
    morvane::hashCombine(seed, std::hash<std::int64_t>{}(hit.size));
    morvane::hashCombine(seed, std::hash<double>{}(hit.mtime));
    morvane::hashCombine(seed, std::hash<double>{}(hit.ctime));
    return seed;
}
