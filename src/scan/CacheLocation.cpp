#include "scan/CacheLocation.hpp"

#include <filesystem>
#include <system_error>

#include "platform/WholeFile.hpp"
#include "scan/CleanCache.hpp"

namespace morvane {

namespace {

constexpr const char* productFolder = "/Morvane";
constexpr const char* predecessorCacheRelative = "/Quillfen/last-scan.json";
constexpr const char* cacheFileName = "/last-scan.json";
// No save takes this long, so an older temporary file is debris of a process that was killed.
constexpr std::chrono::hours staleTemporaryAge{1};
constexpr const char* plainFileRecordName = "last-scan-plain-files.bin";

}  // namespace

std::string cacheFilePath(const Paths& paths) {
    const std::string folder = paths.applicationSupport() + productFolder;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    removeStaleTemporaries(folder, staleTemporaryAge);
    return folder + cacheFileName;
}

std::optional<ScanFile> readCacheFile(const std::string& path, unsigned threads) {
    auto reading = CacheFileReading::start(path, threads);
    if (!reading) return std::nullopt;
    return std::move(*reading).finish();
}

std::optional<CacheFileReading> CacheFileReading::start(const std::string& path, unsigned threads) {
    auto text = readWholeFile(path);
    if (!text) return std::nullopt;
    auto owned = std::make_unique<const std::string>(std::move(*text));
    auto read = decodeScanFileWithoutSignatures(*owned, threads);
    if (!read || !read->file.version || *read->file.version < currentCacheVersion)
        return std::nullopt;
    dropUncleanPaths(read->file);
    return CacheFileReading(std::move(owned), std::move(*read));
}

std::optional<ScanFile> CacheFileReading::finish() && {
    auto signatures = decodeScanFileSignatures(read_.signaturesText);
    if (!signatures) return std::nullopt;
    dropUncleanSignatures(*signatures);
    read_.file.signatures = std::move(*signatures);
    return std::move(read_.file);
}

std::string plainFileRecordPath(const std::string& cacheFile) {
    return (std::filesystem::path(cacheFile).parent_path() / plainFileRecordName).string();
}

std::string predecessorCacheFilePath(const Paths& paths) {
    return paths.applicationSupport() + predecessorCacheRelative;
}

}  // namespace morvane
