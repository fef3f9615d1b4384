#!/usr/bin/env bash
# `make bench`: times morvane-scan against fd and find on a generated tree and on /usr, checks
# that a cached rescan opens no cached hit and no unchanged other file, measures peak memory per
# hit and runs the micro-benchmarks, then drives a real window through one session and reports
# its main thread's longest stalls per phase. `floors` times the scans against plain C walks
# making only the calls a scan cannot do without, on the same machine in the same rounds, on the
# bench tree, the loose tree (many rows) and the system folder.
#
#   bench/run.sh [all|speed|floors|memory|micro|table|window|sheets]
#
# Settings (environment): BENCH_BUILD_DIR (build-release), BENCH_DIR (work folder, default
# $TMPDIR/morvane-bench), BENCH_RUNS (7), BENCH_FILES (200000), BENCH_FOLDERS (20000),
# BENCH_SEED (20240611), BENCH_SYSTEM_ROOT (/usr), BENCH_LOOSE_FILES (150000: the loose tree),
# BENCH_MEMORY_SCALE (4: the memory run also takes trees this many times larger, for about
# 200,000 hits; 1 leaves them out), BENCH_JOBS (build jobs, default every core).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD_DIR:-$repo/build-release}
work=${BENCH_DIR:-${TMPDIR:-/tmp}/morvane-bench}
runs=${BENCH_RUNS:-7}
files=${BENCH_FILES:-200000}
folders=${BENCH_FOLDERS:-20000}
seed=${BENCH_SEED:-20240611}
system_root=${BENCH_SYSTEM_ROOT:-/usr}
loose_files=${BENCH_LOOSE_FILES:-150000}
memory_scale=${BENCH_MEMORY_SCALE:-4}
mode=${1:-all}

die() { echo "bench: $*" >&2; exit 1; }
heading() { printf '\n== %s\n' "$*"; }

for setting in runs files folders seed loose_files memory_scale; do
  [[ ${!setting} =~ ^[0-9]+$ ]] || die "$setting must be a whole number, not '${!setting}'"
done
case "$mode" in all | speed | floors | memory | micro | table | window | sheets) ;; *) die "usage: $0 [all|speed|floors|memory|micro|table|window|sheets]" ;; esac
command -v fdfind >/dev/null || die "fdfind is missing (run scripts/install-deps.sh)"
command -v python3 >/dev/null || die "python3 is missing (run scripts/install-deps.sh)"

scan=$build/bin/morvane-scan
micro=$build/bin/morvane_bench
table=$build/bin/morvane_table_bench
window_bench=$build/bin/morvane_window_bench
sheets_bench=$build/bin/morvane_sheets_bench
floor_walk=$build/bin/morvane_floor_walk
compare=(python3 "$repo/bench/compare.py" --runs "$runs")

build_release() {
  heading "Release build in $build"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" -j "${BENCH_JOBS:-$(nproc)}" \
    --target morvane-scan morvane_bench morvane_table_bench morvane_window_bench morvane_sheets_bench \
    morvane_floor_walk >/dev/null
  echo "built $scan, $micro, $table, $window_bench, $sheets_bench and $floor_walk"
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

# A tree is generated once per shape, set of options and generator version, then reused; only
# other versions of the same shape and size are removed. Sets generated_tree and generated_hits.
generate_shape() {
  local shape=$1 count=$2 folder_count=$3
  local version
  version=$(sha256sum "$repo/bench/generate_tree.py" | cut -c 1-12)
  local prefix=tree
  [ "$shape" = mac ] || prefix=$shape
  generated_tree=$work/$prefix-$seed-$count-$folder_count-$version
  local summary=$generated_tree.json
  heading "Tree ($shape shape)"
  if [ -d "$generated_tree" ] && [ -f "$summary" ]; then
    echo "reusing $generated_tree"
  else
    find "$work" -maxdepth 1 -name "$prefix-[0-9]*-$count-$folder_count-*" -exec rm -rf -- {} +
    python3 "$repo/bench/generate_tree.py" --root "$generated_tree" --files "$count" \
      --folders "$folder_count" --shape "$shape" --seed "$seed" --summary "$summary.partial" \
      >/dev/null
    mv -- "$summary.partial" "$summary"
    echo "generated $generated_tree"
  fi
  python3 - "$summary" <<'EOF'
import json, sys
s = json.load(open(sys.argv[1]))
rows = f", {s['expectedRows'] / s['expectedHits']:.2f} rows per hit" if "expectedRows" in s else ""
print(f"{s['files']} files, {s['folders']} folders, {s['symlinks']} symbolic links, "
      f"{s['machoFiles']} Mach-O headers ({s['expectedHits']} outside skipped and hidden "
      f"folders{rows}), deepest file at depth {s['maxDepth']}")
EOF
  generated_hits=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["expectedHits"])' \
    "$summary")
}

