#!/usr/bin/env python3
"""Writes a deterministic tree shaped like a Mac disk, for timing scans against plain listings.

The same options always give the same tree: names, contents, sizes, symbolic links and
modification times. Two shapes: `mac` (the default), where about a quarter of the regular files
start with a Mach-O or universal header of mixed architectures, in applications, frameworks,
Homebrew kegs, projects, caches and documents; and `loose`, made for many rows: 4 to 15 files in
every folder, a third of them Mach-O, seven tenths of the files in loose folders (each Mach-O file
there is a row of its own), a fifth in small application bundles and a tenth in Cellar kegs.
Standard library only.
"""

import argparse
import hashlib
import json
import os
import random
import sys

DEFAULT_FILES = 200_000
DEFAULT_FOLDERS = 20_000
DEFAULT_SEED = 20240611
MACHO_SHARE = 0.25

# The loose shape: files per folder, the Mach-O share, and where the files go.
LOOSE_FILES_PER_FOLDER = (4, 15)
LOOSE_MACHO_SHARE = 1 / 3
LOOSE_UNIT_WEIGHTS = [("loose", 70), ("app", 20), ("keg", 10)]  # shares of the files
LOOSE_MAX_SUBFOLDERS = 3
LOOSE_MAX_DEPTH = 4
LOOSE_PARENTS = ("opt/{vendor}", "usr/local/lib/{word}", "usr/local/libexec/{word}",
                 "Users/{user}/Developer/{word}", "Library/Application Support/{vendor}",
                 "opt/local/{word}")

# Every timestamp lies in these three years, so reruns carry identical times.
EPOCH_START = 1_609_459_200  # 2021-01-01 UTC
EPOCH_SPAN = 3 * 365 * 86_400

MIN_SIZE = 300
MAX_SIZE = 6_000

# Names the scanner prunes or skips; kept here only to predict the hits it should report.
SKIPPED_NAMES = {"Caches", "node_modules", ".Trash", "DerivedData", ".git", "CloudStorage",
                 "Biome", "Mobile Documents", "Homebrew"}
SKIPPED_SUFFIXES = (".db", ".db-wal", ".db-shm", ".wal", ".shm", ".sqlite", ".sqlite3",
                    ".sqlite-wal", ".sqlite-shm")

# Mach-O file types, written into thin headers.
MH_OBJECT, MH_EXECUTE, MH_DYLIB, MH_BUNDLE = 1, 2, 6, 8

CPU_I386, CPU_X86_64, CPU_ARM64, CPU_PPC = 0x7, 0x01000007, 0x0100000C, 0x12
CPU_SUBTYPES = {CPU_I386: 3, CPU_X86_64: 3, CPU_ARM64: 0, CPU_PPC: 0}

# Architecture layouts: a thin CPU type, or a tuple for a universal file.
LAYOUTS = {
    "x86_64": CPU_X86_64,
    "arm64": CPU_ARM64,
    "i386": CPU_I386,
    "ppc": CPU_PPC,
    "x86_64+arm64": (CPU_X86_64, CPU_ARM64),
    "i386+x86_64": (CPU_I386, CPU_X86_64),
    "ppc+i386": (CPU_PPC, CPU_I386),
    "ppc+i386+x86_64": (CPU_PPC, CPU_I386, CPU_X86_64),
}

# A bundle's binaries mostly share its profile; the weights describe a mixed Intel/Apple fleet.
PROFILES = {
    "intel": [("x86_64", 90), ("x86_64+arm64", 6), ("i386+x86_64", 4)],
    "apple": [("arm64", 85), ("x86_64+arm64", 15)],
    "universal": [("x86_64+arm64", 80), ("x86_64", 10), ("arm64", 10)],
    "vintage": [("ppc+i386", 30), ("i386", 25), ("ppc", 20), ("ppc+i386+x86_64", 15),
                ("i386+x86_64", 10)],
}
PROFILE_WEIGHTS = [("intel", 35), ("apple", 25), ("universal", 33), ("vintage", 7)]

WORDS = ("aero alpha amber atlas aurora beacon birch blaze bolt brook cactus canyon cedar cinder "
         "cobalt comet coral crest delta drift dune echo ember fable falcon fern flint flux forge "
         "frost gale garnet glacier glyph granite harbor hazel helix horizon indigo iris ivory "
         "jade jasper juniper karst kestrel lagoon lark lumen lynx maple marble meadow mesa "
         "mist nebula nimbus nova oak onyx opal orbit otter pebble pine pixel plume prism pulse "
         "quartz quill raven reef ridge river rune sable sage scarlet shale sierra slate sonar "
         "spark spruce summit talon tempo thorn tide topaz tundra umber vale vapor vector "
         "velvet vertex willow wren zephyr zinc").split()
