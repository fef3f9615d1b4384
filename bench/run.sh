#!/usr/bin/env bash
# `make bench`: times morvane-scan against fd and find on a generated tree and on /usr, checks
# that a cached rescan opens no cached hit and no unchanged other file, measures peak memory per
# hit and runs the micro-benchmarks, then drives a real window through one session and reports
# its main thread's longest stalls per phase.
#
#   bench/run.sh [all|speed|memory|micro|table|window|sheets]
#
# Settings (environment): BENCH_BUILD_DIR (build-release), BENCH_DIR (work folder, default
# $TMPDIR/morvane-bench), BENCH_RUNS (7), BENCH_FILES (200000), BENCH_FOLDERS (20000),
# BENCH_SEED (20240611), BENCH_SYSTEM_ROOT (/usr).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-release}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/morvane-bench}
runs=${BENCH_RUNS:-7}
files=${BENCH_FILES:-200000}
folders=${BENCH_FOLDERS:-20000}
seed=${BENCH_SEED:-20240611}
system_root=${BENCH_SYSTEM_ROOT:-/usr}
mode=${1:-all}

die() { echo "bench: $*" >&2; exit 1; }
heading() { printf '\n== %s\n' "$*"; }

for setting in runs files folders seed; do
  [[ ${!setting} =~ ^[0-9]+$ ]] || die "$setting must be a whole number, not '${!setting}'"
done
case "$mode" in all | speed | memory | micro | table | window | sheets) ;; *) die "usage: $0 [all|speed|memory|micro|table|window|sheets]" ;; esac
command -v fdfind >/dev/null || die "fdfind is missing (run scripts/install-deps.sh)"
command -v python3 >/dev/null || die "python3 is missing (run scripts/install-deps.sh)"

scan=$build/bin/morvane-scan
micro=$build/bin/morvane_bench
table=$build/bin/morvane_table_bench
window_bench=$build/bin/morvane_window_bench
sheets_bench=$build/bin/morvane_sheets_bench
compare=(python3 "$repo/bench/compare.py" --runs "$runs")

build_release() {
  heading "Release build in $build"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" \
    --target morvane-scan morvane_bench morvane_table_bench morvane_window_bench morvane_sheets_bench >/dev/null
  echo "built $scan, $micro, $table, $window_bench and $sheets_bench"
}

describe_machine() {
  heading "Machine"
  echo "cores (nproc): $(nproc)"
  echo "CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
  echo "memory: $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "kernel: $(uname -sr)"
  echo "file system of $work: $(df -PT "$work" | awk 'NR == 2 { print $2 }')"
  echo "fd: $(fdfind --version)"
  # Other work on the machine slows every command; the load says how quiet it was.
  echo "load average (1, 5, 15 min): $(cut -d ' ' -f 1-3 /proc/loadavg)"
}

# The tree is generated once per set of options and generator version, then reused.
prepare_tree() {
  local version
  version=$(sha256sum "$repo/bench/generate_tree.py" | cut -c 1-12)
  tree=$work/tree-$seed-$files-$folders-$version
  local summary=$tree.json
  heading "Tree"
  if [ -d "$tree" ] && [ -f "$summary" ]; then
    echo "reusing $tree"
  else
    find "$work" -maxdepth 1 -name 'tree-[0-9]*-[0-9]*-[0-9]*-*' -exec rm -rf -- {} +
    python3 "$repo/bench/generate_tree.py" --root "$tree" --files "$files" --folders "$folders" \
      --seed "$seed" --summary "$summary.partial" >/dev/null
    mv -- "$summary.partial" "$summary"
    echo "generated $tree"
  fi
  python3 - "$summary" <<'EOF'
import json, sys
s = json.load(open(sys.argv[1]))
print(f"{s['files']} files, {s['folders']} folders, {s['symlinks']} symbolic links, "
      f"{s['machoFiles']} Mach-O headers ({s['expectedHits']} outside skipped and hidden "
      f"folders), deepest file at depth {s['maxDepth']}")
EOF
  expected_hits=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["expectedHits"])' \
    "$summary")
}

