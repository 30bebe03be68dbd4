#!/usr/bin/env bash
# Sets up, builds and runs every test of the program with GCC; then builds the unit, gui,
# fuzz-replay, office and printer tests once more with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (in <build>-sanitize) and runs them there; the sources that tree does
# not compile (the mail tests, the benchmarks) clang checks without making code. So every source is
# compiled by both compilers, warnings being errors in both.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLANKOR_BUILD_DIR:-"$here/build"}
"$here/scripts/setup.sh" --clang
export QT_QPA_PLATFORM=offscreen
cd "$build"
# No test runs twice: one that fails, fails.
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"

"$here/scripts/clang-check.sh" "$build" '/tests/.*/mail_test_[^/]*\.cpp$|/bench/'

# The sanitizer tree: the programs of the labels unit, gui, fuzz, office and printer, at -O1, which
# compiles in two thirds of the time -O2 takes with the sanitizers. A memory fault, a leak or
# undefined behaviour stops the test program, and the test fails. (The office layer goes without
# UBSan's vptr check, which cannot judge the UNO bridge's objects: src/platform/office/CMakeLists.txt.)
sanitize="$build-sanitize"
echo "Unit, gui, fuzz-replay, office and printer tests under clang's AddressSanitizer and UndefinedBehaviorSanitizer, in $sanitize"
# A tree that an earlier version of this script configured with GCC is made anew.
if [ -f "$sanitize/CMakeCache.txt" ] && ! grep -qE '^CMAKE_CXX_COMPILER:[A-Z]+=.*clang' "$sanitize/CMakeCache.txt"; then
  rm -rf "$sanitize"
fi
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
CC=clang CXX=clang++ cmake -S "$here" -B "$sanitize" -G Ninja -DBLANKOR_SANITIZE=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
log="$sanitize/build.log"
if ! cmake --build "$sanitize" --target blankor_unit_gui_tests blankor_office_printer_tests blankor_fuzz_replays \
     -- -j"$(nproc)" >"$log" 2>&1; then
  grep -vE '^\[[0-9]+/[0-9]+\] ' "$log" | tail -n 200
  echo "The sanitizer build failed; the whole log is in $log" >&2
  exit 1
fi
cd "$sanitize"
ctest --output-on-failure -j"$(nproc)" --timeout 600 -L 'unit|gui|fuzz|office|printer' "$@"