PRODUCTS = ("Studio Pro Lite Player Editor Sync Manager Toolkit Suite Viewer Capture Mixer "
            "Reader Notes Mail Cloud Desktop Console Helper Agent Monitor Designer").split()
VENDORS = ("Acme Brightlake Corvid Driftwood Emberline Fjordsoft Greyhaven Hollowtree Ironbark "
           "Juniperworks Kilnhouse Lanternfly Moorfield Northwind Oakmoss Pinecrest Quarrystone "
           "Redfern Stillwater Thornbury Umberfield Vantage Westmere Yarrow Zenith").split()
LANGUAGES = ("en de fr es it ja ko nl pt-BR ru sv zh-Hans zh-Hant da fi nb pl tr").split()
RESOURCE_EXTENSIONS = (".png", ".icns", ".nib", ".car", ".strings", ".plist", ".tiff", ".json",
                       ".js", ".css", ".html", ".wav", ".metallib", ".txt")
SOURCE_EXTENSIONS = (".c", ".h", ".cpp", ".hpp", ".py", ".js", ".ts", ".swift", ".m", ".md",
                     ".json", ".yml", ".txt", ".rs", ".go")
DOCUMENT_EXTENSIONS = (".txt", ".pdf", ".jpg", ".png", ".docx", ".xlsx", ".md", ".csv", ".key",
                       ".pages", ".zip", ".mov", ".heic", ".rtf")
USERS = ("alex", "sam", "robin")

# Leading bytes of plain data files, so none of them looks like a Mach-O header by accident.
DATA_TAGS = {
    ".png": b"\x89PNG\r\n\x1a\n", ".jpg": b"\xff\xd8\xff\xe0", ".heic": b"\x00\x00\x00\x18ftyp",
    ".pdf": b"%PDF-1.7\n", ".zip": b"PK\x03\x04", ".docx": b"PK\x03\x04",
    ".xlsx": b"PK\x03\x04", ".key": b"PK\x03\x04", ".pages": b"PK\x03\x04",
    ".car": b"BOMStore", ".nib": b"NIBArchive", ".icns": b"icns", ".tiff": b"MM\x00*",
    ".wav": b"RIFF", ".mov": b"\x00\x00\x00\x14ftypqt  ", ".metallib": b"MTLB",
    ".a": b"!<arch>\n", ".db": b"SQLite format 3\x00", ".sqlite": b"SQLite format 3\x00",
    ".sqlite-wal": b"\x37\x7f\x06\x82", ".sqlite-shm": b"\x18\xe2\x2d\x00",
    ".db-wal": b"\x37\x7f\x06\x82", "": b"\x00\x01\x02\x03",
}


class Tree:
    """The planned tree: folders, regular files and symbolic links, in creation order."""

    def __init__(self, rng):
        self.rng = rng
        self.folders = []
        self.folder_set = set()
        self.leaves = set()  # paths of files and links
        self.children = {}
        self.files = []  # [path, kind, size, removable]; kind is a layout name or an extension
        self.links = []  # (path, target)
        self.link_targets = set()
        self.bin_folders = []  # (folder, profile): where extra Mach-O files may go
        self.res_folders = []  # where extra plain files may go

    def folder(self, path):
        if path in self.folder_set:
            return path
        if path in self.leaves:
            raise ValueError(f"planned both a folder and a file at {path}")
        parent = os.path.dirname(path)
        if parent:
            self.folder(parent)
            self.children.setdefault(parent, set()).add(os.path.basename(path))
        self.folder_set.add(path)
        self.folders.append(path)
        return path

    def unique(self, parent, name):
        """`name` inside `parent`, with a number added when the folder already holds it."""
        taken = self.children.setdefault(parent, set())
        stem, dot, ext = name.partition(".") if not name.startswith(".") else (name, "", "")
        candidate, n = name, 2
        while candidate in taken:
            candidate = f"{stem}{n}{dot}{ext}"
            n += 1
        return candidate

    def file(self, parent, name, kind, removable=True):
        self.folder(parent)
        name = self.unique(parent, name)
        self.children[parent].add(name)
        size = int(MIN_SIZE * (MAX_SIZE / MIN_SIZE) ** self.rng.random())
        path = f"{parent}/{name}"
        self.leaves.add(path)
        self.files.append([path, kind, size, removable])
        return path

    def binary(self, parent, name, profile, removable=True):
        return self.file(parent, name, pick(self.rng, PROFILES[profile]), removable)

    def plain(self, parent, name):
        return self.file(parent, name, os.path.splitext(name)[1])

    def link(self, parent, name, target):
        self.folder(parent)
        name = self.unique(parent, name)
        self.children[parent].add(name)
        self.leaves.add(f"{parent}/{name}")
        self.links.append((f"{parent}/{name}", target))
        resolved = os.path.normpath(os.path.join(parent, target))
        self.link_targets.add(resolved)


