#!/usr/bin/env python3
"""Prints the micro-benchmark figures that have targets, from their JSON results.

    micro_ratios.py --bench MICRO.json --python PARSE.json

MICRO.json is Google Benchmark's --benchmark_out; PARSE.json is compare.py's --json of Python's
parse of the cache file that BM_SaveCache left behind.
"""

import argparse
import json
import sys

TO_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
CACHE_TARGET = 0.5
BREW_PLAN_TARGET = 2.0
MAIN_THREAD_TARGET = 0.05
HOLDER_INDEX_TARGET = 1.5  # building the holder index ÷ a plain walk of the same folders
LEFTOVERS_TARGET_MS = 5.0  # the leftovers of 5 applications with the index built
REMOVAL_CHECKS_TARGET = 1.5  # the checks before the moves ÷ a plain walk reading 4 KiB a file
DEEP_CHAIN_TARGET = 6.0  # a chain 4,000 deep ÷ one 1,000 deep; linear is 4
SEAL_TARGET = 1.3
NESTED_SEAL_TARGET = 1.5


def load_benchmarks(path):
    with open(path, encoding="utf-8") as file:
        runs = json.load(file)["benchmarks"]
    found = {}
    for run in runs:
        if run.get("run_type", "iteration") != "iteration" or run.get("error_occurred"):
            continue
        # Arguments stay in the name; the iterations and real-time suffixes do not.
        name = "/".join(p for p in run["name"].split("/")
                        if not p.startswith("iterations:") and p != "real_time")
        found[name] = run
    return found


def seconds(run):
    return run["real_time"] * TO_SECONDS[run["time_unit"]]


def line(name, value, op, target):
    met = value <= target if op == "<=" else value >= target
    print(f"  {name}: {value:.3f}  target {op} {target:g}: {'met' if met else 'NOT met'}")


def leftover_search(runs):
    walk, index = runs.get("BM_PlainWalkOfHolderFolders"), runs.get("BM_HolderIndexOfInstalledBundles")
    again = runs.get("BM_HolderIndexOfInstalledBundlesAgain")
    if walk and index:
        print(f"holder index of {int(index['bundles'])} installed bundles: built "
              f"{seconds(index) * 1e3:.1f} ms"
              + (f", again {seconds(again) * 1e3:.1f} ms" if again else "")
              + f"; plain walk of the same folders {seconds(walk) * 1e3:.1f} ms")
        line("holder index ÷ plain walk of the same folders", seconds(index) / seconds(walk), "<=",
             HOLDER_INDEX_TARGET)
    else:
        print("  holder index: no result (benchmark missing or failed)")
    leftovers = runs.get("BM_LeftoversOfFiveApplications")
    if leftovers:
        line(f"leftovers of 5 applications with the index built ({int(leftovers['leftovers'])} "
             "found), ms", seconds(leftovers) * 1e3, "<=", LEFTOVERS_TARGET_MS)
    else:
        print("  leftovers of 5 applications: no result (benchmark missing or failed)")


