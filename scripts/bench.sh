#!/usr/bin/env bash
# Sets up, builds and runs the benchmarks (blankor_bench). Extra arguments go to Google Benchmark,
# e.g. scripts/bench.sh --benchmark_filter='BM_CreateNewDatabase|BM_ReplayDump'
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLANKOR_BUILD_DIR:-"$here/build"}
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$build/bench/blankor_bench" "$@"
