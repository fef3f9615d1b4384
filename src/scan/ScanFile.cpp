#include "scan/ScanFile.hpp"

#include <algorithm>

#include "scan/JsonReader.hpp"
#include "scan/JsonWriter.hpp"

namespace morvane {

namespace {

// Rough bytes per hit besides its path and CPU names, to size the output once.
constexpr std::size_t hitOverhead = 96;
constexpr std::size_t signatureOverhead = 48;

std::size_t estimatedSize(const ScanFile& file) {
    std::size_t size = 128;
    for (const auto& root : file.roots) size += root.size() + 4;
    for (const auto& hit : file.hits) {
        size += hit.path.size() + hitOverhead;
        for (const auto& arch : hit.archs) size += arch.size() + 3;
    }
    for (const auto& [root, info] : file.signatures)
        size += root.size() + info.vendor.size() + signatureOverhead;
    return size;
}

void appendStringArray(std::string& out, const std::vector<std::string>& strings) {
    out += '[';
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, strings[i]);
    }
    out += ']';
}

// Sorted by root so that equal states give byte-identical files.
void appendSignatures(std::string& out, const SignatureMap& signatures) {
    std::vector<const SignatureMap::value_type*> entries;
    entries.reserve(signatures.size());
    for (const auto& entry : signatures) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    out += '{';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ',';
        appendJsonString(out, entries[i]->first);
        out += ":{\"isApple\":";
        out += entries[i]->second.isApple ? "true" : "false";
        out += ",\"vendor\":";
        appendJsonString(out, entries[i]->second.vendor);
        out += '}';
    }
    out += '}';
}

bool readStringArray(JsonReader& reader, std::vector<std::string>& out) {
    out.clear();
    return reader.readArray([&] { return reader.readString(out.emplace_back()); });
}

// A number or null; `present` tells which.
bool readOptionalNumber(JsonReader& reader, double& out, bool& present) {
    present = false;
    if (reader.skipNull()) return true;
    return present = reader.readNumber(out);
}

bool readHit(JsonReader& reader, BinaryHit& hit) {
    bool hasPath = false, hasArchs = false, hasSize = false, hasMtime = false;
    double ctime = 0;
    bool hasCtime = false;
    const bool parsed = reader.readObject([&](std::string_view key) {
        if (key == "path") return hasPath = reader.readString(hit.path);
        if (key == "archs") return hasArchs = readStringArray(reader, hit.archs);
        if (key == "size") return hasSize = reader.readInteger(hit.size);
        if (key == "mtime") return hasMtime = reader.readNumber(hit.mtime);
        if (key == "ctime") return readOptionalNumber(reader, ctime, hasCtime);
        return reader.skipValue();
    });
    if (!parsed || !hasPath || !hasArchs || !hasSize || !hasMtime) return false;
    hit.ctime = hasCtime ? ctime : hit.mtime;
    return true;
}

bool readHits(JsonReader& reader, std::vector<BinaryHit>& hits) {
    hits.clear();
    return reader.readArray([&] { return readHit(reader, hits.emplace_back()); });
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

// Absent or null means no signatures.
bool readSignatures(JsonReader& reader, SignatureMap& signatures) {
    signatures.clear();
    if (reader.skipNull()) return true;
    return reader.readObject([&](std::string_view key) {
        std::string root(key);
        SignInfo info;
        if (!readSignInfo(reader, info)) return false;
        signatures.insert_or_assign(std::move(root), std::move(info));
        return true;
    });
}

bool readVersion(JsonReader& reader, std::optional<std::int64_t>& version) {
    version.reset();
    if (reader.skipNull()) return true;
    std::int64_t value = 0;
    if (!reader.readInteger(value)) return false;
    version = value;
    return true;
}

}  // namespace

void appendHitJson(std::string& out, const BinaryHit& hit) {
    out += "{\"path\":";
    appendJsonString(out, hit.path);
    out += ",\"archs\":";
    appendStringArray(out, hit.archs);
    out += ",\"size\":";
    appendJsonInteger(out, hit.size);
    out += ",\"mtime\":";
    appendJsonNumber(out, hit.mtime);
    out += ",\"ctime\":";
    appendJsonNumber(out, hit.ctime);
    out += '}';
}

std::string encodeScanFile(const ScanFile& file) {
    std::string out;
    out.reserve(estimatedSize(file));
    out += "{\"version\":";
    appendJsonInteger(out, currentCacheVersion);
    out += ",\"date\":";
    appendJsonNumber(out, file.date);
    out += ",\"roots\":";
    appendStringArray(out, file.roots);
    out += ",\"hits\":[";
    for (std::size_t i = 0; i < file.hits.size(); ++i) {
        if (i > 0) out += ',';
        appendHitJson(out, file.hits[i]);
    }
    out += "],\"signatures\":";
    appendSignatures(out, file.signatures);
    out += '}';
    return out;
}

std::optional<ScanFile> decodeScanFile(std::string_view text) {
    JsonReader reader(text);
    ScanFile file;
    bool hasDate = false, hasRoots = false, hasHits = false;
    const bool parsed = reader.readObject([&](std::string_view key) {
        if (key == "version") return readVersion(reader, file.version);
        if (key == "date") return hasDate = reader.readNumber(file.date);
        if (key == "roots") return hasRoots = readStringArray(reader, file.roots);
        if (key == "hits") return hasHits = readHits(reader, file.hits);
        if (key == "signatures") return readSignatures(reader, file.signatures);
        return reader.skipValue();
    });
    if (!parsed || !reader.atEnd() || !hasDate || !hasRoots || !hasHits) return std::nullopt;
    return file;
}

}  // namespace morvane
