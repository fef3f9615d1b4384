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
    auto read = std::move(*reading).finish();
    if (!read) return std::nullopt;
    return std::move(read->file);
}

std::optional<CacheFileReading> CacheFileReading::start(const std::string& path, unsigned threads) {
    auto text = readWholeFile(path);
    if (!text) return std::nullopt;
    auto owned = std::make_shared<const std::string>(std::move(*text));
    // The hits and signatures are judged as they are read, on the decoding's threads.
    auto read = decodeScanFileWithoutSignatures(*owned, threads, isKeptCachePath);
    if (!read || !read->file.version || *read->file.version < currentCacheVersion)
        return std::nullopt;
    const std::size_t roots = read->file.roots.size();
    dropUncleanRoots(read->file.roots);
    const bool whole =
        *read->file.version == currentCacheVersion && read->file.roots.size() == roots;
    return CacheFileReading(std::move(owned), std::move(*read), whole);
}

namespace {

bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text with where its date lies: the text it was read from and the blanks after it.
CacheFileText withDate(std::shared_ptr<const std::string> text, std::string_view dateText) {
    const auto dateAt = static_cast<std::size_t>(dateText.data() - text->data());
    std::size_t end = dateAt + dateText.size();
    while (end < text->size() && isJsonBlank((*text)[end])) ++end;
    return {std::move(text), dateAt, end - dateAt};
}

}  // namespace

std::optional<ReadCacheFile> CacheFileReading::finish() && {
    auto signatures = decodeScanFileSignatures(read_);
    if (!signatures) return std::nullopt;
    read_.file.signatures = std::move(*signatures);
    ReadCacheFile read{std::move(read_.file), std::nullopt};
    if (whole_ && read_.dropped == 0) read.text = withDate(std::move(text_), read_.dateText);
    return read;
}

std::string plainFileRecordPath(const std::string& cacheFile) {
    return (std::filesystem::path(cacheFile).parent_path() / plainFileRecordName).string();
}

std::string predecessorCacheFilePath(const Paths& paths) {
    return paths.applicationSupport() + predecessorCacheRelative;
}

}  // namespace morvane
