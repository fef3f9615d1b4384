#!/usr/bin/env bash
# Runs every fuzz target for the same number of seconds, all at once, and reports per target the
# executions and whether it found a crash, a hang, a leak or a memory blow-up.
# Usage: fuzz/run.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
bin=$build/bin
here=$(cd "$(dirname "$0")" && pwd)
# OpenSSL's CMS_verify leaks a BIO of its own on many malformed signatures (see lsan.supp). Its
# frames only show with the slow unwinder, which costs the signature targets most of their speed,
# so they look for leaks that way only when FUZZ_SIGNATURE_LEAKS=1.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if [ "${FUZZ_SIGNATURE_LEAKS:-0}" = 1 ]; then
  signature_options="fast_unwind_on_malloc=0"
else
  signature_options="detect_leaks=0"
fi
targets=("ArchReader arch_reader" "ScanFile scan_file" "SignatureBlob signature_blob $signature_options"
         "CodeSignature code_signature $signature_options" "BundleInfo bundle_info"
         "ResourceSeal resource_seal")

rm -rf "$build/seeds"
"$bin/make_seeds" "$build/seeds" >/dev/null

pids=()
for entry in "${targets[@]}"; do
  read -r target corpus options <<<"$entry"
  mkdir -p "$build/corpus/$corpus" "$build/artifacts/$corpus"
  ASAN_OPTIONS="${options:-}${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
  "$bin/Fuzz$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$corpus/" \
    "$build/corpus/$corpus" "$build/seeds/$corpus" >"$build/fuzz-$corpus.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  read -r _ corpus _ <<<"${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$corpus.log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz $corpus: ${runs:-?} executions, nothing found"
  else
    failed=1
    echo "fuzz $corpus: stopped with status $status after ${runs:-?} executions;" \
         "see $build/fuzz-$corpus.log and $build/artifacts/$corpus/"
  fi
done
exit "$failed"