def pick(rng, weighted):
    total = sum(weight for _, weight in weighted)
    roll = rng.uniform(0, total)
    for value, weight in weighted:
        roll -= weight
        if roll <= 0:
            return value
    return weighted[-1][0]


def word(rng):
    return rng.choice(WORDS)


def title(rng):
    return f"{word(rng).capitalize()} {rng.choice(PRODUCTS)}"


def ident(rng):
    return f"{word(rng)}{word(rng).capitalize()}"


def resources(tree, rng, folder, count):
    for _ in range(count):
        tree.plain(folder, f"{word(rng)}_{word(rng)}{rng.choice(RESOURCE_EXTENSIONS)}")
    tree.res_folders.append(folder)


def localisations(tree, rng, resources_folder):
    for lang in rng.sample(LANGUAGES, rng.randint(1, 6)):
        resources(tree, rng, f"{resources_folder}/{lang}.lproj", rng.randint(3, 25))


def framework(tree, rng, parent, name, profile):
    name = tree.unique(parent, f"{name}.framework").removesuffix(".framework")
    root = f"{parent}/{name}.framework"
    version = f"{root}/Versions/A"
    tree.binary(version, name, profile, removable=False)
    tree.plain(f"{version}/Resources", "Info.plist")
    resources(tree, rng, f"{version}/Resources", rng.randint(2, 30))
    if rng.random() < 0.4:
        localisations(tree, rng, f"{version}/Resources")
    if rng.random() < 0.5:
        for _ in range(rng.randint(1, 12)):
            tree.binary(f"{version}/Libraries", f"lib{name.lower()}{word(rng)}.dylib", profile)
    tree.plain(f"{version}/_CodeSignature", "CodeResources")
    tree.link(f"{root}/Versions", "Current", "A")
    tree.link(root, name, f"Versions/Current/{name}")
    tree.link(root, "Resources", "Versions/Current/Resources")
    tree.bin_folders.append((version, profile))


def inner_bundle(tree, rng, parent, name, extension, profile):
    name = tree.unique(parent, f"{name}.{extension}").removesuffix(f".{extension}")
    contents = f"{parent}/{name}.{extension}/Contents"
    tree.plain(contents, "Info.plist")
    tree.binary(f"{contents}/MacOS", name, profile, removable=False)
    if rng.random() < 0.5:
        resources(tree, rng, f"{contents}/Resources", rng.randint(2, 20))
    tree.bin_folders.append((f"{contents}/MacOS", profile))


def application(tree, rng, parent):
    name = title(rng)
    profile = pick(rng, PROFILE_WEIGHTS)
    contents = f"{parent}/{tree.unique(parent, name + '.app')}/Contents"
    tree.plain(contents, "Info.plist")
    tree.plain(contents, "PkgInfo")
    tree.plain(f"{contents}/_CodeSignature", "CodeResources")
    tree.binary(f"{contents}/MacOS", name, profile, removable=False)
    for _ in range(rng.choice((0, 0, 0, 1, 2))):
        tree.binary(f"{contents}/MacOS", f"{ident(rng)}Helper", profile)
    tree.bin_folders.append((f"{contents}/MacOS", profile))
    resources(tree, rng, f"{contents}/Resources", rng.randint(10, 120))
    localisations(tree, rng, f"{contents}/Resources")
    if rng.random() < 0.3:
        resources(tree, rng, f"{contents}/Resources/{word(rng)}", rng.randint(3, 30))
    for _ in range(rng.choice((0, 0, 1, 2, 3, 5, 8))):
        framework(tree, rng, f"{contents}/Frameworks", ident(rng).capitalize(), profile)
    for _ in range(rng.choice((0, 0, 2, 5, 12, 25))):
        tree.binary(f"{contents}/Frameworks", f"lib{word(rng)}.dylib", profile)
    for _ in range(rng.choice((0, 0, 0, 1, 2, 4))):
        inner_bundle(tree, rng, f"{contents}/PlugIns", ident(rng), rng.choice(("bundle", "appex",
                                                                               "plugin")),
                     profile)
    if rng.random() < 0.2:
        inner_bundle(tree, rng, f"{contents}/XPCServices", ident(rng), "xpc", profile)
    if rng.random() < 0.15:
        inner_bundle(tree, rng, f"{contents}/Library/LoginItems", f"{ident(rng)}Login", "app",
                     profile)
    if rng.random() < 0.1:
        tree.binary(f"{contents}/Helpers", f"{word(rng)}-helper", profile)


