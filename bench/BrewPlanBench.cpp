// Planning the Homebrew migration of a large Intel prefix, against reading its receipt files
// alone, which any plan has to do.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchFolder.hpp"
#include "homebrew/BrewMigration.hpp"
#include "platform/WholeFile.hpp"
#include "support/BrewPrefixBuilder.hpp"

namespace {

using morvane::test::BrewPrefixBuilder;
using morvane::test::ReceiptShape;

constexpr int kegCount = 1000;
// Every fourth formula was installed as a dependency of the one before it. brew links opt/ to
// every keg it installs; every tenth formula here has lost that link, so its keg is chosen by
// its receipts.
constexpr int dependencyEvery = 4;
constexpr int withoutOptLinkEvery = 10;

struct LargePrefix {
    morvane::bench::BenchFolder folder;
    std::string prefix = folder.path() + "/usr/local";
    std::string native = folder.path() + "/opt/homebrew";
    std::vector<std::string> receipts;

    LargePrefix() {
        const BrewPrefixBuilder old(prefix);
        old.tap("acme", "tools", "https://git.example.com/acme/homebrew-tools.git");
        for (int i = 0; i < kegCount; ++i) {
            const std::string name = "formula-" + std::to_string(i);
            ReceiptShape shape;
            shape.onRequest = i % dependencyEvery != 0;
            shape.tap = i % 2 == 0 ? "homebrew/core" : "acme/tools";
            shape.options = {"--with-feature"};
            shape.dependencies = {"formula-" + std::to_string(i + 1), "openssl@3"};
            old.keg(name, "1.0." + std::to_string(i), shape);
            if (i % withoutOptLinkEvery != 0) old.optLink(name, "1.0." + std::to_string(i));
            receipts.push_back(prefix + "/Cellar/" + name + "/1.0." + std::to_string(i) +
                               "/INSTALL_RECEIPT.json");
        }
    }
};

const LargePrefix& largePrefix() {
    static const LargePrefix made;
    return made;
}

void countKegs(benchmark::State& state) { state.counters["kegs"] = kegCount; }

void BM_ReadBrewReceipts(benchmark::State& state) {
    const auto& prefix = largePrefix();
    for (auto _ : state)
        for (const auto& receipt : prefix.receipts)
            benchmark::DoNotOptimize(morvane::readWholeFile(receipt));
    countKegs(state);
}

void BM_PlanBrewPrefix(benchmark::State& state) {
    const auto& prefix = largePrefix();
    for (auto _ : state)
        benchmark::DoNotOptimize(morvane::migrationBrewfile(prefix.prefix, prefix.native));
    countKegs(state);
}

}  // namespace

BENCHMARK(BM_ReadBrewReceipts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanBrewPrefix)->Unit(benchmark::kMillisecond);
