#pragma once

#include <string>

#include "platform/Paths.hpp"

namespace morvane {

// <application support>/Morvane/last-scan.json; creates the Morvane folder when missing
// (a failure is ignored) and removes the temporary files of saves older than an hour in it.
[[nodiscard]] std::string cacheFilePath(const Paths& paths);
// The record of the files the last scan found not to be Mach-O, beside the cache file.
[[nodiscard]] std::string plainFileRecordPath(const std::string& cacheFile);
// <application support>/Quillfen/last-scan.json; creates nothing.
[[nodiscard]] std::string predecessorCacheFilePath(const Paths& paths);

}  // namespace morvane
