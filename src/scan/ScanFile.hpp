#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/BinaryHit.hpp"
#include "model/HitList.hpp"
#include "model/SignInfo.hpp"

namespace morvane {

inline constexpr std::int64_t currentCacheVersion = 3;

// The scan cache record.
struct ScanFile {
    std::optional<std::int64_t> version;  // absent when the file had none
    double date = 0;                      // seconds since the reference date
    std::vector<std::string> roots;
    std::vector<BinaryHit> hits;
    SignatureMap signatures;
};

// The parts of a record that are held elsewhere, for writing them without a copy.
struct ScanFileParts {
    double date = 0;
    const std::vector<std::string>& roots;
    const HitList& hits;
    const SignatureMap& signatures;
};

// Compact JSON (no indentation) with all keys; "version" is always currentCacheVersion. Doubles
// round-trip exactly; infinities and NaN are written as 0. Bytes of paths and texts that are not
// valid UTF-8 are kept as surrogate escapes (see appendJsonString), so the file stays valid JSON.
// The hits of a large record are written, and read, in runs on up to `threads` threads (0: one
// per core); the text and the result do not depend on their number.
[[nodiscard]] std::string encodeScanFile(const ScanFile& file, unsigned threads = 1);
[[nodiscard]] std::string encodeScanFile(const ScanFileParts& file, unsigned threads = 1);
// The encoding of a record without its date: with any date, the record's encoding is the text up
// to `dateAt`, then encodedScanFileDate of the date, then the rest of the text.
struct UndatedScanFileText {
    std::string text;
    std::size_t dateAt = 0;
};
[[nodiscard]] UndatedScanFileText encodeUndatedScanFile(const ScanFileParts& file,
                                                        unsigned threads = 1);
// A record's date as its encoding writes it.
[[nodiscard]] std::string encodedScanFileDate(double date);
// Absent when the text is not JSON, a required key is missing, or a present value has the wrong
// type ("version", "signatures" and a hit's "ctime" may be missing or null; a hit without a ctime
// takes its mtime). Unknown keys are ignored. Does not judge the version.
[[nodiscard]] std::optional<ScanFile> decodeScanFile(std::string_view text, unsigned threads = 1);

// Which paths of a record a reader keeps: asked of each hit's path and each signature's root as
// they are read, on any thread. Null keeps every one.
using PathFilter = bool (*)(std::string_view path);

// The entries of a record's signatures in the text's order; put into one map in that order, the
// last of equal roots wins.
using SignatureEntries = std::vector<std::pair<std::string, SignInfo>>;

// The same decoding in two steps, for a reader that needs the hits at once and the signatures
// only later: the record without its signatures, and these either read already (when they are
// the record's last member, as this program writes them) or as the text of their value within
// `text` (empty when there is none), whose shape has been checked but not its content; and the
// text the date was read from, within `text` too.
struct ScanFileWithoutSignatures {
    ScanFile file;  // its signatures empty
    bool signaturesRead = false;
    std::vector<SignatureEntries> signatureRuns;  // when read, run by run in the text's order
    std::string_view signaturesText;              // when not
    std::string_view dateText;
    PathFilter keep = nullptr;  // as given, for the signatures read later
    std::size_t dropped = 0;    // hits and signature entries left out by `keep` so far
};
[[nodiscard]] std::optional<ScanFileWithoutSignatures> decodeScanFileWithoutSignatures(
    std::string_view text, unsigned threads = 1, PathFilter keep = nullptr);
// The signatures of such a record, taken from it; absent when they are not what decodeScanFile
// accepts.
[[nodiscard]] std::optional<SignatureMap> decodeScanFileSignatures(ScanFileWithoutSignatures& read);

}  // namespace morvane
