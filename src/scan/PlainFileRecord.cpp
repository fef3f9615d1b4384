/*
 * Keeps 64-bit file fingerprints as a sorted vector without duplicates and converts it to and from
 * a checksummed byte string. Construction sorts, uniting merges in order and decoding refuses
 * input out of order, so lookups can use binary search. One word hash makes both fingerprints and
 * checksum. Words are written lowest byte first, whatever the machine's byte order.
 */
#include "scan/PlainFileRecord.hpp"

#include <algorithm>
#include <iterator>

namespace morvane {

namespace {

constexpr std::string_view magic = "MVPLAIN1";
constexpr std::size_t wordSize = 8;
// That is 8 + 2 * 8 = 24 bytes, so a record of three fingerprints takes 48.
constexpr std::size_t headerSize = magic.size() + 2 * wordSize;  // magic, count, checksum

// MurmurHash64A, fed one 64-bit word at a time.
class WordHash {
  public:
    explicit WordHash(std::uint64_t length) : hash_(seed ^ (length * multiplier)) {}

    void add(std::uint64_t word) {
        word *= multiplier;
        word ^= word >> shift;
        word *= multiplier;
        hash_ ^= word;
        hash_ *= multiplier;
    }
    // The bytes as little-endian words, the last one padded with zeros.
    void add(std::string_view bytes) {
        for (std::size_t at = 0; at < bytes.size(); at += wordSize) {
            std::uint64_t word = 0;
            // Eleven bytes make two words: eight bytes, then three with the upper five bytes zero.
            const std::size_t n = std::min(wordSize, bytes.size() - at);
            for (std::size_t i = 0; i < n; ++i)
                word |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
            add(word);
        }
    }
    [[nodiscard]] std::uint64_t value() const {
        std::uint64_t hash = hash_;
        hash ^= hash >> shift;
        hash *= multiplier;
        hash ^= hash >> shift;
        return hash;
    }

  private:
    static constexpr std::uint64_t multiplier = 0xc6a4a7935bd1e995;
    static constexpr std::uint64_t seed = 0x6d6f7276616e6521;
    static constexpr int shift = 47;
    std::uint64_t hash_;
};

std::uint64_t checksumOf(const std::vector<std::uint64_t>& words) {
    WordHash hash(words.size() * wordSize);
    for (const auto word : words) hash.add(word);
    return hash.value();
}

void appendWord(std::string& out, std::uint64_t word) {
    for (std::size_t i = 0; i < wordSize; ++i) out += static_cast<char>((word >> (8 * i)) & 0xFF);
}

std::uint64_t wordAt(std::string_view bytes, std::size_t offset) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < wordSize; ++i)
        word |= std::uint64_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
    return word;
}

}  // namespace

std::uint64_t plainFileFingerprint(std::string_view path, std::int64_t size,
                                   const FileStamp& stamp) {
    // The length counts the path unpadded, so paths that differ only in trailing zero bytes still
    // start from different states.
    WordHash hash(path.size() + 4 * wordSize);
    hash.add(path);
    hash.add(static_cast<std::uint64_t>(size));
    hash.add(stamp.inode);
    hash.add(static_cast<std::uint64_t>(stamp.modificationNanos));
    hash.add(static_cast<std::uint64_t>(stamp.statusChangeNanos));
    const std::uint64_t fingerprint = hash.value();
    // Callers use 0 for "no fingerprint", so a hash of 0 is moved to 1.
    return fingerprint == 0 ? 1 : fingerprint;
}

PlainFileRecord::PlainFileRecord(std::vector<std::uint64_t> fingerprints)
    : sorted_(std::move(fingerprints)) {
    std::sort(sorted_.begin(), sorted_.end());
    // unique only drops equal neighbours, so it relies on the sort before it.
    sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
}

bool PlainFileRecord::contains(std::uint64_t fingerprint) const {
    return std::binary_search(sorted_.begin(), sorted_.end(), fingerprint);
}

PlainFileRecord PlainFileRecord::unitedWith(const PlainFileRecord& other) const {
    PlainFileRecord united;
    united.sorted_.reserve(sorted_.size() + other.sorted_.size());
    // Needs both inputs sorted; {1, 3} and {3, 5} give {1, 3, 5}.
    std::set_union(sorted_.begin(), sorted_.end(), other.sorted_.begin(), other.sorted_.end(),
                   std::back_inserter(united.sorted_));
    return united;
}

std::string PlainFileRecord::encoded() const {
    std::string out;
    out.reserve(headerSize + sorted_.size() * wordSize);
    out += magic;
    appendWord(out, sorted_.size());
    appendWord(out, checksumOf(sorted_));
    for (const auto fingerprint : sorted_) appendWord(out, fingerprint);
    return out;
}

std::optional<PlainFileRecord> PlainFileRecord::decoded(std::string_view bytes) {
    if (bytes.size() < headerSize || !bytes.starts_with(magic)) return std::nullopt;
    const std::uint64_t count = wordAt(bytes, magic.size());
    // Checked before reserve, so a damaged count cannot ask for a huge allocation. Dividing the
    // size avoids the overflow that multiplying the count could cause. With 50 bytes, 26 follow
    // the header: 26 / 8 is 3, but the remainder of 2 refuses them.
    if (count != (bytes.size() - headerSize) / wordSize ||
        (bytes.size() - headerSize) % wordSize != 0)
        return std::nullopt;
    PlainFileRecord record;
    record.sorted_.reserve(count);
    for (std::size_t at = headerSize; at < bytes.size(); at += wordSize) {
        const std::uint64_t fingerprint = wordAt(bytes, at);
        // Equal neighbours are refused as well, which keeps the rule the constructor establishes.
        if (!record.sorted_.empty() && fingerprint <= record.sorted_.back()) return std::nullopt;
        record.sorted_.push_back(fingerprint);
    }
    // The checksum is the header's last word, at offset 16, and covers the fingerprints in order.
    if (checksumOf(record.sorted_) != wordAt(bytes, magic.size() + wordSize)) return std::nullopt;
    return record;
}

}  // namespace morvane
