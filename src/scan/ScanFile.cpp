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

// Levels open around one hit or one signature entry: the record's object and the hits' array or
// the signatures' object. A run is read at that depth, so it nests as deeply as with the rest.
constexpr int entryDepth = 2;

// What one decoding is asked to do, and what it left out.
struct Decoding {
    unsigned threads = 1;
    PathFilter keep = nullptr;
    std::size_t dropped = 0;
};

std::size_t dropRefused(std::vector<BinaryHit>& hits, PathFilter keep) {
    if (!keep) return 0;
    return std::erase_if(hits, [keep](const BinaryHit& hit) { return !keep(hit.path); });
}

// Reads the elements of `text` (hits separated by commas, nothing else) into `hits`.
bool readHitRun(std::string_view text, PathFilter keep, std::vector<BinaryHit>& hits,
                std::size_t& dropped) {
    JsonReader reader(text, entryDepth);
    do {
        if (!readBinaryHit(reader, hits.emplace_back())) return false;
    } while (reader.consumeComma());
    if (!reader.atEnd()) return false;
    dropped += dropRefused(hits, keep);
    return true;
}

// Reads the value of the signature entry of `root`, and hands it to `store` unless `keep`
// refuses the root.
template <typename Store>
bool readSignatureEntry(JsonReader& reader, std::string_view root, PathFilter keep,
                        std::size_t& dropped, Store store) {
    SignInfo info;
    if (!readSignInfo(reader, info)) return false;
    if (keep && !keep(root)) {
        ++dropped;
    } else {
        store(std::string(root), std::move(info));
    }
    return true;
}

// Reads `"root":{…}` members separated by commas, nothing else, into `entries`.
bool readSignatureRun(std::string_view text, PathFilter keep, SignatureEntries& entries,
                      std::size_t& dropped) {
    JsonReader reader(text, entryDepth);
    return reader.readMembers([&](std::string_view root) {
        return readSignatureEntry(reader, root, keep, dropped, [&](std::string key, SignInfo info) {
            entries.emplace_back(std::move(key), std::move(info));
        });
    });
}

// Reads the elements between each pair of neighbouring cuts (the opening bracket or brace,
// commas between the elements, the closing one) with readRun(text, keep, part, dropped), one run
// each, on up to `threads` threads; absent when a run fails.
template <typename Part, typename ReadRun>
std::optional<std::vector<Part>> readRuns(std::string_view text,
                                          const std::vector<std::size_t>& cuts, Decoding& decoding,
                                          ReadRun readRun) {
    const std::size_t runs = cuts.size() - 1;
    std::vector<Part> parts(runs);
    std::vector<std::size_t> dropped(runs, 0);
    std::vector<char> read(runs, 0);
    runInParallel(runs, decoding.threads, [&](std::size_t run) {
        const std::size_t from = cuts[run] + 1;
        read[run] = readRun(text.substr(from, cuts[run + 1] - from), decoding.keep, parts[run],
                            dropped[run]);
    });
    if (std::find(read.begin(), read.end(), 0) != read.end()) return std::nullopt;
    for (const std::size_t count : dropped) decoding.dropped += count;
    return parts;
}

bool readHitRuns(std::string_view array, const std::vector<std::size_t>& cuts, Decoding& decoding,
                 std::vector<BinaryHit>& hits) {
    auto parts = readRuns<std::vector<BinaryHit>>(array, cuts, decoding, readHitRun);
    if (!parts) return false;
    std::size_t total = 0;
    for (const auto& part : *parts) total += part.size();
    hits.reserve(total);
    for (auto& part : *parts) std::move(part.begin(), part.end(), std::back_inserter(hits));
    return true;
}

// Rough bytes of one hit in a cache, to spread the guessed cuts.
constexpr std::size_t bytesPerHit = 256;
// Text searched as one part of a search on several threads.
constexpr std::size_t searchPart = 1 << 20;

