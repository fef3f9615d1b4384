// Main-thread cost of the Scanner: rebuilding the rows, and its share of a real scan.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "BenchFolder.hpp"
#include "SyntheticHits.hpp"
#include "platform/BlockingMainQueue.hpp"
#include "platform/WholeFile.hpp"
#include "scan/Grouping.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Scanner.hpp"
#include "scan/Walk.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t largeScan = 200'000;
constexpr std::int64_t mediumScan = 50'000;
// The folder walked by BM_ScanMainThreadShare; that benchmark is skipped without it.
constexpr const char* treeVariable = "MORVANE_BENCH_TREE";

// A main queue that adds up how long the main thread spends in posted work.
class TimingMainQueue final : public morvane::MainQueue {
  public:
    void post(std::function<void()> work) override {
        inner_.post([this, work = std::move(work)] { timed(work); });
    }
    void runUntil(const std::function<bool()>& done) { inner_.runUntil(done); }
    // Main thread only.
    void timed(const std::function<void()>& work) {
        const auto start = Clock::now();
        work();
        busy_ += Clock::now() - start;
    }
    [[nodiscard]] Clock::duration busy() const { return busy_; }

  private:
    morvane::BlockingMainQueue inner_;
    Clock::duration busy_{};
};

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// A Scanner holding `count` hits, loaded the way the window loads them: from its cache file.
void BM_Regroup(benchmark::State& state) {
    const morvane::bench::BenchFolder folder;
    morvane::ScanFile file;
    file.version = morvane::currentCacheVersion;
    file.hits = morvane::bench::syntheticHits(static_cast<std::size_t>(state.range(0)));
    const auto path = folder.write("last-scan.json", morvane::encodeScanFile(file));
    morvane::BlockingMainQueue queue;
    morvane::Scanner scanner(queue, {.cacheFile = path, .migration = std::nullopt});
    if (scanner.allHits().size() != file.hits.size()) {
        state.SkipWithError("the Scanner did not load the hits");
        return;
    }
    scanner.setIntelOnly(state.range(1) != 0);
    for (auto _ : state) scanner.regroup();
    state.counters["rows"] = static_cast<double>(scanner.groups().size());
}

// The rows rebuilt after every batch of a scan that ends with `count` hits: the main thread's
// share of the batch publications, without the walk.
void BM_RegroupAfterEveryBatch(benchmark::State& state) {
    const auto hits = morvane::bench::syntheticHits(static_cast<std::size_t>(state.range(0)));
    const morvane::SignatureMap noSignatures;
    for (auto _ : state) {
        std::vector<morvane::BinaryHit> published;
        for (std::size_t end = 0; end < hits.size();) {
            end = std::min(end + morvane::batchInterval, hits.size());
            published.insert(published.end(),
                             hits.begin() + static_cast<std::ptrdiff_t>(published.size()),
                             hits.begin() + static_cast<std::ptrdiff_t>(end));
            benchmark::DoNotOptimize(morvane::groupHits(published, false, noSignatures));
        }
    }
}

// A whole scan of a real folder through the Scanner, as `morvane-scan --all` runs it: the time the
// main thread is busy (starting the scan and every publication) against the scan's wall time.
void BM_ScanMainThreadShare(benchmark::State& state) {
    const char* tree = std::getenv(treeVariable);
    if (tree == nullptr) {
        state.SkipWithError("set MORVANE_BENCH_TREE to the folder to scan");
        return;
    }
    double busy = 0;
    double wall = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        TimingMainQueue queue;
        morvane::Scanner scanner(queue, {});
        queue.timed([&] { scanner.setIntelOnly(false); });
        const auto start = Clock::now();
        queue.timed([&] { scanner.startScan({tree}); });
        queue.runUntil([&scanner] { return !scanner.scanning(); });
        wall += seconds(Clock::now() - start);
        busy += seconds(queue.busy());
        hits = scanner.allHits().size();
    }
    state.counters["busy_s"] = benchmark::Counter(busy, benchmark::Counter::kAvgIterations);
    state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["busy_share"] = busy / wall;
    state.counters["hits"] = static_cast<double>(hits);
}

BENCHMARK(BM_Regroup)
    ->ArgsProduct({{mediumScan, largeScan}, {0, 1}})
    ->ArgNames({"hits", "intelOnly"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegroupAfterEveryBatch)
    ->Arg(mediumScan)
    ->Arg(largeScan)
    ->ArgName("hits")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMainThreadShare)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