# Flags of the CLI that may not exist yet are used only when --help names them.
probe_cli() {
  local help
  help=$("$scan" --help 2>&1 || true)
  no_signatures=()
  has_threads=false
  grep -q -- '--no-signatures' <<<"$help" && no_signatures=(--no-signatures)
  grep -q -- '--threads' <<<"$help" && has_threads=true
  heading "morvane-scan flags"
  if [ ${#no_signatures[@]} -eq 0 ]; then
    echo "no --no-signatures yet: every scan looks signatures up (if it does at all)"
  else
    echo "timed scans look signatures up as by default; 'scan-no-signatures' and the memory run do not"
  fi
  $has_threads || echo "no --threads yet: the one-thread comparison is skipped"
}

# Each root gets its own data folder, so caches of different roots never meet and the user's
# own cache is never touched.
data_home() { echo "$work/data-$1"; }

# Sets scan_cmd to the timed scan, with the data folder of root `$1`; signatures are looked up
# as by default.
set_scan_command() {
  scan_cmd=(env "XDG_DATA_HOME=$(data_home "$1")" "$scan" --all --format hits -o /dev/null)
}

speed() {
  local name=$1 root=$2
  local home
  home=$(data_home "$name")
  rm -rf -- "$home"
  mkdir -p -- "$home"
  local -a one_thread=() unsigned=()
  set_scan_command "$name"
  heading "Speed on $root ($name)"
  echo "the first run of 'rescan' (the warm-up round) fills its cache"
  # A rescan opens no unchanged file, so it should cost little more than a walk that stats every
  # file; the target is set where few files are hits (the system folder).
  local stat_target=""
  [ "$name" = system ] && stat_target="<=1.2"
  local -a ratios=(--ratio 'first scan ÷ fd listing=scan/fd<=1.0'
    --ratio 'first scan ÷ find listing=scan/find'
    --ratio 'rescan with --cache ÷ first scan=rescan/scan<=0.5'
    --ratio "rescan with --cache ÷ find stating every file=rescan/find-stat$stat_target")
  if [ ${#no_signatures[@]} -gt 0 ]; then
    unsigned=(scan-no-signatures "${scan_cmd[@]}" --no-signatures "$root" :::)
    ratios+=(--ratio 'first scan --no-signatures ÷ fd listing=scan-no-signatures/fd<=0.9')
  fi
  if $has_threads; then
    # The pool size governs the walk only, so signature lookups stay out of this comparison.
    local pooled=scan
    [ ${#unsigned[@]} -gt 0 ] && pooled="scan-no-signatures"
    one_thread=(scan-1-thread "${scan_cmd[@]}" "${no_signatures[@]}" --threads 1 "$root" :::)
    local target=""
    [ "$(nproc)" -ge 4 ] && target=">=3"
    ratios+=(--ratio "first scan with 1 thread ÷ default=scan-1-thread/$pooled$target")
  fi
  "${compare[@]}" --json "$work/speed-$name.json" "${ratios[@]}" -- \
    scan "${scan_cmd[@]}" "$root" ::: \
    "${unsigned[@]}" \
    fd fdfind -t f -u . "$root" ::: \
    find find "$root" -type f ::: \
    find-stat find "$root" -type f -printf '%s %T@\n' ::: \
    "${one_thread[@]}" \
    rescan "${scan_cmd[@]}" --cache "$root"
  open_check "$name" "$root"
}

# A rescan must take every cached hit from the cache, and pass over every unchanged file the last
# scan found not to be Mach-O, without opening the file.
open_check() {
  local name=$1 root=$2
  local cache log=$work/strace-$name.log
  cache=$(data_home "$name")/Morvane/last-scan.json
  echo "rescan under strace -f -y -xx -s 65535 -e trace=openat,open:"
  if ! command -v strace >/dev/null; then
    echo "  strace is missing: no check"
    return
  fi
  [ -f "$cache" ] || { echo "  no cache was written at $cache: no check"; return; }
  set_scan_command "$name"
  if ! strace -f -y -xx -s 65535 -e trace=openat,open -o "$log" "${scan_cmd[@]}" --cache "$root" \
    >/dev/null 2>"$log.stderr"; then
    echo "  strace could not trace ($(head -n 1 "$log.stderr")): no check"
    return
  fi
  python3 "$repo/bench/opened_hits.py" --cache "$cache" --log "$log" --root "$root"
}

# Peak resident memory in KiB of a command, by GNU time, else by Python's account of its child.
peak_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null
    sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$work/time.txt"
  else
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
  fi
}

memory() {
  local name=$1 root=$2
  local empty=$work/empty
  mkdir -p -- "$empty"
  local -a base=(env "XDG_DATA_HOME=$(data_home "$name")" "$scan" "${no_signatures[@]}" --all)
  heading "Peak memory of morvane-scan ${no_signatures[*]} --all on $root"
  local hits peak idle
  hits=$("${base[@]}" --format hits "$root" | wc -l)
  peak=$(peak_kib "${base[@]}" "$root")
  idle=$(peak_kib "${base[@]}" "$empty")
  echo "hits: $hits (the generator expects $expected_hits)"
  echo "peak RSS: $peak KiB; on an empty folder: $idle KiB"
  python3 - "$hits" "$peak" "$idle" <<'EOF'
import sys
hits, peak, idle = int(sys.argv[1]), int(sys.argv[2]) * 1024, int(sys.argv[3]) * 1024
if hits == 0:
    sys.exit("  no hits: no figure")
per_hit = peak / hits
print(f"  bytes per hit: {per_hit:.0f}  target < 400: {'met' if per_hit < 400 else 'NOT met'}")
print(f"  bytes per hit above the empty-folder run: {(peak - idle) / hits:.0f}")
EOF
}

micro_benchmarks() {
  local cache_file=$work/cache-200k.json
  heading "Micro-benchmarks"
  MORVANE_BENCH_CACHE_FILE=$cache_file MORVANE_BENCH_TREE=$tree \
    "$micro" --benchmark_out="$work/micro.json" --benchmark_out_format=json
  heading "Python's parse of the saved 200,000-hit cache"
  "${compare[@]}" --json "$work/python-parse.json" -- \
    python-parse python3 -c 'import json,sys; json.load(open(sys.argv[1]))' "$cache_file"
  heading "Micro-benchmark targets"
  python3 "$repo/bench/micro_ratios.py" --bench "$work/micro.json" --python "$work/python-parse.json"
}

# The results table's busy slices on the main thread, in the real window on the offscreen platform.
table_bench() {
  heading "Results table: main-thread busy slices and 5 ms timer gaps"
  QT_QPA_PLATFORM=offscreen "$table" --work "$work/table" --tree "$tree" --json "$work/table.json"
}

# The window's longest main-thread slice and timer gap per phase of one session, offscreen.
window_session() {
  heading "Window main thread per phase (offscreen; cache of 200,000 hits, then $tree)"
  QT_QPA_PLATFORM=offscreen "$window_bench" --tree "$tree" --work "$work" \
    --json "$work/window.json" 2> >(grep -v -e 'XDG_RUNTIME_DIR' -e 'propagateSizeHints' >&2)
}

# The inspector's opening and the reinstall log's appends: the main thread's processor time.
sheets_bench() {
  heading "Sheets: main-thread processor time (offscreen)"
  QT_QPA_PLATFORM=offscreen "$sheets_bench" --work "$work/sheets" \
    2> >(grep -v -e 'XDG_RUNTIME_DIR' -e 'propagateSizeHints' >&2)
}

mkdir -p -- "$work"
build_release
describe_machine
prepare_tree
probe_cli
case "$mode" in
  speed) speed tree "$tree"; speed system "$system_root" ;;
  memory) memory tree "$tree" ;;
  micro) micro_benchmarks ;;
  table) table_bench ;;
  window) window_session ;;
  sheets) sheets_bench ;;
  all)
    speed tree "$tree"
    speed system "$system_root"
    memory tree "$tree"
    micro_benchmarks
    table_bench
    window_session
    sheets_bench
    ;;
esac
