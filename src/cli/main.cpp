// morvane-scan: the scan engine without a window, for audits, scripts and fleets.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/Options.hpp"
#include "cli/Output.hpp"
#include "platform/BlockingMainQueue.hpp"
#include "platform/Paths.hpp"
#include "platform/WholeFile.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/ScanRoots.hpp"
#include "scan/Scanner.hpp"
#include "signing/MachOSignInfoLookup.hpp"

namespace {

using namespace morvane;

constexpr int exitSuccess = 0;
constexpr int exitOutputFailed = 1;
constexpr int exitUsage = 2;

int usageError(const std::string& message) {
    std::cerr << "morvane-scan: " << message << " (" << cli::usageText << ")\n";
    return exitUsage;
}

// Paths are absolute and without a trailing slash, as the walk reports them.
std::string absolutePath(const std::string& path) {
    std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    return absolute;
}

std::vector<std::string> rootsFor(const cli::Options& options, const Paths& paths) {
    if (options.paths.empty())
        return scanRoots(std::nullopt, options.deep ? Scope::deep : Scope::smart, paths.home());
    std::vector<std::string> roots;
    for (const auto& path : options.paths) roots.push_back(absolutePath(path));
    return roots;
}

void showProgressOnTerminal(Scanner& scanner) {
    if (!isatty(STDERR_FILENO)) return;
    scanner.addObserver([&scanner](ScannerField field) {
        if (field == ScannerField::scannedCount && scanner.scanning())
            std::fprintf(stderr, "\r\033[K%lld files examined  %s",
                         static_cast<long long>(scanner.scannedCount()),
                         scanner.currentPath().c_str());
        if (field == ScannerField::scanning && !scanner.scanning()) std::fputs("\r\033[K", stderr);
    });
}

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// A regular file (or a new one) is replaced atomically; an existing device or FIFO such as
// /dev/null or /dev/stdout is written to as it is, never replaced.
// A link to a regular file is followed, so that the file it names is replaced, not the link.
bool writeOutputFile(const std::string& target, const std::string& text) {
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) return writeFileAtomically(target, text);
    if (S_ISREG(info.st_mode)) {
        std::error_code error;
        const auto resolved = std::filesystem::canonical(target, error);
        return !error && writeFileAtomically(resolved.string(), text);
    }
    if (S_ISDIR(info.st_mode)) return false;
    const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, text);
    return close(fd) == 0 && written;
}

int run(const cli::Options& options) {
    SystemPaths paths;
    for (const auto& path : options.paths)
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(path)))
            return usageError("not a folder: " + path);
    BlockingMainQueue mainQueue;
    ScannerSettings settings;
    if (options.useCache) settings.cacheFile = cacheFilePath(paths);
    settings.walkThreads = options.threads;
    if (options.signatures) settings.signInfoLookup = machOSignInfoLookup();
    Scanner scanner(mainQueue, std::move(settings));
    if (options.all) scanner.setIntelOnly(false);
    showProgressOnTerminal(scanner);
    scanner.startScan(rootsFor(options, paths));
    // The finished scan starts the signature lookup; its closing publication regroups and saves.
    mainQueue.runUntil(
        [&scanner] { return !scanner.scanning() && !scanner.lookingUpSignatures(); });

    const std::string text = cli::renderOutput(scanner, options.format);
    if (options.outputFile) {
        if (!writeOutputFile(*options.outputFile, text)) {
            std::cerr << "morvane-scan: cannot write " << *options.outputFile << "\n";
            return exitOutputFailed;
        }
    } else if (!writeAll(STDOUT_FILENO, text)) {
        std::cerr << "morvane-scan: cannot write the output: " << std::strerror(errno) << "\n";
        return exitOutputFailed;
    }
    return exitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = cli::parseOptions({argv + 1, argv + argc});
    if (const auto* error = std::get_if<cli::UsageError>(&parsed))
        return usageError(error->message);
    const auto& options = std::get<cli::Options>(parsed);
    if (options.help) {
        std::cout << cli::usageText << "\n";
        return exitSuccess;
    }
    return run(options);
}
