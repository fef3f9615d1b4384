#!/usr/bin/env python3
"""When a command's first byte of standard output arrives, as a share of its whole run.

    first_byte.py [--runs N] [--target SHARE] -- CMD ARG...

Runs the command N times (after one warm-up run) with standard output on a pipe, reads it to the
end and notes when the first byte came and when the command ended; prints the medians and the
share, and whether the share is at most the target.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

DEFAULT_RUNS = 5
READ_BYTES = 1 << 16


def one_run(command):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    first = None
    received = 0
    while True:
        chunk = os.read(child.stdout.fileno(), READ_BYTES)
        if not chunk:
            break
        if first is None:
            first = time.perf_counter() - start
        received += len(chunk)
    child.wait()
    total = time.perf_counter() - start
    if child.returncode != 0:
        raise SystemExit(f"first_byte.py: {command[0]} ended with status {child.returncode}")
    return first, total, received


def main():
    argv = sys.argv[1:]
    if "--" not in argv:
        raise SystemExit(__doc__)
    split = argv.index("--")
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--runs", type=int, default=DEFAULT_RUNS)
    parser.add_argument("--target", type=float)
    args = parser.parse_args(argv[:split])
    command = argv[split + 1:]
    one_run(command)
    runs = [one_run(command) for _ in range(args.runs)]
    if any(first is None for first, _, _ in runs):
        raise SystemExit("first_byte.py: the command wrote nothing")
    first = statistics.median(r[0] for r in runs)
    total = statistics.median(r[1] for r in runs)
    shares = [r[0] / r[1] for r in runs]
    share = statistics.median(shares)
    verdict = ""
    if args.target is not None:
        verdict = f"  target <= {args.target:g}: {'met' if share <= args.target else 'NOT met'}"
    print(f"{args.runs} runs after a warm-up; {runs[0][2]} bytes each")
    print(f"  first byte after {first:.3f} s of {total:.3f} s (medians); "
          f"share {share:.2f} (runs {min(shares):.2f} to {max(shares):.2f}){verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