def formula(tree, rng, used_tools):
    cellar = "usr/local/Cellar"
    name = tree.unique(cellar, f"{word(rng)}{rng.choice(('', 'lib', 'ctl', '-utils', 'db'))}")
    tree.folder(f"{cellar}/{name}")
    profile = pick(rng, PROFILE_WEIGHTS[:3])
    major, minor, patch = rng.randint(0, 9), rng.randint(0, 30), rng.randint(1, 12)
    versions = [f"{major}.{minor}.{patch}"]
    if rng.random() < 0.15:
        # An outdated keg left next to the current one.
        versions.insert(0, f"{major}.{minor}.{patch - 1}")
    tools = []
    for _ in range(rng.randint(1, 10)):
        tool = f"{name}{rng.choice(('', '-' + word(rng)))}"
        while tool in used_tools:
            tool += "x"
        used_tools.add(tool)
        tools.append(tool)
    lib = f"lib{name.replace('-', '')}"
    for version in versions:
        keg = f"{cellar}/{name}/{version}"
        tree.plain(keg, "INSTALL_RECEIPT.json")
        tree.plain(keg, "README.md")
        tree.plain(keg, "LICENSE")
        for tool in tools:
            tree.binary(f"{keg}/bin", tool, profile, removable=False)
            tree.plain(f"{keg}/share/man/man1", f"{tool}.1")
        tree.bin_folders.append((f"{keg}/bin", profile))
        if rng.random() < 0.6:
            tree.binary(f"{keg}/lib", f"{lib}.1.dylib", profile, removable=False)
            tree.link(f"{keg}/lib", f"{lib}.dylib", f"{lib}.1.dylib")
            for _ in range(rng.randint(0, 8)):
                tree.binary(f"{keg}/lib", f"{lib}_{word(rng)}.dylib", profile)
            tree.plain(f"{keg}/lib", f"{lib}.a")
            tree.plain(f"{keg}/lib/pkgconfig", f"{lib}.pc")
            for _ in range(rng.randint(1, 25)):
                tree.plain(f"{keg}/include/{name}", f"{word(rng)}.h")
        if rng.random() < 0.3:
            resources(tree, rng, f"{keg}/share/doc/{name}", rng.randint(2, 15))
    latest = f"../Cellar/{name}/{versions[-1]}"
    for tool in tools:
        tree.link("usr/local/bin", tool, f"{latest}/bin/{tool}")
    tree.link("usr/local/opt", name, latest)


def support_folder(tree, rng, library):
    vendor = rng.choice(VENDORS)
    folder = f"{library}/Application Support/{vendor}/{rng.choice(PRODUCTS)}"
    for _ in range(rng.randint(1, 6)):
        tree.plain(folder, f"{word(rng)}{rng.choice(('.plist', '.json', '.log', '.xml', ''))}")
    for db in rng.sample((".db", ".sqlite", ".sqlite-wal", ".sqlite-shm", ".db-wal"),
                         rng.randint(0, 3)):
        tree.plain(folder, f"{word(rng)}{db}")
    for _ in range(rng.choice((0, 1, 2, 4))):
        data = f"{folder}/{tree.unique(folder, word(rng))}"
        resources(tree, rng, data, rng.randint(2, 30))
        if rng.random() < 0.3:
            resources(tree, rng, f"{data}/{word(rng)}", rng.randint(2, 20))
    if rng.random() < 0.25:
        profile = pick(rng, PROFILE_WEIGHTS)
        for _ in range(rng.randint(1, 4)):
            tree.binary(f"{folder}/Plugins", f"{word(rng)}.dylib", profile)
        tree.bin_folders.append((f"{folder}/Plugins", profile))
    if rng.random() < 0.1:
        inner_bundle(tree, rng, folder, ident(rng), "bundle", pick(rng, PROFILE_WEIGHTS))
    if rng.random() < 0.05:
        application(tree, rng, folder)
    if rng.random() < 0.2:
        # A cache inside support data: pruned by name, so its Mach-O files never become hits.
        resources(tree, rng, f"{folder}/Caches/{word(rng)}", rng.randint(3, 20))
        tree.binary(f"{folder}/Caches", f"{word(rng)}.dylib", "universal")


