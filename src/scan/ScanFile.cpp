#include "scan/ScanFile.hpp"

#include <algorithm>
#include <iterator>

#include "model/JsonReader.hpp"
#include "model/JsonWriter.hpp"
#include "scan/ParallelParts.hpp"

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

// Hits written or read as one run: fewer are not worth handing to another thread. Runs are many
// and small, so that a thread the system sets aside for a while delays only a small one.
constexpr std::size_t hitsPerRun = 2048;

std::size_t runCount(std::size_t hits, unsigned threads) {
    if (threads == 1) return 1;
    return std::max<std::size_t>(1, hits / hitsPerRun);
}

// The hits are a plain list or the Scanner's shared blocks.
template <typename Hits>
void appendHits(std::string& out, const Hits& hits, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += ',';
        appendJson(out, hits[i]);
    }
}

// The hits as the elements of a JSON array, without its brackets.
template <typename Hits>
void appendHitList(std::string& out, const Hits& hits, unsigned threads) {
    const std::size_t runs = runCount(hits.size(), threads);
    if (runs == 1) {
        appendHits(out, hits, 0, hits.size());
        return;
    }
    std::vector<std::string> texts(runs);
    runInParallel(runs, threads, [&](std::size_t run) {
        const std::size_t from = hits.size() * run / runs, to = hits.size() * (run + 1) / runs;
        std::size_t size = 0;
        for (std::size_t i = from; i < to; ++i) size += hits[i].path.size() + hitOverhead;
        texts[run].reserve(size);
        appendHits(texts[run], hits, from, to);
    });
    for (std::size_t run = 0; run < runs; ++run) {
        if (run > 0) out += ',';
        out += texts[run];
    }
}

// The offsets of the commas between the elements of the array that starts at `text`'s first
// byte, and the offset of its closing bracket; nothing when no closing bracket is found. Only
// the structure is looked at (brackets, braces, strings and their escapes), not the values.
struct ArrayShape {
    std::vector<std::size_t> commas;
    std::size_t close = 0;
};

