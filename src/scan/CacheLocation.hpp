#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Paths.hpp"
#include "scan/CacheFileText.hpp"
#include "scan/ScanFile.hpp"

namespace morvane {

// <application support>/Morvane/last-scan.json; creates the Morvane folder when missing
// (a failure is ignored) and removes the temporary files of saves older than an hour in it.
[[nodiscard]] std::string cacheFilePath(const Paths& paths);
// The record of the files the last scan found not to be Mach-O, beside the cache file.
[[nodiscard]] std::string plainFileRecordPath(const std::string& cacheFile);
// The content of the cache file at `path`; absent when it is missing, unreadable, not a cache or
// of an older version. The window and the command line accept the same caches this way.
[[nodiscard]] std::optional<ScanFile> readCacheFile(const std::string& path, unsigned threads = 1);
// A cache file read whole: its record and, when the record is all its text holds (of the
// current version, nothing dropped for an unclean path), that text.
struct ReadCacheFile {
    ScanFile file;
    std::optional<CacheFileText> text;
};
// A cache file read in two steps, for a walk that needs its hits at once and its signatures only
// later. The signatures' entries are read with the hits, on their threads, as far as the file is
// laid out as this program writes it; else the text stays until they are read from it.
class CacheFileReading {
  public:
    // Absent when readCacheFile would be, as far as the file without its signatures shows.
    [[nodiscard]] static std::optional<CacheFileReading> start(const std::string& path,
                                                               unsigned threads = 1);
    // The record without its signatures; its hits may be taken.
    [[nodiscard]] ScanFile& file() { return read_.file; }
    // The whole record, as readCacheFile gives it; absent when the signatures are not valid.
    [[nodiscard]] std::optional<ReadCacheFile> finish() &&;

  private:
    CacheFileReading(std::shared_ptr<const std::string> text, ScanFileWithoutSignatures read,
                     bool whole)
        : text_(std::move(text)), read_(std::move(read)), whole_(whole) {}

    std::shared_ptr<const std::string> text_;  // where the signatures' text lies
    ScanFileWithoutSignatures read_;
    bool whole_;  // so far the record is all the text holds
};
// <application support>/Quillfen/last-scan.json; creates nothing.
[[nodiscard]] std::string predecessorCacheFilePath(const Paths& paths);

}  // namespace morvane
