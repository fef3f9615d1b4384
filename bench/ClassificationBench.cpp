// Cost of finding the bundle a hit belongs to, paid once per hit on every regroup.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "model/Classification.hpp"

namespace {

struct Case {
    std::string_view label;
    std::string_view path;
};

// The first two paths nest one bundle inside an .app; the last two have no .app component at all.
constexpr std::array<Case, 4> cases = {{
    {"framework in app",
     "/Applications/Ember Studio.app/Contents/Frameworks/Glyph.framework/Versions/A/Glyph"},
    {"plug-in in app",
     "/Applications/Ember Studio.app/Contents/PlugIns/Lumen.bundle/Contents/MacOS/Lumen"},
    {"Homebrew tool", "/usr/local/Cellar/nebula/1.2.3/bin/nebula-ctl"},
    {"loose library", "/Users/alex/Library/Application Support/Harbor/Plugins/libharbor.dylib"},
}};

void BM_BundleRoot(benchmark::State& state) {
    // The benchmark's argument is an index into cases, so it must stay below cases.size().
    const auto& [label, path] = cases[static_cast<std::size_t>(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(morvane::bundleRoot(path));
    state.SetLabel(std::string(label));
}

// DenseRange includes both ends, hence the minus one: four cases run as 0 to 3.
BENCHMARK(BM_BundleRoot)->DenseRange(0, cases.size() - 1);

}  // namespace
