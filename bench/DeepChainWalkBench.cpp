// Cost of walking a chain of folders whose paths run far past PATH_MAX: linear in its depth when
// every folder is opened from a checkpoint near it rather than from the root.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "scan/Walk.hpp"
#include "support/FdTree.hpp"
#include "support/TempDir.hpp"

namespace {

// 8-byte names, so that even the shallower chain is past PATH_MAX.
const std::string folderName = "folder08";
constexpr int machOEvery = 100;
constexpr unsigned oneThread = 1;
constexpr std::uint32_t cpuTypeX86_64 = 0x01000007;

// Counts what the walk finds.
class CountingSink final : public morvane::WalkSink {
  public:
    void progress(const std::string&, std::int64_t, std::int64_t) override {}
    void batch(std::vector<morvane::BinaryHit> newHits, std::int64_t) override {
        hits += newHits.size();
    }
    void plainFiles(std::shared_ptr<const morvane::PlainFileRecord>, bool) override {}
    void finish() override {}
    std::size_t hits = 0;
};

void BM_WalkDeepChain(benchmark::State& state) {
    const auto depth = static_cast<int>(state.range(0));
    const morvane::test::FdTempDir dir;
    if (morvane::test::makeDeepChain(dir.path(), depth, folderName, "tool",
                                     morvane::test::thinMachO(cpuTypeX86_64), machOEvery)
            .empty()) {
        state.SkipWithError("the chain could not be made");
        return;
    }
    for (auto _ : state) {
        CountingSink sink;
        morvane::walkRoots({dir.path()}, {}, {}, sink, oneThread);
        if (sink.hits != static_cast<std::size_t>(depth / machOEvery)) {
            state.SkipWithError("the walk missed files of the chain");
            break;
        }
    }
    state.counters["depth"] = static_cast<double>(depth);
}
BENCHMARK(BM_WalkDeepChain)->ArgName("depth")->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