def removal_checks(runs):
    walk = runs.get("BM_PlainWalkReadingEveryFileOfTheApplications")
    checks = runs.get("BM_ChecksBeforeTheMovesOfTheApplications")
    if not (walk and checks):
        print("  checks before the moves: no result (benchmark missing or failed)")
        return
    print(f"checks before the moves of 100 applications holding {int(checks['machOFiles'])} "
          f"Mach-O files: {seconds(checks) * 1e3:.1f} ms; plain walk reading 4 KiB of each file "
          f"{seconds(walk) * 1e3:.1f} ms")
    line("checks before the moves ÷ plain walk reading every file", seconds(checks) / seconds(walk),
         "<=", REMOVAL_CHECKS_TARGET)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", required=True)
    parser.add_argument("--python", required=True)
    args = parser.parse_args()
    runs = load_benchmarks(args.bench)
    with open(args.python, encoding="utf-8") as file:
        python = next(iter(json.load(file)["medians"].values()))

    save, load = runs.get("BM_SaveCache"), runs.get("BM_LoadCache")
    if save and load:
        hits = int(save.get("hits", 0))
        print(f"cache of {hits} hits ({save.get('bytes', 0) / 1e6:.1f} MB): save "
              f"{seconds(save) * 1e3:.0f} ms, load {seconds(load) * 1e3:.0f} ms, Python's parse "
              f"{python * 1e3:.0f} ms (whole process, median)")
        line("cache save ÷ Python parse", seconds(save) / python, "<=", CACHE_TARGET)
        line("cache load ÷ Python parse", seconds(load) / python, "<=", CACHE_TARGET)
    else:
        print("  cache save/load: no result (benchmark missing or failed)")

    for cached, what in (("0", "first scan"), ("1", "rescan with the cache")):
        share = runs.get(f"BM_ScanMainThreadShare/cached:{cached}")
        if not share:
            print(f"  main-thread share, {what}: no result (benchmark missing or failed)")
            continue
        print(f"main thread during a {what} of {int(share['hits'])} hits: busy "
              f"{share['busy_s']:.3f} s of {share['wall_s']:.3f} s wall")
        line(f"main-thread busy ÷ wall time, {what}", share["busy_share"], "<=",
             MAIN_THREAD_TARGET)
        if "cpu_share" in share:
            line(f"main-thread processor time ÷ wall time, {what}", share["cpu_share"], "<=",
                 MAIN_THREAD_TARGET)
    for frameworks, target in ((0, SEAL_TARGET), (10, NESTED_SEAL_TARGET)):
        check = runs.get(f"BM_AppleCheckOfSealedBundle/frameworks:{frameworks}")
        peer = runs.get(f"BM_Sha256OfSealedFiles/frameworks:{frameworks}")
        if not check or not peer:
            print(f"  Apple check with {frameworks} nested frameworks: no result "
                  "(benchmark missing or failed)")
            continue
        print(f"Apple check of a bundle sealing {int(check['files'])} files with {frameworks} "
              f"nested frameworks: {seconds(check) * 1e3:.0f} ms; reading and hashing them with "
              f"SHA-256: {seconds(peer) * 1e3:.0f} ms")
        rounds = runs.get(f"BM_AppleCheckAgainstSha256InRounds/frameworks:{frameworks}")
        if rounds:
            line(f"Apple check ÷ SHA-256 of the sealed files, {frameworks} nested frameworks, "
                 f"median of {int(rounds['rounds'])} alternating rounds", rounds["ratio"], "<=",
                 target)
        else:
            line(f"Apple check ÷ SHA-256 of the sealed files, {frameworks} nested frameworks",
                 seconds(check) / seconds(peer), "<=", target)
    shallow, deep = runs.get("BM_WalkDeepChain/depth:1000"), runs.get("BM_WalkDeepChain/depth:4000")
    if shallow and deep:
        print(f"walk of a chain of 8-byte folder names, one thread: 1,000 deep "
              f"{seconds(shallow) * 1e3:.0f} ms, 4,000 deep {seconds(deep) * 1e3:.0f} ms")
        line("4,000-deep chain ÷ 1,000-deep chain", seconds(deep) / seconds(shallow), "<=",
             DEEP_CHAIN_TARGET)
    else:
        print("  deep chain walk: no result (benchmark missing or failed)")
    plan, receipts = runs.get("BM_PlanBrewPrefix"), runs.get("BM_ReadBrewReceipts")
    if plan and receipts:
        print(f"Homebrew plan of a prefix of {int(plan['kegs'])} kegs: {seconds(plan) * 1e3:.1f} ms; "
              f"reading their receipt files: {seconds(receipts) * 1e3:.1f} ms")
        line("Homebrew plan ÷ reading the receipts", seconds(plan) / seconds(receipts), "<=",
             BREW_PLAN_TARGET)
    else:
        print("  Homebrew plan: no result (benchmark missing or failed)")
    series = runs.get("BM_RowsAfterEveryBatch/hits:200000")
    if series:
        print(f"rows kept up to date after every batch up to 200000 hits (main thread, no walk): "
              f"{seconds(series):.3f} s in all")
    leftover_search(runs)
    removal_checks(runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
