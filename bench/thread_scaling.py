#!/usr/bin/env python3
"""The scan's speed-up over one thread beside its floor's, from a compare.py timing file.

    thread_scaling.py --json FILE --threads 1,2,4,... [--scan PREFIX] [--floor PREFIX]
                      [--target SHARE]

The file holds the medians of commands labelled PREFIX-T for every thread count T. The speed-up
at T is the one-thread median over the median at T; the figure is the scan's speed-up over the
floor's, which should be at least the target.
"""

import argparse
import json
import sys

DEFAULT_TARGET = 0.8


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--json", required=True)
    parser.add_argument("--threads", required=True)
    parser.add_argument("--scan", default="scan")
    parser.add_argument("--floor", default="floor")
    parser.add_argument("--target", type=float, default=DEFAULT_TARGET)
    args = parser.parse_args()
    medians = json.load(open(args.json, encoding="utf-8"))["medians"]
    counts = [int(t) for t in args.threads.split(",")]
    one = counts[0]

    def speedup(prefix, threads):
        return medians[f"{prefix}-{one}"] / medians[f"{prefix}-{threads}"]

    print(f"  {'threads':>7}  {'scan s':>7}  {'floor s':>7}  {'scan ×':>6}  {'floor ×':>7}  "
          f"{'share':>5}")
    for threads in counts:
        scan, floor = speedup(args.scan, threads), speedup(args.floor, threads)
        share = scan / floor
        verdict = ""
        if threads != one:
            verdict = f"  target >= {args.target:g}: {'met' if share >= args.target else 'NOT met'}"
        print(f"  {threads:>7}  {medians[f'{args.scan}-{threads}']:7.3f}  "
              f"{medians[f'{args.floor}-{threads}']:7.3f}  {scan:6.2f}  {floor:7.2f}  "
              f"{share:5.2f}{verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
