// Cost of the Apple check of a bundle whose resource seals cover 2,000 files, against its peer in
// the same run: reading the same files and hashing them with SHA-256, as sha256sum would. Once
// with every file in the application's own seal, once spread over 10 nested frameworks too.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchFolder.hpp"
#include "platform/BundleInfo.hpp"
#include "signing/CodeValidity.hpp"
#include "support/SignedMachOBundle.hpp"

namespace {

constexpr int sealedFiles = 2000;
constexpr std::size_t filesPerFolder = 100;
constexpr std::size_t smallestFile = 1024;
constexpr std::size_t sizeSpread = 16 * 1024;  // sizes from 1 KiB to 17 KiB
constexpr std::size_t readChunkSize = 128 * 1024;
constexpr int nestedFrameworks = 10;

// An application whose seals cover 2,000 files: all in its own Resources, or spread evenly over
// its own and those of the frameworks nested in it, each framework with its own seal and helper.
struct SealedBundle {
    morvane::bench::BenchFolder folder;
    std::string bundle;
    std::vector<std::string> files;
    std::uint64_t bytes = 0;

    explicit SealedBundle(int frameworks) {
        std::vector<morvane::test::SignedBundleOptions> parts(static_cast<std::size_t>(frameworks) +
                                                              1);
        for (int i = 0; i < sealedFiles; ++i) {
            const auto path = "Resources/group-" + std::to_string(i / filesPerFolder) + "/file-" +
                              std::to_string(i) + ".dat";
            std::string content(smallestFile + (static_cast<std::size_t>(i) * 7919) % sizeSpread,
                                static_cast<char>('a' + i % 26));
            bytes += content.size();
            parts[static_cast<std::size_t>(i) % parts.size()].files.emplace(path,
                                                                            std::move(content));
        }
        auto options = parts.front();
        for (int i = 1; i <= frameworks; ++i) {
            auto& framework = parts[static_cast<std::size_t>(i)];
            framework.framework = true;
            framework.name = "Kit" + std::to_string(i);
            options.frameworks.push_back(framework);
        }
        bundle = morvane::test::writeSignedBundle(folder.path(), options);
        for (const auto& [path, content] : options.files)
            files.push_back(bundle + "/Contents/" + path);
        for (const auto& framework : options.frameworks)
            for (const auto& [path, content] : framework.files)
                files.push_back(bundle + "/Contents/Frameworks/" + framework.name +
                                ".framework/Versions/A/" + path);
    }
};

// One bundle of each kind per process, built on first use.
const SealedBundle& sealedBundle(int frameworks) {
    if (frameworks == 0) {
        static const SealedBundle flat(0);
        return flat;
    }
    static const SealedBundle nested(nestedFrameworks);
    return nested;
}

void BM_AppleCheckOfSealedBundle(benchmark::State& state) {
    const auto& fixture = sealedBundle(static_cast<int>(state.range(0)));
    const morvane::PlistBundleInfo bundles;
    const auto anchors = morvane::test::appleLikeChain().anchors();
    for (auto _ : state) {
        if (!morvane::CodeValidity(bundles, anchors).valid(fixture.bundle))
            state.SkipWithError("the intact bundle did not pass");
    }
    state.counters["files"] = sealedFiles;
    state.counters["bytes"] = static_cast<double>(fixture.bytes);
}

// What sha256sum does for each file: open, read in large chunks into the digest, close.
bool sha256OfFile(const std::string& path, EVP_MD_CTX* context, std::vector<char>& chunk,
                  std::array<unsigned char, EVP_MAX_MD_SIZE>& digest) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
    ssize_t got = 0;
    while (ok && (got = ::read(fd, chunk.data(), chunk.size())) > 0)
        ok = EVP_DigestUpdate(context, chunk.data(), static_cast<std::size_t>(got)) == 1;
    ::close(fd);
    return ok && got == 0 && EVP_DigestFinal_ex(context, digest.data(), nullptr) == 1;
}

// The peer: every sealed file read and hashed as sha256sum would.
class Sha256OfFiles {
  public:
    bool hashAll(const std::vector<std::string>& files) {
        for (const auto& path : files) {
            if (!sha256OfFile(path, context_.get(), chunk_, digest_)) return false;
            benchmark::DoNotOptimize(digest_);
        }
        return true;
    }

  private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_{EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free};
    std::vector<char> chunk_ = std::vector<char>(readChunkSize);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest_{};
};

void BM_Sha256OfSealedFiles(benchmark::State& state) {
    const auto& fixture = sealedBundle(static_cast<int>(state.range(0)));
    Sha256OfFiles peer;
    for (auto _ : state)
        if (!peer.hashAll(fixture.files)) state.SkipWithError("a sealed file could not be hashed");
    state.counters["files"] = sealedFiles;
}

// The check and its peer in the same rounds, in turns (which goes first alternates): the median
// of the rounds' ratios, which other work on the machine moves far less than it moves two runs
// made one after the other.
void BM_AppleCheckAgainstSha256InRounds(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto& fixture = sealedBundle(static_cast<int>(state.range(0)));
    const morvane::PlistBundleInfo bundles;
    const auto anchors = morvane::test::appleLikeChain().anchors();
    Sha256OfFiles peer;
    const auto timed = [](const auto& work) {
        const auto start = Clock::now();
        const bool done = work();
        return done ? std::optional(std::chrono::duration<double>(Clock::now() - start).count())
                    : std::nullopt;
    };
    const auto check = [&] {
        return morvane::CodeValidity(bundles, anchors).valid(fixture.bundle);
    };
    const auto hash = [&] { return peer.hashAll(fixture.files); };
    std::vector<double> ratios;
    for (auto _ : state) {
        const bool checkFirst = ratios.size() % 2 == 0;
        const auto first = checkFirst ? timed(check) : timed(hash);
        const auto second = checkFirst ? timed(hash) : timed(check);
        if (!first || !second) {
            state.SkipWithError("the intact bundle did not pass or a file could not be hashed");
            break;
        }
        ratios.push_back(checkFirst ? *first / *second : *second / *first);
    }
    if (ratios.empty()) return;
    std::ranges::nth_element(ratios,
                             ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2));
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["rounds"] = static_cast<double>(ratios.size());
}

BENCHMARK(BM_AppleCheckOfSealedBundle)
    ->ArgName("frameworks")
    ->Arg(0)
    ->Arg(nestedFrameworks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Sha256OfSealedFiles)
    ->ArgName("frameworks")
    ->Arg(0)
    ->Arg(nestedFrameworks)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AppleCheckAgainstSha256InRounds)
    ->ArgName("frameworks")
    ->Arg(0)
    ->Arg(nestedFrameworks)
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
