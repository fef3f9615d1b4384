#include "scan/ScanFile.hpp"

#include <algorithm>

#include "model/JsonReader.hpp"
#include "model/JsonWriter.hpp"

namespace morvane {

namespace {

// Rough bytes per hit besides its path and CPU names, to size the output once.
constexpr std::size_t hitOverhead = 96;
constexpr std::size_t signatureOverhead = 48;

template <typename Hits>
std::size_t estimatedSize(const std::vector<std::string>& roots, const Hits& hits,
                          const SignatureMap& signatures) {
    std::size_t size = 128;
    for (const auto& root : roots) size += root.size() + 4;
    for (const auto& hit : hits) {
        size += hit.path.size() + hitOverhead;
        for (const auto& arch : hit.archs) size += arch.size() + 3;
    }
    for (const auto& [root, info] : signatures)
        size += root.size() + info.vendor.size() + signatureOverhead;
    return size;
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
        out += ':';
        appendJson(out, entries[i]->second);
    }
    out += '}';
}

bool readHits(JsonReader& reader, std::vector<BinaryHit>& hits) {
    hits.clear();
    return reader.readArray([&] { return readBinaryHit(reader, hits.emplace_back()); });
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

// The hits are a plain list or the Scanner's shared blocks.
template <typename Hits>
std::string encode(double date, const std::vector<std::string>& roots, const Hits& hits,
                   const SignatureMap& signatures) {
    std::string out;
    out.reserve(estimatedSize(roots, hits, signatures));
    out += "{\"version\":";
    appendJsonInteger(out, currentCacheVersion);
    out += ",\"date\":";
    appendJsonNumber(out, date);
    out += ",\"roots\":";
    appendJsonStringArray(out, roots);
    out += ",\"hits\":[";
    bool first = true;
    for (const auto& hit : hits) {
        if (!first) out += ',';
        first = false;
        appendJson(out, hit);
    }
    out += "],\"signatures\":";
    appendSignatures(out, signatures);
    out += '}';
    return out;
}

}  // namespace

std::string encodeScanFile(const ScanFile& file) {
    return encode(file.date, file.roots, file.hits, file.signatures);
}

std::string encodeScanFile(const ScanFileParts& file) {
    return encode(file.date, file.roots, file.hits, file.signatures);
}

std::optional<ScanFile> decodeScanFile(std::string_view text) {
    JsonReader reader(text);
    ScanFile file;
    bool hasDate = false, hasRoots = false, hasHits = false;
    const bool parsed = reader.readObject([&](std::string_view key) {
        if (key == "version") return readVersion(reader, file.version);
        if (key == "date") return hasDate = reader.readNumber(file.date);
        if (key == "roots") return hasRoots = readJsonStringArray(reader, file.roots);
        if (key == "hits") return hasHits = readHits(reader, file.hits);
        if (key == "signatures") return readSignatures(reader, file.signatures);
        return reader.skipValue();
    });
    if (!parsed || !reader.atEnd() || !hasDate || !hasRoots || !hasHits) return std::nullopt;
    return file;
}

}  // namespace morvane
