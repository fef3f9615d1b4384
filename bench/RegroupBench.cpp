// Main-thread cost of the Scanner: rebuilding the rows, and its share of a real scan.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "BenchFolder.hpp"
#include "SyntheticHits.hpp"
#include "platform/BlockingMainQueue.hpp"
#include "platform/WholeFile.hpp"
#include "scan/RowIndex.hpp"
#include "scan/ScanFile.hpp"
#include "scan/Scanner.hpp"
#include "scan/Walk.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t largeScan = 200'000;
constexpr std::int64_t mediumScan = 50'000;
// The folder walked by BM_ScanMainThreadShare; that benchmark is skipped without it.
constexpr const char* treeVariable = "MORVANE_BENCH_TREE";

// The calling thread's processor time: unlike the clock, it leaves out the time the thread was
// ready but waiting for a core, which on a loaded machine is not the thread's own cost.
double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A main queue that adds up how long the main thread spends in posted work, by the clock and in
// processor time.
class TimingMainQueue final : public morvane::MainQueue {
  public:
    void post(std::function<void()> work) override {
        inner_.post([this, work = std::move(work)] { timed(work); });
    }
    void runUntil(const std::function<bool()>& done) { inner_.runUntil(done); }
    // Main thread only.
    void timed(const std::function<void()>& work) {
        const auto start = Clock::now();
        const double cpuStart = threadCpuSeconds();
        work();
        busy_ += Clock::now() - start;
        cpu_ += threadCpuSeconds() - cpuStart;
    }
    [[nodiscard]] Clock::duration busy() const { return busy_; }
    [[nodiscard]] double cpu() const { return cpu_; }

  private:
    morvane::BlockingMainQueue inner_;
    Clock::duration busy_{};
    double cpu_ = 0;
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
    morvane::ScannerSettings settings;
    settings.cacheFile = path;
    // Loaded and rebuilt on this thread, so the loop times the rebuild itself, not a hand-over.
    settings.backgroundLoadBytes = std::numeric_limits<std::size_t>::max();
    settings.backgroundRegroupHits = std::numeric_limits<std::size_t>::max();
    morvane::Scanner scanner(queue, std::move(settings));
    if (scanner.allHits().size() != file.hits.size()) {
        state.SkipWithError("the Scanner did not load the hits");
        return;
    }
    scanner.setIntelOnly(state.range(1) != 0);
    for (auto _ : state) scanner.regroup();
    state.counters["rows"] = static_cast<double>(scanner.groups().size());
}

// The rows kept up to date after every batch of a scan that ends with `count` hits, as the
// Scanner's batch publication does: the main thread's share of a growing scan, without the walk.
void BM_RowsAfterEveryBatch(benchmark::State& state) {
    const auto hits = morvane::bench::syntheticHits(static_cast<std::size_t>(state.range(0)));
    const morvane::SignatureMap noSignatures;
    for (auto _ : state) {
        // The scan thread prepares each batch; only their filing is the main thread's.
        state.PauseTiming();
        std::vector<morvane::PreparedBatch> batches;
        for (std::size_t first = 0; first < hits.size(); first += morvane::batchInterval) {
            const auto end = std::min(hits.size(), first + morvane::batchInterval);
            batches.push_back(morvane::prepareBatch(std::make_shared<const morvane::HitBlock>(
                hits.begin() + static_cast<long>(first), hits.begin() + static_cast<long>(end))));
        }
        state.ResumeTiming();
        morvane::RowIndex rows;
        for (auto& batch : batches) rows.append(std::move(batch), false, noSignatures);
        benchmark::DoNotOptimize(rows.rows().data());
    }
}

struct ScanTimes {
    double busy = 0;  // by the clock
    double cpu = 0;   // processor time of the main thread
    double wall = 0;
    std::size_t hits = 0;
};

// One whole scan of `tree` through a Scanner, as `morvane-scan --all [--cache]` runs it. The main
// thread is busy creating the Scanner (which loads the cache), starting the scan and in every
// publication (the last one saves the cache).
ScanTimes timedScan(const std::string& tree, const std::optional<std::string>& cacheFile) {
    TimingMainQueue queue;
    std::optional<morvane::Scanner> scanner;
    const auto start = Clock::now();
    queue.timed([&] {
        morvane::ScannerSettings settings;
        settings.cacheFile = cacheFile;
        scanner.emplace(queue, std::move(settings));
        scanner->setIntelOnly(false);
        scanner->startScan({tree});
    });
    // A scan asked while the cache loads starts once it is loaded.
    queue.runUntil([&scanner] { return !scanner->scanning() && !scanner->preparing(); });
    return {seconds(queue.busy()), queue.cpu(), seconds(Clock::now() - start),
            scanner->allHits().size()};
}

// The main thread's busy time against the wall time of a first scan (0) or of a rescan with the
// cache of the first (1).
void BM_ScanMainThreadShare(benchmark::State& state) {
    const char* tree = std::getenv(treeVariable);
    if (tree == nullptr) {
        state.SkipWithError("set MORVANE_BENCH_TREE to the folder to scan");
        return;
    }
    const morvane::bench::BenchFolder folder;
    std::optional<std::string> cacheFile;
    if (state.range(0) != 0) {
        cacheFile = folder.path() + "/last-scan.json";
        (void)timedScan(tree, cacheFile);
    }
    ScanTimes total;
    for (auto _ : state) {
        const auto times = timedScan(tree, cacheFile);
        total.busy += times.busy;
        total.cpu += times.cpu;
        total.wall += times.wall;
        total.hits = times.hits;
    }
    state.counters["busy_s"] = benchmark::Counter(total.busy, benchmark::Counter::kAvgIterations);
    state.counters["wall_s"] = benchmark::Counter(total.wall, benchmark::Counter::kAvgIterations);
    state.counters["busy_share"] = total.busy / total.wall;
    state.counters["cpu_share"] = total.cpu / total.wall;
    state.counters["hits"] = static_cast<double>(total.hits);
}

BENCHMARK(BM_Regroup)
    ->ArgsProduct({{mediumScan, largeScan}, {0, 1}})
    ->ArgNames({"hits", "intelOnly"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsAfterEveryBatch)
    ->Arg(mediumScan)
    ->Arg(largeScan)
    ->ArgName("hits")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanMainThreadShare)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("cached")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