// The offset of the quote that ends the string whose text starts at `from`, or npos. Strings
// are most of a cache's bytes, so they are passed over by a search for quotes.
std::size_t endOfString(std::string_view text, std::size_t from) {
    for (std::size_t quote = text.find('"', from); quote != std::string_view::npos;
         quote = text.find('"', quote + 1)) {
        std::size_t backslashes = 0;
        while (quote - backslashes > from && text[quote - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return quote;  // not itself escaped
    }
    return std::string_view::npos;
}

std::optional<ArrayShape> shapeOfArray(std::string_view text) {
    ArrayShape shape;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case '"':
                i = endOfString(text, i + 1);
                if (i == std::string_view::npos) return std::nullopt;
                break;
            case '[':
            case '{':
                ++depth;
                break;
            case ']':
            case '}':
                if (--depth == 0) {
                    shape.close = i;
                    return shape;
                }
                break;
            case ',':
                if (depth == 1) shape.commas.push_back(i);
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

// Reads the elements of `text` (hits separated by commas, nothing else) into `hits`.
bool readHitRun(std::string_view text, std::vector<BinaryHit>& hits) {
    JsonReader reader(text);
    do {
        if (!readBinaryHit(reader, hits.emplace_back())) return false;
    } while (reader.consumeComma());
    return reader.atEnd();
}

// Reads the elements between each pair of neighbouring cuts (the array's '[', commas between its
// elements, its ']') as one run each, on up to `threads` threads; false when a run fails.
bool readRuns(std::string_view array, const std::vector<std::size_t>& cuts, unsigned threads,
              std::vector<BinaryHit>& hits) {
    const std::size_t runs = cuts.size() - 1;
    std::vector<std::vector<BinaryHit>> parts(runs);
    std::vector<char> read(runs, 0);
    runInParallel(runs, threads, [&](std::size_t run) {
        const std::size_t from = cuts[run] + 1;
        read[run] = readHitRun(array.substr(from, cuts[run + 1] - from), parts[run]);
    });
    if (std::find(read.begin(), read.end(), 0) != read.end()) return false;
    std::size_t total = 0;
    for (const auto& part : parts) total += part.size();
    hits.reserve(total);
    for (auto& part : parts) std::move(part.begin(), part.end(), std::back_inserter(hits));
    return true;
}

// Rough bytes of one hit in a cache, to spread the guessed cuts.
constexpr std::size_t bytesPerHit = 256;

// Cuts of the hits array as this program writes it, guessed without a pass over its text: the
// comma of the first "},{" after evenly spread offsets, and the bracket of the last "}],"
// before "signatures". Only a guess, at worst inside a string: readRuns then fails.
std::optional<std::vector<std::size_t>> guessedCuts(std::string_view array, std::size_t runs) {
    const std::size_t last = array.rfind("}],\"signatures\":");
    if (last == std::string_view::npos) return std::nullopt;
    const std::size_t close = last + 1;
    std::vector<std::size_t> cuts{0};
    for (std::size_t run = 1; run < runs; ++run) {
        const std::size_t brace = array.find("},{", std::max(cuts.back(), close * run / runs));
        if (brace == std::string_view::npos || brace + 1 >= close) break;
        cuts.push_back(brace + 1);
    }
    cuts.push_back(close);
    return cuts;
}

// Reads the hits array in runs cut at commas between its elements. A run is read exactly as the
// array's reader would read that stretch, and each must end exactly at its cut, so the result
// (and whether the text is accepted) is the same as one reader's: each run then starts where the
// one before it ended, after a comma, as one reader's next element would. The cuts are guessed
// first, which costs no pass over the text; when the guess fails they are found by one, and a
// misjudged shape of a damaged text only makes a run fail.
bool readHitsInRuns(JsonReader& reader, std::vector<BinaryHit>& hits, unsigned threads) {
    hits.clear();
    if (!reader.atArray()) return false;
    const std::string_view rest = reader.remaining();
    const std::size_t guessedRuns = threads == 1 ? 1 : rest.size() / (hitsPerRun * bytesPerHit);
    if (guessedRuns > 1) {
        const auto cuts = guessedCuts(rest, guessedRuns);
        if (cuts && readRuns(rest, *cuts, threads, hits)) {
            reader.advance(cuts->back() + 1);
            return true;
        }
        hits.clear();
    }
    const auto shape = shapeOfArray(rest);
    const std::size_t runs = shape ? runCount(shape->commas.size() + 1, threads) : 1;
    if (runs == 1) return readHits(reader, hits);
    std::vector<std::size_t> cuts{0};  // the '[' and then the commas that end each run
    for (std::size_t run = 1; run < runs; ++run)
        cuts.push_back(shape->commas[shape->commas.size() * run / runs]);
    cuts.push_back(shape->close);
    if (!readRuns(rest, cuts, threads, hits)) return false;
    reader.advance(shape->close + 1);
    return true;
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

// With no date, the text has none and `dateAt` says where it belongs.
template <typename Hits>
std::string encode(std::optional<double> date, const std::vector<std::string>& roots,
                   const Hits& hits, const SignatureMap& signatures, unsigned threads,
                   std::size_t* dateAt = nullptr) {
    std::string out;
    out.reserve(estimatedSize(roots, hits, signatures));
    out += "{\"version\":";
    appendJsonInteger(out, currentCacheVersion);
    out += ",\"date\":";
    if (dateAt) *dateAt = out.size();
    if (date) appendJsonNumber(out, *date);
    out += ",\"roots\":";
    appendJsonStringArray(out, roots);
    out += ",\"hits\":[";
    appendHitList(out, hits, threads);
    out += "],\"signatures\":";
    appendSignatures(out, signatures);
    out += '}';
    return out;
}

}  // namespace

std::string encodeScanFile(const ScanFile& file, unsigned threads) {
    return encode(file.date, file.roots, file.hits, file.signatures, threads);
}

std::string encodeScanFile(const ScanFileParts& file, unsigned threads) {
    return encode(file.date, file.roots, file.hits, file.signatures, threads);
}

UndatedScanFileText encodeUndatedScanFile(const ScanFileParts& file, unsigned threads) {
    UndatedScanFileText undated;
    undated.text =
        encode(std::nullopt, file.roots, file.hits, file.signatures, threads, &undated.dateAt);
    return undated;
}

std::string encodedScanFileDate(double date) {
    std::string text;
    appendJsonNumber(text, date);
    return text;
}

std::optional<ScanFileWithoutSignatures> decodeScanFileWithoutSignatures(std::string_view text,
                                                                         unsigned threads) {
    JsonReader reader(text);
    ScanFileWithoutSignatures read;
    ScanFile& file = read.file;
    bool hasDate = false, hasRoots = false, hasHits = false;
    const bool parsed = reader.readObject([&](std::string_view key) {
        if (key == "version") return readVersion(reader, file.version);
        if (key == "date") {
            const std::size_t from = text.size() - reader.remaining().size();
            hasDate = reader.readNumber(file.date);
            read.dateText = text.substr(from, text.size() - reader.remaining().size() - from);
            return hasDate;
        }
        if (key == "roots") return hasRoots = readJsonStringArray(reader, file.roots);
        if (key == "hits") return hasHits = readHitsInRuns(reader, file.hits, threads);
        if (key == "signatures") {
            const std::size_t from = text.size() - reader.remaining().size();
            if (!reader.skipValue()) return false;
            read.signaturesText = text.substr(from, text.size() - reader.remaining().size() - from);
            return true;
        }
        return reader.skipValue();
    });
    if (!parsed || !reader.atEnd() || !hasDate || !hasRoots || !hasHits) return std::nullopt;
    return read;
}

std::optional<SignatureMap> decodeScanFileSignatures(std::string_view text) {
    SignatureMap signatures;
    if (text.empty()) return signatures;
    JsonReader reader(text);
    if (!readSignatures(reader, signatures) || !reader.atEnd()) return std::nullopt;
    return signatures;
}

std::optional<ScanFile> decodeScanFile(std::string_view text, unsigned threads) {
    auto read = decodeScanFileWithoutSignatures(text, threads);
    if (!read) return std::nullopt;
    auto signatures = decodeScanFileSignatures(read->signaturesText);
    if (!signatures) return std::nullopt;
    read->file.signatures = std::move(*signatures);
    return std::move(read->file);
}

}  // namespace morvane
