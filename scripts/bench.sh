#!/usr/bin/env bash
# Sets up, builds and runs the benchmarks (blankor_bench), then prints each BM_X / BM_X_Baseline
# ratio of the run and the ratios of the named pairs below. Extra arguments go to Google Benchmark,
# e.g. scripts/bench.sh --benchmark_filter='BM_CreateNewDatabase|BM_ReplayDump'
# It fails when a benchmark reports an error (its answer was wrong, or it could not run).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLANKOR_BUILD_DIR:-"$here/build"}
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# The results as JSON beside the console's table: the file the caller names, or one of our own.
out=
for arg in "$@"; do
    case "$arg" in
    --benchmark_out=*) out=${arg#--benchmark_out=} ;;
    esac
done
extra=()
if [ -z "$out" ]; then
    out=$(mktemp --suffix=.json)
    trap 'rm -f "$out"' EXIT
    extra=(--benchmark_out="$out" --benchmark_out_format=json)
fi
"$build/bench/blankor_bench" "${extra[@]}" "$@"

/usr/bin/python3 - "$out" <<'EOF'
import json
import re
import statistics
import sys

# A benchmark compared with another one than its own BM_X_Baseline, and the goal of the ratio.
NAMED = [
    ("BM_ShowStudentsWindow100k", "BM_RawNarrowedStudentQuery100k", 0.25),
    ("BM_SwitchToGroup1M", "BM_RawNarrowedStudentQuery1M", 0.1),
    ("BM_TypeAheadStudents1M", "BM_RawNarrowedStudentQuery1M", 0.02),
    ("BM_TypeAheadFilePath1M", "BM_RawNarrowedStudentQuery1M", 0.02),
    ("BM_SwitchToGroup1MSortedByName", "BM_RawNarrowedStudentQuery1M", 0.1),
    ("BM_SwitchToGroup25In1M", "BM_PaintListScreen_QtDelegate", 1.0),
    ("BM_FollowStudentGrades10k", "BM_FollowStudentGrades10k_Baseline", 3.0),
    ("BM_FindNextStudents1M", "BM_FindNextStudents1M_Baseline", 1.5),
    ("BM_PaintListScreen", "BM_PaintListScreen_QtDelegate", 0.5),
    ("BM_PaintListScreen", "BM_PaintListScreen_ThroughDelegate", None),
    ("BM_OpenDatabaseFile1M", "BM_OpenDatabaseFile1M_Baseline", 1.3),
    ("BM_ListExport100k", "BM_CsvConversionBaseline100k", 1.5),
    ("BM_ListExport10k", "BM_CsvConversionBaseline", 1.5),
    ("BM_ExportSheet10k", "BM_CsvConversionBaseline", None),
    ("BM_FillSupplement60", "BM_TemplateToPdf", 2.0),
]
UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

try:
    with open(sys.argv[1], encoding="utf-8") as f:
        runs = json.load(f).get("benchmarks", [])
except (OSError, ValueError) as e:
    sys.exit(f"no results to compare: {e}")

# Each benchmark's time: the median of its repetitions (--benchmark_repetitions).
samples = {}
skipped = {}
stalls = {}
for b in runs:
    if b.get("run_type", "iteration") != "iteration":
        continue
    name = re.sub(r"/(iterations|min_time|repeats|real_time|manual_time|threads):?[^/]*", "", b.get("run_name", b["name"]))
    if b.get("error_occurred"):
        skipped[name] = b.get("error_message", "")
        continue
    samples.setdefault(name, []).append(b["real_time"] * UNIT.get(b.get("time_unit", "ns"), 1.0))
    if "stall_ms" in b:
        stalls[name] = max(stalls.get(name, 0.0), b["stall_ms"])
times = {name: statistics.median(values) for name, values in samples.items()}

def show(name, base, goal=None):
    if name in skipped or base in skipped:
        reason = skipped.get(name) or skipped.get(base)
        print(f"  {name} / {base}: skipped ({reason})")
    elif name in times and base in times and times[base] > 0:
        ratio = times[name] / times[base]
        line = f"  {name} / {base} = {ratio:.2f}"
        if goal is not None:
            line += f" (goal <= {goal}: {'met' if ratio <= goal else 'NOT met'})"
        print(line)

names = sorted(times.keys() | skipped.keys())
print("\nRatios (real time):")
for name in names:
    # BM_X_Baseline, with the arguments of BM_X after it when it has some.
    m = re.fullmatch(r"(.*)_Baseline(/.*)?", name)
    if m and m.group(1) not in {named for named, _, _ in NAMED}:
        show(m.group(1) + (m.group(2) or ""), name)
for name, base, goal in NAMED:
    for measured in names:
        if measured == name or measured.startswith(name + "/"):
            show(measured, base + measured[len(name):], goal)
if stalls:
    # The longest the event loop went without turning on the user's path (goal: under 250 ms).
    print("\nLongest stall of the event loop (stall_ms, the largest of the repetitions):")
    for name in sorted(stalls):
        print(f"  {name}: {stalls[name]:.0f} ms{'' if stalls[name] < 250 else ' (NOT under 250 ms)'}")
if skipped:
    # A benchmark that reported an error (SkipWithError) measured nothing or got a wrong answer:
    # the run fails.
    print("\nBenchmarks that reported an error:")
    for name in sorted(skipped):
        print(f"  {name}: {skipped[name]}")
    sys.exit(1)
EOF