prepare_tree() {
  generate_shape mac "$files" "$folders"
  tree=$generated_tree
  expected_hits=$generated_hits
}

# The second shape: 4 to 15 files a folder, a third of them Mach-O, most of them rows of their own.
prepare_loose_tree() {
  generate_shape loose "$loose_files" 0
  loose_tree=$generated_tree
  loose_hits=$generated_hits
}

# How deep code nests in the bundles the bench meets, beside the Apple check's bound.
code_nesting() {
  local bound
  bound=$(sed -n 's/.*maxNestingDepth = \([0-9]*\);.*/\1/p' "$repo/src/signing/CheckBudget.hpp")
  heading "Code nesting in bundles"
  python3 "$repo/bench/code_nesting.py" --bound "$bound" "$tree" "$system_root"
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

# Peak memory per hit above a run over an empty folder, without and with signatures: what the
# hits cost, not the program's fixed share.
memory() {
  local name=$1 root=$2 expected=$3
  local empty=$work/empty
  mkdir -p -- "$empty"
  local -a base=(env "XDG_DATA_HOME=$(data_home "$name")" "$scan" --all)
  heading "Peak memory of morvane-scan --all on $root ($name)"
  local hits peak idle signed_peak signed_idle
  hits=$("${base[@]}" "${no_signatures[@]}" --format hits "$root" | wc -l)
  peak=$(peak_kib "${base[@]}" "${no_signatures[@]}" "$root")
  idle=$(peak_kib "${base[@]}" "${no_signatures[@]}" "$empty")
  signed_peak=$(peak_kib "${base[@]}" "$root")
  signed_idle=$(peak_kib "${base[@]}" "$empty")
  echo "hits: $hits (the generator expects $expected)"
  echo "peak RSS ${no_signatures[*]}: $peak KiB; on an empty folder: $idle KiB"
  echo "peak RSS with signatures: $signed_peak KiB; on an empty folder: $signed_idle KiB"
  python3 - "$hits" "$peak" "$idle" "$signed_peak" "$signed_idle" <<'EOF'
import sys
hits = int(sys.argv[1])
peak, idle, signed_peak, signed_idle = (int(v) * 1024 for v in sys.argv[2:])
if hits == 0:
    sys.exit("  no hits: no figure")
def verdict(met):
    return "met" if met else "NOT met"
per_hit = (peak - idle) / hits
signed = (signed_peak - signed_idle) / hits
print(f"  bytes per hit, whole peak: {peak / hits:.0f}")
print(f"  bytes per hit above the empty-folder run: {per_hit:.0f}  target <= 400: "
      f"{verdict(per_hit <= 400)}")
print(f"  with signatures: {signed:.0f}, ÷ without = {signed / per_hit:.2f}  target <= 1.2: "
      f"{verdict(signed <= 1.2 * per_hit)}")
EOF
}

# The memory figures at about 50,000 hits on both shapes and, with BENCH_MEMORY_SCALE, at about
# four times as many.
memory_all() {
  memory tree "$tree" "$expected_hits"
  memory loose "$loose_tree" "$loose_hits"
  [ "$memory_scale" -gt 1 ] || return 0
  generate_shape mac $((files * memory_scale)) $((folders * memory_scale))
  memory "tree-x$memory_scale" "$generated_tree" "$generated_hits"
  generate_shape loose $((loose_files * memory_scale)) 0
  memory "loose-x$memory_scale" "$generated_tree" "$generated_hits"
}

# The first scan against a walk making the calls a first scan cannot do without (per folder
# openat, getdents64, close; per file openat, statx on the descriptor, read 4 KiB, close), with
# signatures against without, and the cached rescan against a walk that stats every file by name
# (the cache's decode and save count against the rescan) and against the first scan. Every
# command runs on the same threads, in the same rounds. The rescan's targets hold on the trees.
floors() {
  local name=$1 root=$2 rescan_targets=$3
  local home threads
  home=$(data_home "floors-$name")
  rm -rf -- "$home"
  mkdir -p -- "$home"
  threads=$(nproc)
  local -a scan_cmd=(env "XDG_DATA_HOME=$home" "$scan" --all --threads "$threads" --format hits
    -o /dev/null)
  local stat_target="" half_target=""
  if [ "$rescan_targets" = yes ]; then
    stat_target="<=1.5"
    half_target="<=0.5"
  fi
  heading "Floors on $root ($name), $threads threads"
  echo "the first run of 'rescan' (the warm-up round) fills its cache"
  "${compare[@]}" --json "$work/floors-$name.json" \
    --ratio 'first scan --no-signatures ÷ its floor=scan-no-signatures/floor-read<=1.15' \
    --ratio 'first scan ÷ first scan --no-signatures=scan/scan-no-signatures<=1.3' \
    --ratio "rescan with --cache ÷ the stat floor=rescan/floor-stat$stat_target" \
    --ratio "rescan with --cache ÷ first scan=rescan/scan$half_target" -- \
    scan-no-signatures "${scan_cmd[@]}" --no-signatures "$root" ::: \
    floor-read "$floor_walk" --calls read --threads "$threads" "$root" ::: \
    scan "${scan_cmd[@]}" "$root" ::: \
    floor-stat "$floor_walk" --calls stat --threads "$threads" "$root" ::: \
    rescan "${scan_cmd[@]}" --cache "$root"
  echo "  the floor reached $("$floor_walk" --calls stat --threads "$threads" "$root")"
}

# 1, 2, 4, 8 and every core, as far as there are cores.
thread_counts() {
  local cores counts=1 t
  cores=$(nproc)
  for t in 2 4 8; do [ "$t" -lt "$cores" ] && counts+=",$t"; done
  [ "$cores" -gt 1 ] && counts+=",$cores"
  echo "$counts"
}

# The first scan's speed-up over one thread beside the floor's, both --no-signatures.
thread_scaling() {
  local name=$1 root=$2
  local counts t
  counts=$(thread_counts)
  local -a commands=()
  for t in ${counts//,/ }; do
    commands+=(scan-"$t" env "XDG_DATA_HOME=$(data_home "threads-$name")" "$scan" --all
      --no-signatures --threads "$t" --format hits -o /dev/null "$root" :::
      floor-"$t" "$floor_walk" --calls read --threads "$t" "$root" :::)
  done
  unset 'commands[${#commands[@]}-1]'
  heading "Threads on $root ($name): the first scan's speed-up over one thread ÷ its floor's"
  "${compare[@]}" --json "$work/threads-$name.json" -- "${commands[@]}"
  python3 "$repo/bench/thread_scaling.py" --json "$work/threads-$name.json" --threads "$counts"
}

floors_all() {
  floors tree "$tree" yes
  floors loose "$loose_tree" yes
  floors system "$system_root" no
  thread_scaling tree "$tree"
  thread_scaling loose "$loose_tree"
  thread_scaling system "$system_root"
  first_byte
}

# `--format hits` streams: its first byte comes within the first fifth of a run on the loose tree.
first_byte() {
  heading "First byte of --format hits on standard output ($loose_tree)"
  python3 "$repo/bench/first_byte.py" --runs "$runs" --target 0.2 -- \
    env "XDG_DATA_HOME=$(data_home first-byte)" "$scan" --all --format hits "$loose_tree"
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
prepare_loose_tree
code_nesting
probe_cli
case "$mode" in
  speed) speed tree "$tree"; speed system "$system_root" ;;
  floors) floors_all ;;
  memory) memory_all ;;
  micro) micro_benchmarks ;;
  table) table_bench ;;
  window) window_session ;;
  sheets) sheets_bench ;;
  all)
    speed tree "$tree"
    speed system "$system_root"
    floors_all
    memory_all
    micro_benchmarks
    table_bench
    window_session
    sheets_bench
    ;;
esac
