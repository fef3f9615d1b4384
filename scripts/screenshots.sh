#!/usr/bin/env bash
# `make screenshots`: starts the real window under Xvfb with a prepared home folder and writes PNG
# pictures into build/screenshots/ (or $SCREENSHOT_DIR).
#
# The home holds a generated tree of Mach-O files (built here with clang and llvm-lipo; a
# PowerPC header is written byte by byte, as clang no longer targets it) and a scan cache with
# one row of every state: unknown and Apple signatures, PowerPC, no CPU names, no creation time,
# Homebrew with and without a formula, a bundle with an arm64 build, a protected system path.
#
# To add a picture: write a function `picture_NAME` that drives the running program with the
# helpers below (click, right_click, key, pause) and ends with `shot NAME`, then list it in
# `pictures` at the bottom. Each picture starts its own program over a fresh copy of the home.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$repo/build}
out=${SCREENSHOT_DIR:-$build/screenshots}
program=$build/bin/morvane
screen_width=1600
screen_height=1000

die() { echo "screenshots: $*" >&2; exit 1; }
[ -x "$program" ] || die "$program is missing (make build)"
for tool in xvfb-run xdotool xprop import clang python3; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh)"
done
# Everything below runs inside a virtual display of its own.
if [ -z "${MORVANE_SCREENSHOTS_INSIDE:-}" ]; then
  MORVANE_SCREENSHOTS_INSIDE=1 exec xvfb-run -a -s "-screen 0 ${screen_width}x${screen_height}x24" \
    "$0" "$@"
