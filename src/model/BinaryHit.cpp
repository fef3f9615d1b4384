#include "model/BinaryHit.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "model/HashCombine.hpp"
#include "model/JsonReader.hpp"
#include "model/JsonWriter.hpp"

namespace morvane {

namespace {

void appendArchs(std::string& out, const ArchNames& archs) {
    out += '[';
    for (std::size_t i = 0; i < archs.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, archs[i]);
    }
    out += ']';
}

// The names are read through one string, so a known name costs no allocation.
bool readArchs(JsonReader& reader, ArchNames& archs) {
    archs = {};
    std::string name;
    return reader.readArray([&] {
        if (!reader.readString(name)) return false;
        archs.push_back(name);
        return true;
    });
}

}  // namespace

std::string BinaryHit::archsText() const {
    std::vector<std::string_view> sorted(archs.begin(), archs.end());
    std::sort(sorted.begin(), sorted.end());
    std::string text;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (i > 0) text += ", ";
        text += sorted[i];
    }
    return text;
}

void appendJson(std::string& out, const BinaryHit& hit) {
    out += "{\"path\":";
    appendJsonString(out, hit.path);
    out += ",\"archs\":";
    appendArchs(out, hit.archs);
    out += ",\"size\":";
    appendJsonInteger(out, hit.size);
    out += ",\"mtime\":";
    appendJsonNumber(out, hit.mtime);
    out += ",\"ctime\":";
    appendJsonNumber(out, hit.ctime);
    out += '}';
}

bool readBinaryHit(JsonReader& reader, BinaryHit& hit) {
    bool hasPath = false, hasArchs = false, hasSize = false, hasMtime = false;
    double ctime = 0;
    bool hasCtime = false;
    const bool parsed = reader.readObject([&](std::string_view key) {
        if (key == "path") return hasPath = reader.readString(hit.path);
        if (key == "archs") return hasArchs = readArchs(reader, hit.archs);
        if (key == "size") return hasSize = reader.readInteger(hit.size);
        if (key == "mtime") return hasMtime = reader.readNumber(hit.mtime);
        if (key == "ctime") return readJsonOptionalNumber(reader, ctime, hasCtime);
        return reader.skipValue();
    });
    if (!parsed || !hasPath || !hasArchs || !hasSize || !hasMtime) return false;
    hit.ctime = hasCtime ? ctime : hit.mtime;
    return true;
}

std::string toJson(const BinaryHit& hit) {
    std::string out;
    appendJson(out, hit);
    return out;
}

std::optional<BinaryHit> binaryHitFromJson(std::string_view text) {
    JsonReader reader(text);
    BinaryHit hit;
    if (!readBinaryHit(reader, hit) || !reader.atEnd()) return std::nullopt;
    return hit;
}

}  // namespace morvane

std::size_t std::hash<morvane::BinaryHit>::operator()(
    const morvane::BinaryHit& hit) const noexcept {
    std::size_t seed = std::hash<std::string>{}(hit.path);
    for (const auto arch : hit.archs)
        morvane::hashCombine(seed, std::hash<std::string_view>{}(arch));
    morvane::hashCombine(seed, std::hash<std::int64_t>{}(hit.size));
    morvane::hashCombine(seed, std::hash<double>{}(hit.mtime));
    morvane::hashCombine(seed, std::hash<double>{}(hit.ctime));
    return seed;
}
