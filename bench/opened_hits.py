#!/usr/bin/env python3
"""Counts how many files held as hits by a scan cache, and how many other files, were opened.

    opened_hits.py --cache last-scan.json --log LOG --root ROOT

The log must come from `strace -f -y -xx -s 65535 -e trace=openat,open`: -y names the folder of
each descriptor, so names opened relative to a folder can be resolved, and -xx writes every string
as hex, so no name is ambiguous. Files other than folders are told apart by what they are when
the log is read, so the tree must not change in between. Prints the counts; exit status 1 when
the log has no open call at all (then it is not such a log).
"""

import argparse
import json
import os
import re
import sys

HEX = r"(?:\\x[0-9a-f]{2})*"
OPEN_CALL = re.compile(
    rf'^(?:\d+\s+)?(?:openat\((?P<dirfd>AT_FDCWD|-?\d+)(?:<(?P<folder>{HEX})>)?,\s*"(?P<name>{HEX})"'
    rf'|open\("(?P<path>{HEX})")')
# Names from a CPU type outside the naming table are read again on purpose.
UNNAMED_CPU = "cpu("


def unhex(text):
    return bytes.fromhex(text.replace("\\x", ""))


def opened_paths(log):
    """Each opened path, and whether it was opened relative to a folder's descriptor, as the walk
    opens files (the loader and the C library open theirs by absolute path)."""
    with open(log, "rb") as lines:
        for raw in lines:
            match = OPEN_CALL.match(raw.decode("ascii", errors="replace"))
            if not match:
                continue
            if match["path"] is not None:
                yield os.path.normpath(unhex(match["path"])), False
                continue
            name = unhex(match["name"])
            if name.startswith(b"/") or match["folder"] is None:
                yield os.path.normpath(name), False
            else:
                yield os.path.normpath(unhex(match["folder"]) + b"/" + name), True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()

    with open(args.cache, encoding="utf-8") as file:
        hits = json.load(file)["hits"]
    reread = {h["path"].encode() for h in hits if any(a.startswith(UNNAMED_CPU) for a in h["archs"])}
    cached = {h["path"].encode() for h in hits} - reread
    root = os.path.normpath(os.path.abspath(args.root)).encode()

    total = under_root = of_hits = of_reread = of_others = 0
    for path, by_walk in opened_paths(args.log):
        total += 1
        inside = path == root or path.startswith(root.rstrip(b"/") + b"/")
        if inside:
            under_root += 1
        if path in cached:
            of_hits += 1
        elif path in reread:
            of_reread += 1
        elif inside and by_walk and not os.path.isdir(path):
            of_others += 1
    if total == 0:
        print(f"opened_hits.py: no open call in {args.log}", file=sys.stderr)
        return 1
    print(f"  cache holds {len(cached) + len(reread)} hits ({len(reread)} with an unnamed CPU, "
          "read again by design)")
    print(f"  open/openat calls: {total} in all, {under_root} under the root")
    print(f"  opens of files the cache holds as hits: {of_hits}  target 0: "
          f"{'met' if of_hits == 0 else 'NOT met'}")
    if of_reread:
        print(f"  opens of hits with an unnamed CPU: {of_reread}")
    print(f"  files under the root the walk opened that are neither folders nor hits: {of_others}  "
          f"target 0: {'met' if of_others == 0 else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