// The offset of the last `pattern` in `text`, or npos, searched forward in parts on up to
// `threads` threads: a backward search of a long text goes byte by byte.
std::size_t findLast(std::string_view text, std::string_view pattern, unsigned threads) {
    const std::size_t parts = threads == 1 ? 1 : text.size() / searchPart + 1;
    std::vector<std::size_t> last(parts, std::string_view::npos);
    runInParallel(parts, threads, [&](std::size_t part) {
        // Each part holds the patterns that start within its share of the text.
        const std::size_t from = text.size() * part / parts;
        const std::size_t to = text.size() * (part + 1) / parts;
        const std::string_view searched = text.substr(from, to - from + pattern.size() - 1);
        for (std::size_t at = searched.find(pattern); at != std::string_view::npos;
             at = searched.find(pattern, at + 1))
            last[part] = from + at;
    });
    for (std::size_t part = parts; part-- > 0;)
        if (last[part] != std::string_view::npos) return last[part];
    return std::string_view::npos;
}

// Cuts of an array or object as this program writes it, opened at `text`'s first byte and closed
// at `close`, guessed without a pass over its text: the comma of the first `separator` (the end
// of one element, a comma, the start of the next) after evenly spread offsets. Only a guess, at
// worst inside a string or a nested value: a run then fails.
std::vector<std::size_t> spreadCuts(std::string_view text, std::size_t close, std::size_t runs,
                                    std::string_view separator) {
    const std::size_t comma = separator.find(',');
    std::vector<std::size_t> cuts{0};
    for (std::size_t run = 1; run < runs; ++run) {
        const std::size_t at = text.find(separator, std::max(cuts.back(), close * run / runs));
        if (at == std::string_view::npos || at + comma >= close) break;
        cuts.push_back(at + comma);
    }
    cuts.push_back(close);
    return cuts;
}

// Cuts of the hits array as this program writes it: spread ones, and the bracket of the last
// "}]," before "signatures".
std::optional<std::vector<std::size_t>> guessedCuts(std::string_view array, std::size_t runs,
                                                    unsigned threads) {
    const std::size_t last = findLast(array, "}],\"signatures\":", threads);
    if (last == std::string_view::npos) return std::nullopt;
    return spreadCuts(array, last + 1, runs, "},{");
}

// Reads the hits array in runs cut at commas between its elements. A run is read exactly as the
// array's reader would read that stretch, and each must end exactly at its cut, so the result
// (and whether the text is accepted) is the same as one reader's: each run then starts where the
// one before it ended, after a comma, as one reader's next element would. The cuts are guessed
// first, which costs no pass over the text; when the guess fails they are found by one, and a
// misjudged shape of a damaged text only makes a run fail.
bool readHitsInRuns(JsonReader& reader, std::vector<BinaryHit>& hits, Decoding& decoding) {
    hits.clear();
    if (!reader.atArray()) return false;
    const std::string_view rest = reader.remaining();
    const unsigned threads = decoding.threads;
    const std::size_t guessedRuns = threads == 1 ? 1 : rest.size() / (hitsPerRun * bytesPerHit);
    if (guessedRuns > 1) {
        const auto cuts = guessedCuts(rest, guessedRuns, threads);
        Decoding attempt{threads, decoding.keep};
        if (cuts && readHitRuns(rest, *cuts, attempt, hits)) {
            decoding.dropped += attempt.dropped;
            reader.advance(cuts->back() + 1);
            return true;
        }
        hits.clear();
    }
    const auto shape = shapeOfArray(rest);
    const std::size_t runs = shape ? runCount(shape->commas.size() + 1, threads) : 1;
    if (runs == 1) {
        if (!readHits(reader, hits)) return false;
        decoding.dropped += dropRefused(hits, decoding.keep);
        return true;
    }
    std::vector<std::size_t> cuts{0};  // the '[' and then the commas that end each run
    for (std::size_t run = 1; run < runs; ++run)
        cuts.push_back(shape->commas[shape->commas.size() * run / runs]);
    cuts.push_back(shape->close);
    if (!readHitRuns(rest, cuts, decoding, hits)) return false;
    reader.advance(shape->close + 1);
    return true;
}

// Rough signature entries of one run and bytes of one entry, to spread the guessed cuts.
constexpr std::size_t signaturesPerRun = 2048;
constexpr std::size_t bytesPerSignature = 128;
constexpr std::string_view jsonWhitespace = " \t\n\r";

// The signatures' object at the start of `rest` (whitespace aside) when it is the record's last
// member: from its brace to the closing one that only the record's closing brace follows. Absent
// when the text does not have that shape; that it is the object's own brace is for its runs to
// show.
std::optional<std::string_view> lastObject(std::string_view rest) {
    const std::size_t open = rest.find_first_not_of(jsonWhitespace);
    const std::size_t end = rest.find_last_not_of(jsonWhitespace);
    if (open == std::string_view::npos || rest[open] != '{' || end <= open || rest[end] != '}')
        return std::nullopt;
    const std::size_t close = rest.find_last_not_of(jsonWhitespace, end - 1);
    if (close <= open || rest[close] != '}') return std::nullopt;
    return rest.substr(open, close + 1 - open);
}

