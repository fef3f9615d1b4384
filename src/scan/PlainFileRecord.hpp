#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/FileAttributes.hpp"

namespace morvane {

// A 64-bit hash of a file's path, size and stamps; never 0. Any change of path, size, inode,
// modification time or status-change time gives another fingerprint, except by a collision of
// the hash.
[[nodiscard]] std::uint64_t plainFileFingerprint(std::string_view path, std::int64_t size,
                                                 const FileStamp& stamp);

// The fingerprints of the regular files a scan read and found not to be Mach-O, so that the next
// scan passes over the unchanged ones without opening them. Eight bytes a file, in a sorted array.
//
// A file that changed is taken for unchanged only when its new fingerprint equals one in the
// record by chance: for a rescan that looks up M changed files in a record of N fingerprints the
// chance is at most M * N / 2^64 (1e6 * 1e6 files: below 1 in 18 million rescans).
class PlainFileRecord {
  public:
    PlainFileRecord() = default;
    // Any order; duplicates are dropped.
    explicit PlainFileRecord(std::vector<std::uint64_t> fingerprints);

    [[nodiscard]] bool contains(std::uint64_t fingerprint) const;
    [[nodiscard]] std::size_t size() const { return sorted_.size(); }
    [[nodiscard]] bool empty() const { return sorted_.empty(); }
    // Both records' fingerprints.
    [[nodiscard]] PlainFileRecord unitedWith(const PlainFileRecord& other) const;

    // The record as a file: a magic, the count, a checksum, then the fingerprints in ascending
    // order, all little-endian.
    [[nodiscard]] std::string encoded() const;
    // Absent for anything but an intact file of this format: wrong magic, a size that does not
    // match the count, fingerprints out of order or a checksum that does not match.
    [[nodiscard]] static std::optional<PlainFileRecord> decoded(std::string_view bytes);

    bool operator==(const PlainFileRecord&) const = default;

  private:
    std::vector<std::uint64_t> sorted_;  // strictly ascending
};

}  // namespace morvane