def project(tree, rng, home):
    root = f"{home}/Projects/{word(rng)}-{word(rng)}"
    tree.plain(root, "README.md")
    tree.plain(root, ".gitignore")
    tree.plain(root, ".editorconfig")
    git = f"{root}/.git"
    for name in ("HEAD", "config", "description", "index", "packed-refs"):
        tree.plain(git, name)
    tree.plain(f"{git}/refs/heads", "main")
    for _ in range(rng.randint(4, 40)):
        shard = f"{rng.randrange(256):02x}"
        tree.plain(f"{git}/objects/{shard}", f"{rng.getrandbits(152):038x}")
    for _ in range(rng.randint(3, 30)):
        depth = rng.randint(0, 3)
        folder = "/".join([f"{root}/src"] + [word(rng) for _ in range(depth)])
        tree.plain(folder, f"{word(rng)}{rng.choice(SOURCE_EXTENSIONS)}")
    if rng.random() < 0.5:
        build = f"{root}/build"
        profile = pick(rng, PROFILE_WEIGHTS[:3])
        tree.binary(build, word(rng), profile)
        for _ in range(rng.randint(5, 60)):
            tree.file(f"{build}/obj", f"{word(rng)}.o", pick(rng, PROFILES[profile]))
    if rng.random() < 0.6:
        modules = f"{root}/node_modules"
        for _ in range(rng.randint(3, 30)):
            package = f"{modules}/{word(rng)}{rng.choice(('', '-js', '-core', '-utils'))}"
            tree.plain(package, "package.json")
            tree.plain(package, "index.js")
            for _ in range(rng.randint(0, 8)):
                tree.plain(f"{package}/lib", f"{word(rng)}.js")
            if rng.random() < 0.08:
                tree.binary(f"{package}/build/Release", f"{word(rng)}.node", "universal")
            if rng.random() < 0.05:
                tree.plain(f"{package}/node_modules/{word(rng)}", "index.js")


def caches(tree, rng, library):
    folder = f"{library}/Caches/com.{word(rng)}.{word(rng)}"
    tree.plain(folder, "Cache.db")
    for _ in range(rng.randint(1, 6)):
        resources(tree, rng, f"{folder}/{rng.getrandbits(16):04X}", rng.randint(2, 20))


def documents(tree, rng, home):
    top = rng.choice(("Documents", "Desktop", "Downloads", "Pictures", "Music"))
    depth = rng.randint(0, 4)
    folder = "/".join([f"{home}/{top}"] + [f"{word(rng).capitalize()} {rng.randint(1, 99)}"
                                            for _ in range(depth)])
    for _ in range(rng.randint(5, 60)):
        tree.plain(folder, f"{word(rng)} {word(rng)}{rng.choice(DOCUMENT_EXTENSIONS)}")
    tree.res_folders.append(folder)
    if rng.random() < 0.5:
        tree.plain(folder, ".DS_Store")
    if top == "Downloads" and rng.random() < 0.3:
        tree.binary(folder, f"{word(rng)}-installer", pick(rng, PROFILE_WEIGHTS))


def dotfolder(tree, rng, home):
    kind = rng.choice(("config", "vscode", "npm", "local"))
    if kind == "vscode":
        extension = f"{home}/.vscode/extensions/{word(rng)}.{word(rng)}-{rng.randint(0, 9)}.0"
        tree.plain(extension, "package.json")
        for _ in range(rng.randint(2, 20)):
            tree.plain(f"{extension}/out", f"{word(rng)}.js")
        if rng.random() < 0.3:
            tree.binary(f"{extension}/bin", word(rng), "universal")
    elif kind == "npm":
        for _ in range(rng.randint(3, 25)):
            shard = f"{home}/.npm/_cacache/content-v2/sha512/{rng.getrandbits(8):02x}"
            tree.plain(f"{shard}/{rng.getrandbits(8):02x}", f"{rng.getrandbits(120):030x}")
    else:
        folder = f"{home}/.{kind}/{word(rng)}"
        for _ in range(rng.randint(1, 12)):
            tree.plain(folder, f"{word(rng)}{rng.choice(('.toml', '.json', '.conf', ''))}")
        if kind == "local" and rng.random() < 0.3:
            tree.binary(f"{home}/.local/bin", word(rng), pick(rng, PROFILE_WEIGHTS[:3]))


