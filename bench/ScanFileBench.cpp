// Cost of saving and loading the scan cache of a large scan.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "BenchFolder.hpp"
#include "SyntheticHits.hpp"
#include "platform/WholeFile.hpp"
#include "scan/ScanFile.hpp"

namespace {

using morvane::ScanFile;

constexpr std::size_t hitCount = 200'000;
constexpr std::size_t hitsPerSignature = 40;
constexpr double scanDate = 756432000.123456;
// When set, the saved cache is left at this path so other tools can be timed on the same file.
constexpr const char* keepFileVariable = "MORVANE_BENCH_CACHE_FILE";

const ScanFile& largeCache() {
    static const ScanFile file = [] {
        ScanFile made;
        made.version = morvane::currentCacheVersion;
        made.date = scanDate;
        made.roots = {"/Applications", "/Library", "/usr/local", "/usr/lib"};
        made.hits = morvane::bench::syntheticHits(hitCount);
        for (std::size_t i = 0; i < made.hits.size(); i += hitsPerSignature)
            made.signatures[made.hits[i].path] = {i % 3 == 0, "Developer ID Application: Vendor"};
        return made;
    }();
    return file;
}

const std::string& largeCacheText() {
    static const std::string text = morvane::encodeScanFile(largeCache());
    return text;
}

void countHits(benchmark::State& state) {
    state.counters["hits"] = static_cast<double>(hitCount);
    state.counters["bytes"] = static_cast<double>(largeCacheText().size());
}

void BM_EncodeScanFile(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(morvane::encodeScanFile(largeCache()));
    countHits(state);
}

void BM_DecodeScanFile(benchmark::State& state) {
    for (auto _ : state) {
        auto decoded = morvane::decodeScanFile(largeCacheText());
        if (!decoded) {
            state.SkipWithError("the encoded cache does not decode");
            break;
        }
        benchmark::DoNotOptimize(decoded);
    }
    countHits(state);
}

// What the Scanner's save does: encode, then replace the file atomically (flushed to disk).
void BM_SaveCache(benchmark::State& state) {
    const morvane::bench::BenchFolder folder;
    const char* kept = std::getenv(keepFileVariable);
    const std::string path = kept != nullptr ? kept : folder.path() + "/last-scan.json";
    for (auto _ : state) {
        if (!morvane::writeFileAtomically(path, morvane::encodeScanFile(largeCache()))) {
            state.SkipWithError(("cannot write " + path).c_str());
            break;
        }
    }
    countHits(state);
}

// What the Scanner's load does: read the whole file, then decode it.
void BM_LoadCache(benchmark::State& state) {
    const morvane::bench::BenchFolder folder;
    const auto path = folder.write("last-scan.json", largeCacheText());
    for (auto _ : state) {
        const auto text = morvane::readWholeFile(path);
        auto decoded = text ? morvane::decodeScanFile(*text) : std::nullopt;
        if (!decoded) {
            state.SkipWithError("the saved cache does not load");
            break;
        }
        benchmark::DoNotOptimize(decoded);
    }
    countHits(state);
}

BENCHMARK(BM_EncodeScanFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeScanFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