// Reads the signatures as the record's last member, in runs cut between their entries as the
// hits' runs are, and passes over them. The runs' entries then are one reader's, which would also
// find nothing but the record's end after them. False when they are not the last member, or are
// not valid: only the reader of the whole tells these apart.
bool readLastSignaturesInRuns(JsonReader& reader, Decoding& decoding,
                              std::vector<SignatureEntries>& entries) {
    const std::string_view rest = reader.remaining();
    const auto object = lastObject(rest);
    if (!object) return false;
    const std::size_t close = object->size() - 1;
    entries.clear();
    if (object->find_first_not_of(jsonWhitespace, 1) < close) {
        const std::size_t runs =
            decoding.threads == 1
                ? 1
                : std::max<std::size_t>(1, object->size() / (signaturesPerRun * bytesPerSignature));
        Decoding attempt{decoding.threads, decoding.keep};
        auto read = readRuns<SignatureEntries>(*object, spreadCuts(*object, close, runs, "\"},\""),
                                               attempt, readSignatureRun);
        if (!read) return false;
        decoding.dropped += attempt.dropped;
        entries = std::move(*read);
    }
    reader.advance(static_cast<std::size_t>(object->data() - rest.data()) + object->size());
    return true;
}

// Absent or null means no signatures.
bool readSignatures(JsonReader& reader, PathFilter keep, SignatureMap& signatures,
                    std::size_t& dropped) {
    signatures.clear();
    if (reader.skipNull()) return true;
    return reader.readObject([&](std::string_view key) {
        return readSignatureEntry(reader, key, keep, dropped, [&](std::string root, SignInfo info) {
            signatures.insert_or_assign(std::move(root), std::move(info));
        });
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
                                                                         unsigned threads,
                                                                         PathFilter keep) {
    JsonReader reader(text);
    ScanFileWithoutSignatures read;
    read.keep = keep;
    ScanFile& file = read.file;
    Decoding decoding{threads, keep};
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
        if (key == "hits") return hasHits = readHitsInRuns(reader, file.hits, decoding);
        if (key == "signatures") {
            read.signaturesText = {};
            if (readLastSignaturesInRuns(reader, decoding, read.signatureRuns))
                return read.signaturesRead = true;
            read.signaturesRead = false;
            read.signatureRuns.clear();
            const std::size_t from = text.size() - reader.remaining().size();
            if (!reader.skipValue()) return false;
            read.signaturesText = text.substr(from, text.size() - reader.remaining().size() - from);
            return true;
        }
        return reader.skipValue();
    });
    if (!parsed || !reader.atEnd() || !hasDate || !hasRoots || !hasHits) return std::nullopt;
    read.dropped = decoding.dropped;
    return read;
}

std::optional<SignatureMap> decodeScanFileSignatures(ScanFileWithoutSignatures& read) {
    SignatureMap signatures;
    if (read.signaturesRead) {
        std::size_t total = 0;
        for (const auto& run : read.signatureRuns) total += run.size();
        signatures.reserve(total);
        // From the last entry back, so that the last of equal roots is the one kept.
        for (auto run = read.signatureRuns.rbegin(); run != read.signatureRuns.rend(); ++run)
            for (auto entry = run->rbegin(); entry != run->rend(); ++entry)
                signatures.emplace(std::move(*entry));
        read.signatureRuns.clear();
        return signatures;
    }
    if (read.signaturesText.empty()) return signatures;
    JsonReader reader(read.signaturesText, entryDepth - 1);  // within the record's object
    if (!readSignatures(reader, read.keep, signatures, read.dropped) || !reader.atEnd())
        return std::nullopt;
    return signatures;
}

std::optional<ScanFile> decodeScanFile(std::string_view text, unsigned threads) {
    auto read = decodeScanFileWithoutSignatures(text, threads);
    if (!read) return std::nullopt;
    auto signatures = decodeScanFileSignatures(*read);
    if (!signatures) return std::nullopt;
    read->file.signatures = std::move(*signatures);
    return std::move(read->file);
}

}  // namespace morvane
