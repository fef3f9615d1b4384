#include "support/NpmPackage.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "removal/AdminScript.hpp"

namespace morvane::test {

namespace fs = std::filesystem;

namespace {

std::string folderName(std::string nameAtVersion) {
    for (char& c : nameAtVersion)
        if (c == '/' || c == '@') c = '_';
    return nameAtVersion;
}

}  // namespace

std::optional<std::string> npmPackage(const std::string& nameAtVersion) {
    const fs::path cache = MORVANE_NPM_CACHE;
    const fs::path unpacked = cache / folderName(nameAtVersion);
    if (fs::exists(unpacked / "package")) return (unpacked / "package").string();
    // Tests run in parallel processes: each downloads into its own folder, the first rename wins.
    const fs::path download =
        cache / (folderName(nameAtVersion) + ".download." + std::to_string(getpid()));
    std::error_code ignored;
    fs::remove_all(download, ignored);
    fs::create_directories(download, ignored);
    const std::string command = "cd " + shellQuote(download.string()) +
                                " && timeout 180 npm pack --silent " + shellQuote(nameAtVersion) +
                                " >/dev/null 2>&1 && tar -xzf ./*.tgz && rm -f ./*.tgz";
    if (std::system(command.c_str()) != 0 || !fs::exists(download / "package")) {
        fs::remove_all(download, ignored);
        return std::nullopt;
    }
    fs::rename(download, unpacked, ignored);
    fs::remove_all(download, ignored);
    if (!fs::exists(unpacked / "package")) return std::nullopt;
    return (unpacked / "package").string();
}

}  // namespace morvane::test