fi
lipo=$(command -v llvm-lipo || ls /usr/bin/llvm-lipo-* 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$lipo" ] || die "llvm-lipo is missing (scripts/install-deps.sh)"

work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-shots.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p -- "$out"

# --- The prepared home --------------------------------------------------------------------------

objects=$work/objects
mkdir -p "$objects"
echo 'int legacy_entry(void) { return 1; }' >"$objects/entry.c"
clang -target x86_64-apple-macos11 -c "$objects/entry.c" -o "$objects/x86_64"
clang -target i386-apple-macos10.13 -c "$objects/entry.c" -o "$objects/i386"
clang -target arm64-apple-macos11 -c "$objects/entry.c" -o "$objects/arm64"
"$lipo" -create "$objects/x86_64" "$objects/arm64" -output "$objects/universal"
# A big-endian 32-bit PowerPC header: magic, CPU type 18, subtype, object file, no commands.
printf '\xfe\xed\xfa\xce\x00\x00\x00\x12\x00\x00\x00\x00\x00\x00\x00\x01%020d' 0 |
  head -c 28 >"$objects/ppc"

template=$work/template
home=$template/home
place() { # place OBJECT PATH-IN-HOME
  mkdir -p "$(dirname "$home/$2")"
  cp "$objects/$1" "$home/$2"
}
place x86_64 "Applications/Pixel Forge.app/Contents/MacOS/Pixel Forge"
place x86_64 "Applications/Pixel Forge.app/Contents/Frameworks/Render.framework/Render"
place x86_64 "Applications/Pixel Forge.app/Contents/PlugIns/Export.bundle/Contents/MacOS/Export"
place i386 "Applications/Tape Deck 2.app/Contents/MacOS/Tape Deck 2"
place x86_64 "Applications/Archive Utility Classic.app/Contents/MacOS/Archive Utility Classic"
place universal "Applications/Studio Mixer.app/Contents/MacOS/Studio Mixer"
place x86_64 "Applications/Studio Mixer.app/Contents/Helpers/licence-agent"
place ppc "Applications/Classic Tools/resedit"
place x86_64 "Library/Audio/Plug-Ins/Components/Warm Reverb.component/Contents/MacOS/Warm Reverb"
place x86_64 "Library/Extensions/USB Serial.kext/Contents/MacOS/USBSerial"
place x86_64 "Library/Frameworks/Legacy Codec.framework/Versions/A/Legacy Codec"
place x86_64 "Library/usr/local/Cellar/wget/1.21.4/bin/wget"
place x86_64 "Library/opt/homebrew/bin/fetch-helper"
mkdir -p "$home/Library/Misc"
printf 'not code' >"$home/Library/Misc/readme"

# The window starts from this cache: the tree above as a scan saw it, plus what a scan here cannot
# produce (a file without CPU names, a protected system driver) and the signatures already read.
python3 - "$home" <<'PYTHON'
import json, os, sys
home = sys.argv[1]
reference = 978307200
def hit(path, archs, ctime):
    info = os.stat(path) if os.path.exists(path) else None
    return {"path": path, "archs": archs, "size": info.st_size if info else 4096,
            "mtime": (info.st_mtime - reference) if info else 600000000.0, "ctime": ctime}
hits = []
dates = iter([640000000.0, 650000000.0, 0.0, 700000000.0, 710000000.0, 560000000.0,
              720000000.0, 690000000.0, 730000000.0, 600000000.0, 705000000.0, 715000000.0,
              0.0, 0.0, 0.0])
for folder, _, names in sorted(os.walk(home)):
    for name in sorted(names):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            head = f.read(8)
        archs = {b"\xcf\xfa\xed\xfe\x07\x00\x00\x01": ["x86_64"],
                 b"\xce\xfa\xed\xfe\x07\x00\x00\x00": ["i386"],
                 b"\xfe\xed\xfa\xce\x00\x00\x00\x12": ["ppc"],
                 b"\xca\xfe\xba\xbe\x00\x00\x00\x02": ["arm64", "x86_64"]}.get(head)
        if archs:
            hits.append(hit(path, archs, next(dates)))
hits.append(hit(home + "/Library/Misc/unknown-cpu", [], 0.0))
hits.append(hit("/System/Library/Extensions/Legacy Audio.kext/Contents/MacOS/LegacyAudio",
                ["i386", "x86_64"], 540000000.0))
apple = home + "/Applications/Archive Utility Classic.app"
signatures = {apple: {"isApple": True, "vendor": "Software Signing"},
              home + "/Applications/Pixel Forge.app": {"isApple": False,
                                                      "vendor": "Developer ID Application: Forge Labs"},
              home + "/Applications/Tape Deck 2.app": {"isApple": False, "vendor": ""}}
cache = {"version": 3, "date": 788000000.0, "roots": [home + "/Applications"], "hits": hits,
         "signatures": signatures}
os.makedirs(home + "/.local/share/Morvane", exist_ok=True)
with open(home + "/.local/share/Morvane/last-scan.json", "w") as f:
    json.dump(cache, f)
# The disclaimer was accepted earlier, so the window opens on its rows.
os.makedirs(home + "/.config/morvane.org", exist_ok=True)
with open(home + "/.config/morvane.org/Morvane.conf", "w") as f:
    f.write("[General]\nQF_acceptedDisclaimer=true\n")
PYTHON

# A little over one progress report's worth of plain files: the scanning picture holds its walk at
# the first report (--hold-scan), so the status bar shows a count and a path.
filler=$work/filler
python3 - "$filler" <<'PYTHON'
import os, sys
root = sys.argv[1]
for folder in range(6):
    path = os.path.join(root, f"set-{folder:03d}")
    os.makedirs(path)
    for item in range(250):
        with open(os.path.join(path, f"item-{item:03d}.dat"), "wb") as f:
            f.write(b"plain data")
PYTHON

# --- Driving the program ------------------------------------------------------------------------

app_pid=""
# start_app [--empty | --filler | --no-trash] [program options]: a fresh copy of the home (an empty
# one, one with plain files to walk through, or one whose Trash cannot take anything), then the
# program on it.
start_app() {
  local run=$work/run
  rm -rf -- "$run"
  mkdir -p "$run"
  if [ "${1:-}" = --empty ]; then
    shift
    mkdir -p "$run/home/.config/morvane.org"
    cp "$template/home/.config/morvane.org/Morvane.conf" "$run/home/.config/morvane.org/"
  else
    cp -a "$template/home" "$run/home"
  fi
  if [ "${1:-}" = --filler ]; then
    shift
    mkdir -p "$run/home/Library/Application Support"
    cp -a -- "$filler" "$run/home/Library/Application Support/Filler"
  fi
  if [ "${1:-}" = --no-trash ]; then
    shift
    printf 'not a folder' >"$run/home/.local/share/Trash"
  fi
  HOME=$run/home XDG_DATA_HOME=$run/home/.local/share XDG_CONFIG_HOME=$run/home/.config \
    XDG_RUNTIME_DIR=$run LANG=en_US.UTF-8 "$program" "$@" >"$work/program.log" 2>&1 &
  app_pid=$!
  local tries=0
  until xdotool search --name '^Morvane$' >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || die "the window did not open: $(cat "$work/program.log")"
    sleep 0.1
  done
  pause 1
}
stop_app() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
pause() { sleep "$1"; }
click() { xdotool mousemove "$1" "$2" click 1; pause 0.4; }
right_click() { xdotool mousemove "$1" "$2" click 3; pause 0.6; }
key() { xdotool key "$@"; pause 0.4; }
shot() { import -window root "$out/$1.png"; echo "wrote $out/$1.png"; }
main_window() { xdotool search --name '^Morvane$' | head -n 1; }
resize_window() { # resize_window WIDTH HEIGHT
  xdotool windowsize "$(main_window)" "$1" "$2"
  pause 0.6
}
# The smallest size the window asks for (its content and the menu bar): without a window manager
# nothing else keeps a resize from going below it.
resize_to_minimum() {
  local size
  size=$(xprop -id "$(main_window)" WM_NORMAL_HINTS |
    sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p')
  [ -n "$size" ] || die "the window names no minimum size"
  resize_window $size
}

# Places of the controls in a window at the top left corner, at its first size.
category_menu=(505 41)
size_menu=(732 41)
scan_button=(50 41)
second_row=(400 120)
fourth_row=(400 170)
file_menu=(75 12)
edit_menu=(112 12)

picture_empty() { start_app --empty; shot 01-empty; stop_app; }
picture_results() { start_app; shot 02-results; stop_app; }
picture_scanning() {
  start_app --filler --hold-scan
  click "${scan_button[@]}"
  pause 0.6
  shot 03-scanning
  stop_app
}
picture_category() {
  start_app
  click "${category_menu[@]}"
  key Down Down Down Return
  shot 04-category-filtered
  stop_app
}
picture_large_text() {
  start_app
  click "${size_menu[@]}"
  key Down Down Return
  shot 05-large-text
  stop_app
}
picture_dark() { start_app --dark-palette; shot 06-dark; stop_app; }
picture_context_menu() {
  start_app
  click "${second_row[@]}"
  right_click "${second_row[@]}"
  shot 07-context-menu
  key Escape
  stop_app
}

# The confirmation sheet as the running program opens it: its leftovers are searched in the
# background, so the picture is taken once the search has had time to end. (The home holds no
# support files, so it lists none.)
picture_delete_confirmation() {
  start_app
  click "${second_row[@]}"
  key Delete
  pause 1
  shot 15-window-delete-confirmation
  key Escape
  stop_app
}

# The smallest window, where the toolbar folds and the table gives way.
picture_minimum() { start_app; resize_to_minimum; shot 17-minimum; stop_app; }
picture_minimum_dark() {
  start_app --dark-palette
  resize_to_minimum
  shot 18-minimum-dark
  stop_app
}
picture_large_text_wide() {
  start_app
  resize_window 1440 900
  click "${size_menu[@]}"
  key Down Down Return
  shot 19-large-text-1440
  stop_app
}
picture_edit_menu() {
  start_app
  click "${second_row[@]}"
  click "${edit_menu[@]}"
  shot 20-edit-menu
  key Escape
  stop_app
}
# File ▸ Export Homebrew Plan…, offered because the Intel prefix has a Cellar: a generated prefix
# holding one keg, never the machine's own /usr/local.
intel_prefix=$work/intel-prefix
mkdir -p "$intel_prefix/Cellar/wget/1.21.4" "$intel_prefix/opt"
printf '{"installed_on_request":true,"source":{"tap":"homebrew/core"}}\n' \
  >"$intel_prefix/Cellar/wget/1.21.4/INSTALL_RECEIPT.json"
ln -s ../Cellar/wget/1.21.4 "$intel_prefix/opt/wget"
picture_file_menu() {
  start_app --intel-prefix="$intel_prefix"
  click "${file_menu[@]}"
  shot 21-file-menu
  key Escape
  stop_app
}
# Two rows whose moves fail: the Trash's place holds a file.
picture_failed_move() {
  start_app --no-trash
  click "${second_row[@]}"
  xdotool mousemove "${fourth_row[@]}" keydown ctrl click 1 keyup ctrl
  pause 0.4
  key Delete
  pause 1
  key Return
  pause 1
  shot 16-window-failed-move
  stop_app
}

pictures=(picture_empty picture_results picture_scanning picture_category picture_large_text
  picture_dark picture_context_menu picture_delete_confirmation picture_minimum
  picture_minimum_dark picture_large_text_wide picture_edit_menu picture_file_menu
  picture_failed_move)

for picture in "${pictures[@]}"; do "$picture"; done

# The sheets, each in its telling state, over the real main window; a fake brew and a folder
# standing for /Library give the states this machine cannot reach by itself.
"$build/bin/morvane_sheet_pictures" --out "$out" --icon "$repo/src/app/morvane.svg" \
  2> >(grep -v -e 'XDG_RUNTIME_DIR' -e 'propagateSizeHints' >&2)