def system_part(tree, rng):
    kind = pick(rng, [("framework", 40), ("kext", 10), ("usrlib", 20), ("tools", 10),
                      ("share", 20)])
    if kind == "framework":
        parent = rng.choice(("System/Library/Frameworks", "System/Library/PrivateFrameworks",
                             "Library/Frameworks"))
        framework(tree, rng, parent, ident(rng).capitalize(),
                  pick(rng, [("universal", 70), ("apple", 25), ("intel", 5)]))
    elif kind == "kext":
        parent = rng.choice(("System/Library/Extensions", "Library/Extensions"))
        inner_bundle(tree, rng, parent, f"{word(rng).capitalize()}Driver", "kext",
                     pick(rng, PROFILE_WEIGHTS))
    elif kind == "usrlib":
        folder = f"usr/lib/{rng.choice(('', 'system/', 'swift/'))}{word(rng)}"
        for _ in range(rng.randint(5, 60)):
            tree.binary(folder, f"lib{word(rng)}.dylib", "universal")
        tree.bin_folders.append((folder, "universal"))
    elif kind == "tools":
        folder = rng.choice(("usr/bin", "usr/sbin", "usr/libexec", "bin", "sbin", "opt/local/bin"))
        for _ in range(rng.randint(5, 40)):
            tree.binary(folder, f"{word(rng)}{rng.choice(('', 'd', 'ctl', 'util'))}", "universal")
        tree.bin_folders.append((folder, "universal"))
    else:
        folder = f"usr/share/{word(rng)}/{word(rng)}"
        resources(tree, rng, folder, rng.randint(5, 80))


UNIT_WEIGHTS = [("app", 30), ("formula", 10), ("support", 14), ("project", 8), ("caches", 4),
                ("documents", 12), ("dot", 5), ("system", 17)]


def plan(rng, want_files, want_folders):
    tree = Tree(rng)
    used_tools = set()
    while len(tree.folders) < want_folders:
        home = f"Users/{rng.choice(USERS)}"
        unit = pick(rng, UNIT_WEIGHTS)
        if unit == "app":
            application(tree, rng, rng.choice(("Applications", "Applications", "Applications",
                                               "Applications/Utilities", f"{home}/Applications")))
        elif unit == "formula":
            formula(tree, rng, used_tools)
        elif unit == "support":
            support_folder(tree, rng, rng.choice(("Library", f"{home}/Library")))
        elif unit == "project":
            project(tree, rng, home)
        elif unit == "caches":
            caches(tree, rng, rng.choice(("Library", f"{home}/Library")))
        elif unit == "documents":
            documents(tree, rng, home)
        elif unit == "dot":
            dotfolder(tree, rng, home)
        else:
            system_part(tree, rng)
    balance(tree, rng, want_files)
    return tree


def loose_files(tree, rng, folder, profile):
    """4 to 15 files in `folder`, each Mach-O at the loose shape's share; how many were made."""
    count = rng.randint(*LOOSE_FILES_PER_FOLDER)
    for _ in range(count):
        if rng.random() < LOOSE_MACHO_SHARE:
            name = rng.choice((f"{word(rng)}-{word(rng)}", f"lib{word(rng)}{word(rng)}.dylib"))
            tree.binary(folder, name, profile)
        else:
            tree.plain(folder, f"{word(rng)}_{word(rng)}{rng.choice(RESOURCE_EXTENSIONS)}")
    tree.bin_folders.append((folder, profile))
    tree.res_folders.append(folder)
    return count


def loose_package(tree, rng, folder, profile, depth=0):
    """A folder of loose files with a few subfolders of the same kind."""
    made = loose_files(tree, rng, folder, profile)
    if depth < LOOSE_MAX_DEPTH:
        for _ in range(rng.randint(0, LOOSE_MAX_SUBFOLDERS) if depth > 0 else rng.randint(1, 3)):
            sub = tree.unique(folder, word(rng))
            made += loose_package(tree, rng, f"{folder}/{sub}", profile, depth + 1)
    return made


def loose_unit(tree, rng):
    template = rng.choice(LOOSE_PARENTS)
    parent = template.format(vendor=rng.choice(VENDORS), word=word(rng), user=rng.choice(USERS))
    folder = f"{parent}/{tree.unique(parent, word(rng))}"
    return loose_package(tree, rng, folder, pick(rng, PROFILE_WEIGHTS))


def small_application(tree, rng):
    parent = rng.choice(("Applications", "Applications/Utilities", f"Users/{rng.choice(USERS)}/Applications"))
    contents = f"{parent}/{tree.unique(parent, title(rng) + '.app')}/Contents"
    profile = pick(rng, PROFILE_WEIGHTS)
    made = 0
    for folder in (contents, f"{contents}/MacOS", f"{contents}/Resources"):
        made += loose_files(tree, rng, folder, profile)
    return made


