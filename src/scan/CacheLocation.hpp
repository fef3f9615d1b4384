#pragma once

#include <optional>
#include <string>

#include "platform/Paths.hpp"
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
// <application support>/Quillfen/last-scan.json; creates nothing.
[[nodiscard]] std::string predecessorCacheFilePath(const Paths& paths);

}  // namespace morvane
