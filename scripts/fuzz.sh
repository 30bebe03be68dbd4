#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ as libFuzzer programs with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (in <build>-fuzz, BLANKOR_FUZZ), then runs each target for the given
# number of seconds (default 60), one after another:
#   scripts/fuzz.sh [seconds] [target...]      targets: jet_sql jet_functions settings card_rules
#                                              placeholders open_database mail_values spec_list
#                                              import_cells spreadsheet_file grade_sheet kept_jobs
#                                              (default all)
# A target reads the inputs kept in fuzz/corpus/<target>, the seeds the program's own code makes
# (<build>-fuzz/fuzz/seeds/<target>) and what its earlier runs gathered (<build>-fuzz/corpus/<target>,
# where it also keeps what it gathers now; not part of the repository). What libFuzzer saves (an
# input that breaks a rule, crashes, leaks or runs out of time or memory, and slow inputs) goes to
# <build>-fuzz/found/<target>/, outside the repository, and the run of that target ends at a
# fault (with BLANKOR_FUZZ_KEEP_GOING=1 it goes on, in libFuzzer's fork mode, and saves each new
# fault it meets). An input that broke a rule is kept by hand: copied into
# fuzz/corpus/<target>/found/ under a name that says what it breaks, the replay tests (label fuzz)
# run it from then on. A slow input that breaks no rule is not kept. The inputs of
# fuzz/corpus/pending.txt, whose faults are not mended yet, are left out of a run. LeakSanitizer
# passes over the leaks of fuzz/lsan-suppressions.txt (libraries', not the program's). Each run's
# log is <build>-fuzz/logs/<target>.log. BLANKOR_FUZZ_JOBS limits the build's parallel jobs
# (default: one per core).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLANKOR_BUILD_DIR:-"$here/build"}
tree="$build-fuzz"
all=(jet_sql jet_functions settings card_rules placeholders open_database mail_values spec_list import_cells
     spreadsheet_file grade_sheet kept_jobs)

seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
    if [[ ! " ${all[*]} " =~ " $t " ]]; then
        echo "No fuzz target $t; the targets are: ${all[*]}" >&2
        exit 2
    fi
done

# clang, its libFuzzer and sanitizer runtimes and llvm-symbolizer, besides what the program needs.
"$here/scripts/setup.sh" --fuzz

if [ ! -f "$tree/build.ninja" ]; then
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    CC=clang CXX=clang++ cmake -S "$here" -B "$tree" -G Ninja -DBLANKOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" "${launcher[@]}" >/dev/null
fi
log="$tree/build.log"
if ! cmake --build "$tree" --target blankor_fuzzers -- -j"${BLANKOR_FUZZ_JOBS:-$(nproc)}" >"$log" 2>&1; then
    grep -vE '^\[[0-9]+/[0-9]+\] ' "$log" | tail -n 200
    echo "The fuzz build failed; the whole log is in $log" >&2
    exit 1
fi

# The targets' files go to a folder of this run (on /dev/shm when there is one: a database's
# fsyncs cost little there), removed at the end, also after an input that stopped a target.
shm=/dev/shm
[ -d "$shm" ] && [ -w "$shm" ] || shm=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$shm/blankor-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export BLANKOR_FUZZ_TMP="$scratch" QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:dedup_token_length=3}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:dedup_token_length=3}
export LSAN_OPTIONS="suppressions=$here/fuzz/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
going=()
if [ "${BLANKOR_FUZZ_KEEP_GOING:-0}" = 1 ]; then
    going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
pending="$here/fuzz/corpus/pending.txt"

mkdir -p "$tree/logs"
status=0
for t in "${targets[@]}"; do
    kept="$here/fuzz/corpus/$t"
    work="$tree/corpus/$t"
    found="$tree/found/$t"
    made="$tree/fuzz/seeds/$t"  # a target whose seeds are all kept has none made here
    mkdir -p "$work" "$found" "$made"
    # The kept inputs but the pending ones, which would stop the run at its start.
    inputs="$scratch/kept-$t"
    mkdir -p "$inputs"
    if [ -d "$kept" ]; then
        find "$kept" -type f | while read -r f; do
            name=$(basename "$f")
            grep -qE "^$t/$name([[:space:]]|\$)" "$pending" || cp "$f" "$inputs/$(basename "$(dirname "$f")")-$name"
        done
    fi
    echo "== $t: $seconds s"
    set +e
    "$tree/fuzz/fuzz_$t" "$work" "$inputs" "$made" -max_total_time="$seconds" -timeout=25 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$found/" "${going[@]}" \
        >"$tree/logs/$t.log" 2>&1
    rc=$?
    set -e
    # The executions and the coverage at the end (libFuzzer's "#runs" lines; "DONE" or, forked,
    # the last of them).
    grep -E '^#[0-9]+:?[[:space:]].*cov: ' "$tree/logs/$t.log" | tail -n 1 || true
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$tree/logs/$t.log" || true
    if [ $rc -ne 0 ]; then
        status=1
        grep -E 'rule broken|ERROR: |runtime error|Test unit written' "$tree/logs/$t.log" | head -n 5 || true
        echo "$t stopped on an input that breaks a rule (saved in $found/; keep it by hand in fuzz/corpus/$t/found/); the log is $tree/logs/$t.log"
    fi
done
exit $status