def keg(tree, rng):
    cellar = "usr/local/Cellar"
    name = tree.unique(cellar, f"{word(rng)}{rng.choice(('', 'lib', 'ctl', '-utils', 'db'))}")
    version = f"{cellar}/{name}/{rng.randint(0, 9)}.{rng.randint(0, 30)}.{rng.randint(1, 12)}"
    profile = pick(rng, PROFILE_WEIGHTS[:3])
    made = 0
    for folder in (version, f"{version}/bin", f"{version}/lib", f"{version}/share/doc"):
        made += loose_files(tree, rng, folder, profile)
    return made


def plan_loose(rng, want_files):
    """Units are added in turn, each kind while it holds less than its share of the files."""
    tree = Tree(rng)
    makers = {"loose": loose_unit, "app": small_application, "keg": keg}
    total = sum(weight for _, weight in LOOSE_UNIT_WEIGHTS)
    made = {kind: 0 for kind, _ in LOOSE_UNIT_WEIGHTS}
    while len(tree.files) < want_files:
        kind = min(made, key=lambda k: made[k] / dict(LOOSE_UNIT_WEIGHTS)[k] * total)
        made[kind] += makers[kind](tree, rng)
    balance(tree, rng, want_files, LOOSE_MACHO_SHARE)
    return tree


def expected_rows(hits):
    """Rows of the loose shape: one per application holding a hit, one per other hit."""
    apps = {path.split(".app/", 1)[0] for path in hits if ".app/" in path}
    return len(apps) + sum(1 for path in hits if ".app/" not in path)


def balance(tree, rng, want_files, share=MACHO_SHARE):
    """Adds or drops loose files until the count and the Mach-O share are as asked."""
    want_macho = round(want_files * share)
    machos = [f for f in tree.files if f[1] in LAYOUTS]
    plains = [f for f in tree.files if f[1] not in LAYOUTS]
    trim(tree, rng, machos, want_macho)
    trim(tree, rng, plains, want_files - want_macho)
    for _ in range(want_macho - len(machos)):
        folder, profile = rng.choice(tree.bin_folders)
        tool = folder.endswith(("/bin", "/sbin", "/MacOS", "/libexec"))
        name = f"{word(rng)}-{word(rng)}" if tool else f"lib{word(rng)}{word(rng)}.dylib"
        tree.binary(folder, name, profile)
    for _ in range(want_files - want_macho - len(plains)):
        folder = rng.choice(tree.res_folders)
        tree.plain(folder, f"{word(rng)}_{word(rng)}{rng.choice(RESOURCE_EXTENSIONS)}")


def trim(tree, rng, files, keep):
    removable = [f for f in files if f[3] and f[0] not in tree.link_targets]
    if len(files) <= keep:
        return
    drop = {id(f) for f in rng.sample(removable, min(len(files) - keep, len(removable)))}
    tree.files[:] = [f for f in tree.files if id(f) not in drop]
    files[:] = [f for f in files if id(f) not in drop]


def macho_header(layout, filetype):
    cpu = LAYOUTS[layout]
    if isinstance(cpu, tuple):
        entries = b"".join(
            (c).to_bytes(4, "big") + CPU_SUBTYPES[c].to_bytes(4, "big") +
            (0x4000 * (i + 1)).to_bytes(4, "big") + (0x4000).to_bytes(4, "big") +
            (14).to_bytes(4, "big") for i, c in enumerate(cpu))
        return b"\xca\xfe\xba\xbe" + len(cpu).to_bytes(4, "big") + entries
    if cpu == CPU_PPC:
        fields = (0xFEEDFACE, cpu, CPU_SUBTYPES[cpu], filetype, 12, 1200, 0x85)
        return b"".join(v.to_bytes(4, "big") for v in fields)
    magic = 0xFEEDFACF if cpu & 0x01000000 else 0xFEEDFACE
    fields = (magic, cpu, CPU_SUBTYPES[cpu], filetype, 16, 1600, 0x200085)
    header = b"".join(v.to_bytes(4, "little") for v in fields)
    return header + (b"\x00" * 4 if magic == 0xFEEDFACF else b"")


def filetype_for(path):
    if path.endswith(".o"):
        return MH_OBJECT
    if path.endswith(".dylib") or "/Versions/A/" in path:
        return MH_DYLIB
    if path.endswith((".node", ".bundle")) or "/PlugIns/" in path:
        return MH_BUNDLE
    return MH_EXECUTE


