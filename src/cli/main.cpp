// morvane-scan: the scan engine without a window, for audits, scripts and fleets.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "cli/AppleTrust.hpp"
#include "cli/ExitStatus.hpp"
#include "cli/HelpText.hpp"
#include "cli/HitStream.hpp"
#include "cli/LeftoverPreview.hpp"
#include "cli/Options.hpp"
#include "cli/Output.hpp"
#include "cli/OutputTarget.hpp"
#include "cli/Progress.hpp"
#include "homebrew/BrewMigration.hpp"
#include "platform/BlockingMainQueue.hpp"
#include "platform/Paths.hpp"
#include "platform/WholeFile.hpp"
#include "scan/CacheLocation.hpp"
#include "scan/ScanRoots.hpp"
#include "scan/Scanner.hpp"
#include "signing/MachOSignInfoLookup.hpp"

namespace {

using namespace morvane;
using namespace morvane::cli;

int usageError(const std::string& message) {
    std::cerr << "morvane-scan: " << message << " (" << usageLine << ")\n";
    return exitUsage;
}

struct Roots {
    std::vector<std::string> walked;
    bool someUnlisted = false;  // a given root could not be listed
};

// The roots to walk, or the usage error that stops the run. A given root that cannot be listed
// is named on standard error and left out.
std::variant<Roots, UsageError> rootsFor(const Options& options, const Paths& paths) {
    if (options.paths.empty())
        return Roots{
            scanRoots(std::nullopt, options.deep ? Scope::deep : Scope::smart, paths.home())};
    std::vector<GivenRoot> given;
    for (const auto& path : options.paths) {
        given.push_back(resolveGivenRoot(path));
        if (given.back().status == GivenRoot::Status::notAFolder)
            return UsageError{"not a folder: " + path};
    }
    Roots roots;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (given[i].status == GivenRoot::Status::folder) {
            roots.walked.push_back(given[i].path);
            continue;
        }
        std::cerr << "morvane-scan: cannot list " << options.paths[i] << ": " << given[i].reason
                  << "\n";
        roots.someUnlisted = true;
    }
    roots.walked = withoutOverlappingRoots(roots.walked);
    return roots;
}

// Prints the leftovers of the given bundles; scans nothing and moves nothing.
int previewLeftovers(const Options& options) {
    SystemPaths paths;
    PlistBundleInfo bundleInfo;
    const auto preview = leftoverPreview(options, paths, bundleInfo);
    if (const auto* error = std::get_if<UsageError>(&preview)) return usageError(error->message);
    if (const auto failure = writeOutput(options.outputFile, std::get<std::string>(preview))) {
        std::cerr << "morvane-scan: " << *failure << "\n";
        return exitOutputFailed;
    }
    return exitSuccess;
}

// Prints the Brewfile for the native Homebrew of the Intel prefix given (else the default one),
// read from its files; brew is never run.
int printBrewPlan(const Options& options) {
    const std::string prefix =
        options.paths.empty() ? std::string(intelHomebrewPrefix) : options.paths.front();
    const auto plan = migrationBrewfile(prefix, std::string(nativeHomebrewRoot));
    if (const auto* unlisted = std::get_if<PrefixUnlisted>(&plan)) {
        std::cerr << "morvane-scan: cannot list " << prefix << ": " << unlisted->reason << "\n";
        return exitRootUnlisted;
    }
    if (const auto failure = writeOutput(options.outputFile, std::get<std::string>(plan))) {
        std::cerr << "morvane-scan: " << *failure << "\n";
        return exitOutputFailed;
    }
    return exitSuccess;
}

// Ends the process once the cache is on disk, without taking the Scanner apart: freeing a large
// scan's hits one by one costs more than the rest of the exit, and the system takes the memory
// back at once. Everything else was written with unbuffered writes already.
[[noreturn]] void endAfterSaves(const Scanner& scanner, int status) {
    scanner.waitUntilSaved();
    std::cerr.flush();
    std::_Exit(status);
}

int run(const Options& options) {
    SystemPaths paths;
    const auto chosen = rootsFor(options, paths);
    if (const auto* error = std::get_if<UsageError>(&chosen)) return usageError(error->message);
    const auto& roots = std::get<Roots>(chosen);
    BlockingMainQueue mainQueue;
    Progress progress(STDERR_FILENO, !options.quiet, options.signatures);
    bool threadFailed = false;
    ScannerSettings settings;
    settings.reportProblem = [&](const std::string& message) {
        threadFailed = true;
        progress.say("morvane-scan: " + message);
    };
    if (options.useCache) settings.cacheFile = cacheFilePath(paths);
    settings.cacheSeedsFirstScan = true;  // only this run's results are shown
    settings.cacheCodingThreads = options.threads;
    settings.walkThreads = options.threads;
    settings.signatureThreads = options.threads;  // the walk's pool, as the output waits for all
    if (options.signatures) {
        auto trust = appleTrust();
        settings.signInfoLookup =
            machOSignInfoLookup(std::move(trust.anchors), std::move(trust.prefixes));
    }
    settings.intelOnly = !options.all;
    Scanner scanner(mainQueue, std::move(settings));
    progress.follow(scanner);
    scanner.startScan(roots.walked);
    // The finished scan starts the signature lookup; its closing publication regroups and saves.
    const auto runToTheEnd = [&] {
        mainQueue.runUntil([&scanner] {
            return !scanner.scanning() && !scanner.lookingUpSignatures() && !scanner.preparing();
        });
    };
    // Hits are written as the walk finds them; the progress line makes room for each part.
    const auto streamedHits = [&](const PartWriter& write) {
        HitStream stream(scanner, options.nullTerminated, [&](std::string_view part) {
            progress.clear();
            return write(part);
        });
        runToTheEnd();
        return stream.finish();
    };
    const auto rows = [&](const PartWriter& write) {
        runToTheEnd();
        progress.finish();
        return writeRowsOutput(scanner, options, write);
    };
    const auto failure = options.format == OutputFormat::hits
                             ? writeOutput(options.outputFile, streamedHits)
                             : writeOutput(options.outputFile, rows);
    runToTheEnd();  // also when the output could not even be opened
    progress.finish();
    if (failure) {
        std::cerr << "morvane-scan: " << *failure << "\n";
        endAfterSaves(scanner, exitOutputFailed);
    }
    if (roots.someUnlisted) endAfterSaves(scanner, exitRootUnlisted);
    endAfterSaves(scanner, threadFailed ? exitNoThread : exitSuccess);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit then fails the write (EFBIG), which leaves the previous file whole,
    // instead of killing the process beside a half-written temporary file.
    std::signal(SIGXFSZ, SIG_IGN);
    removeTemporariesOnTermination();
    const auto parsed = parseOptions({argv + 1, argv + argc});
    if (const auto* error = std::get_if<UsageError>(&parsed)) return usageError(error->message);
    const auto& options = std::get<Options>(parsed);
    if (options.help || options.version) {
        const auto text = options.help ? helpText() : std::string(versionText());
        return writeOutput(std::nullopt, text) ? exitOutputFailed : exitSuccess;
    }
    if (options.brewPlan) return printBrewPlan(options);
    return options.leftovers ? previewLeftovers(options) : run(options);
}
