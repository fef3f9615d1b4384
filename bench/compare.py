#!/usr/bin/env python3
"""Times whole commands against each other: round-robin runs, medians and ratios.

    compare.py [--runs N] [--json FILE] [--ratio NAME=A/B<=T ...] -- LABEL CMD ARG... ::: LABEL ...

Commands are run directly (never through a shell) with standard output discarded. One warm-up
round of every command comes first and is not counted, so all commands run with a warm page
cache; then the commands take turns, N rounds, and every timed run counts.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

SEPARATOR = ":::"
DEFAULT_RUNS = 7
RATIO_PATTERN = re.compile(r"^(?P<name>[^=]+)=(?P<a>[^/]+)/(?P<b>[^<>]+?)"
                           r"(?:(?P<op><=|>=)(?P<target>[0-9.]+))?$")


def parse_commands(words):
    groups, current = [], []
    for word in words + [SEPARATOR]:
        if word == SEPARATOR:
            if len(current) < 2:
                raise SystemExit(f"compare.py: each command needs a label and a program: {current}")
            groups.append((current[0], current[1:]))
            current = []
        else:
            current.append(word)
    labels = [label for label, _ in groups]
    if len(set(labels)) != len(labels):
        raise SystemExit("compare.py: labels must be distinct")
    return groups


def parse_ratio(text, labels):
    match = RATIO_PATTERN.match(text)
    if not match:
        raise SystemExit(f"compare.py: bad --ratio {text!r} (want NAME=A/B, NAME=A/B<=T or >=T)")
    for side in ("a", "b"):
        if match[side] not in labels:
            raise SystemExit(f"compare.py: --ratio {text!r} names unknown label {match[side]!r}")
    target = float(match["target"]) if match["target"] else None
    return match["name"], match["a"], match["b"], match["op"], target


def run_once(label, command, failures):
    """Seconds of one run. A failed run still counts (find exits 1 on one unreadable folder),
    but is reported with its first line of standard error."""
    start = time.perf_counter()
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    if done.returncode != 0 and label not in failures:
        lines = done.stderr.decode(errors="replace").strip().splitlines()
        failures[label] = f"exit status {done.returncode}: {lines[0] if lines else ''}"
    return elapsed


def load_average():
    """The 1, 5 and 15 minute load averages: how busy the machine was around the rounds."""
    return list(os.getloadavg())


def measure(groups, runs):
    failures = {}
    for label, command in groups:
        run_once(label, command, failures)
    times = {label: [] for label, _ in groups}
    for _ in range(runs):
        for label, command in groups:
            times[label].append(run_once(label, command, failures))
    return times, failures


def verdict(value, op, target):
    if op is None:
        return ""
    met = value <= target if op == "<=" else value >= target
    return f"target {op} {target:g}: {'met' if met else 'NOT met'}"


def report(groups, times, failures, ratios, runs):
    medians = {label: statistics.median(values) for label, values in times.items()}
    reference = groups[0][0]
    print(f"{runs} interleaved rounds after one warm-up round of every command "
          "(page cache warm, not dropped)")
    width = max([len("command")] + [len(label) for label, _ in groups])
    print(f"  {'command':<{width}}  {'median s':>9}  {'min s':>8}  {'max s':>8}  "
          f"{'÷ ' + reference:>12}")
    for label, _ in groups:
        values = times[label]
        print(f"  {label:<{width}}  {medians[label]:9.3f}  {min(values):8.3f}  "
              f"{max(values):8.3f}  {medians[label] / medians[reference]:12.2f}")
    for label, failure in failures.items():
        print(f"  note: {label} failed at least once ({failure})")
    results = []
    for name, a, b, op, target in ratios:
        value = medians[a] / medians[b]
        results.append({"name": name, "numerator": a, "denominator": b, "ratio": value,
                        "op": op, "target": target})
        print(f"  {name}: {a} ÷ {b} = {value:.2f}  {verdict(value, op, target)}".rstrip())
    return medians, results


def main():
    argv = sys.argv[1:]
    if "--" not in argv:
        raise SystemExit(__doc__)
    split = argv.index("--")
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--runs", type=int, default=DEFAULT_RUNS)
    parser.add_argument("--json", help="write the timings and ratios to this file")
    parser.add_argument("--ratio", action="append", default=[])
    args = parser.parse_args(argv[:split])
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    groups = parse_commands(argv[split + 1:])
    labels = [label for label, _ in groups]
    ratios = [parse_ratio(text, labels) for text in args.ratio]

    load_before = load_average()
    times, failures = measure(groups, args.runs)
    load_after = load_average()
    medians, results = report(groups, times, failures, ratios, args.runs)
    print(f"  load average (1, 5, 15 min) before the rounds: "
          f"{', '.join(f'{v:.1f}' for v in load_before)}; after: "
          f"{', '.join(f'{v:.1f}' for v in load_after)}")
    if args.json:
        with open(args.json, "w", encoding="utf-8") as out:
            json.dump({"runs": args.runs, "times": times, "medians": medians, "ratios": results,
                       "failures": failures, "loadBefore": load_before,
                       "loadAfter": load_after}, out, indent=2)
    return 0


if __name__ == "__main__":
    sys.exit(main())