def content(path, kind, size, noise, text):
    if kind in LAYOUTS:
        head = macho_header(kind, filetype_for(path))
        body = noise
    elif kind in DATA_TAGS:
        head, body = DATA_TAGS[kind], noise
    else:
        head, body = b"", text
    start = hash_offset(path, len(body) - size)
    return (head + body[start:start + size])[:max(size, len(head))]


def hash_offset(path, limit):
    digest = hashlib.blake2b(path.encode(), digest_size=8).digest()
    return int.from_bytes(digest, "little") % max(limit, 1)


def time_ns(path):
    digest = hashlib.blake2b(path.encode(), digest_size=8, person=b"mtime").digest()
    value = int.from_bytes(digest, "little")
    return (EPOCH_START + value % EPOCH_SPAN) * 1_000_000_000 + (value >> 40) % 1_000_000_000


def reached_by_scan(path):
    parts = path.split("/")
    if any(p in SKIPPED_NAMES or p.startswith(".") for p in parts):
        return False
    return not parts[-1].lower().endswith(SKIPPED_SUFFIXES)


def write(tree, root, rng):
    noise = rng.randbytes(1 << 17)
    text = " ".join(rng.choice(WORDS) for _ in range(40_000)).encode()
    digest = hashlib.sha256()
    os.makedirs(root, exist_ok=True)
    for folder in tree.folders:
        os.mkdir(os.path.join(root, folder))
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_CLOEXEC", 0)
    for path, kind, size, _ in tree.files:
        data = content(path, kind, size, noise, text)
        full = os.path.join(root, path)
        fd = os.open(full, flags, 0o644)
        try:
            os.write(fd, data)
        finally:
            os.close(fd)
        stamp = time_ns(path)
        os.utime(full, ns=(stamp, stamp))
        digest.update(f"{path}\0{stamp}\0".encode())
        digest.update(hashlib.sha256(data).digest())
    for path, target in tree.links:
        full = os.path.join(root, path)
        os.symlink(target, full)
        stamp = time_ns(path)
        os.utime(full, ns=(stamp, stamp), follow_symlinks=False)
        digest.update(f"{path}\0->{target}\0".encode())
    # Deepest first: setting a folder's time must not be undone by touching its children.
    for folder in sorted(tree.folders, key=lambda f: f.count("/"), reverse=True):
        stamp = time_ns(folder + "/")
        os.utime(os.path.join(root, folder), ns=(stamp, stamp))
        digest.update(f"{folder}/\0{stamp}\0".encode())
    stamp = time_ns("")
    os.utime(root, ns=(stamp, stamp))
    return digest.hexdigest()


def summary(tree, digest, args):
    machos = [f for f in tree.files if f[1] in LAYOUTS]
    hits = [f[0] for f in machos if reached_by_scan(f[0])]
    layouts = {}
    for f in machos:
        layouts[f[1]] = layouts.get(f[1], 0) + 1
    return {
        "seed": args.seed,
        "files": len(tree.files),
        "folders": len(tree.folders),
        "symlinks": len(tree.links),
        "machoFiles": len(machos),
        "machoLayouts": dict(sorted(layouts.items())),
        "expectedHits": len(hits),
        "maxDepth": max(f[0].count("/") + 1 for f in tree.files),
        "digest": digest,
    } | ({"shape": args.shape, "expectedRows": expected_rows(hits)} if args.shape == "loose"
         else {})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="folder to create; must be absent or empty")
    parser.add_argument("--files", type=int, default=DEFAULT_FILES)
    parser.add_argument("--folders", type=int, default=DEFAULT_FOLDERS)
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--shape", choices=("mac", "loose"), default="mac",
                        help="loose: 4 to 15 files per folder, --folders is not used")
    parser.add_argument("--summary", help="also write the summary JSON to this file")
    args = parser.parse_args()
    if args.files < 1 or (args.shape == "mac" and args.folders < 1):
        parser.error("--files and --folders must be positive")
    if os.path.lexists(args.root) and (not os.path.isdir(args.root) or os.listdir(args.root)):
        parser.error(f"{args.root} exists and is not an empty folder")

    rng = random.Random(args.seed)
    tree = plan_loose(rng, args.files) if args.shape == "loose" else plan(rng, args.files,
                                                                           args.folders)
    digest = write(tree, args.root, rng)
    text = json.dumps(summary(tree, digest, args), indent=2)
    if args.summary:
        with open(args.summary, "w", encoding="utf-8") as out:
            out.write(text + "\n")
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
