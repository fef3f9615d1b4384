#!/usr/bin/env python3
"""Prints how deep code nests in bundles under each root, as the Apple check counts it.

    code_nesting.py --bound N ROOT...

A bundle's own main executable lies at its bundle's depth; the outermost bundle is depth 0, code
nested in it (a framework, a plug-in, a helper tool) depth 1, and so on. Links are not followed.
"""

import argparse
import os
import sys
from collections import Counter

BUNDLE_EXTENSIONS = {"app", "framework", "bundle", "plugin", "kext", "component", "xpc", "appex",
                     "qlgenerator", "mdimporter", "prefPane", "saver", "vst", "vst3", "driver",
                     "dext", "systemextension"}
MACHO_MAGICS = {b"\xfe\xed\xfa\xce", b"\xce\xfa\xed\xfe", b"\xfe\xed\xfa\xcf", b"\xcf\xfa\xed\xfe",
                b"\xca\xfe\xba\xbe", b"\xca\xfe\xba\xbf"}


def is_bundle(name):
    stem, dot, extension = name.rpartition(".")
    return bool(dot and stem and extension in BUNDLE_EXTENSIONS)


def is_macho(path):
    try:
        with open(path, "rb") as file:
            return file.read(4) in MACHO_MAGICS
    except OSError:
        return False


def depths(root):
    """The depth of every Mach-O file inside a bundle under `root`."""
    found = Counter()
    # Each folder carries the bundles it lies in, outermost first.
    stack = [(root, ())]
    while stack:
        folder, bundles = stack.pop()
        try:
            entries = list(os.scandir(folder))
        except OSError:
            continue
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                inner = bundles + (entry.name,) if is_bundle(entry.name) else bundles
                stack.append((entry.path, inner))
            elif bundles and entry.is_file(follow_symlinks=False) and is_macho(entry.path):
                main = entry.name == bundles[-1].rpartition(".")[0]
                found[len(bundles) - 1 + (0 if main else 1)] += 1
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bound", type=int, required=True, help="the check's nesting bound")
    parser.add_argument("roots", nargs="+")
    args = parser.parse_args()
    for root in args.roots:
        found = depths(root)
        if not found:
            print(f"code nesting under {root}: no Mach-O file inside a bundle")
            continue
        spread = ", ".join(f"depth {d}: {n}" for d, n in sorted(found.items()))
        near = sum(n for d, n in found.items() if d > args.bound // 2)
        print(f"code nesting under {root}: deepest {max(found)} ({spread}); "
              f"beyond half the bound of {args.bound}: {near}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
