#!/usr/bin/env bash
# Sets up, builds and runs every test of the program, then builds the unit and gui tests once more
# with AddressSanitizer and UndefinedBehaviorSanitizer (in <build>-sanitize) and runs them there.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLANKOR_BUILD_DIR:-"$here/build"}
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# A test that fails is run once more before it counts as failed: the office and mail tests start
# real LibreOffice and loopback servers, whose start-up can miss its moment on a loaded machine.
ctest --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:2 "$@"

# The sanitizer tree: only the programs of the labels unit and gui are built, at -O1, which compiles
# in two thirds of the time -O2 takes with the sanitizers. A memory fault, a leak or undefined
# behaviour stops the test program, and the test fails at its first run.
sanitize="$build-sanitize"
echo "Unit and gui tests under AddressSanitizer and UndefinedBehaviorSanitizer, in $sanitize"
cmake -S "$here" -B "$sanitize" -G Ninja -DBLANKOR_SANITIZE=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" >/dev/null
log="$sanitize/build.log"
if ! cmake --build "$sanitize" --target blankor_unit_gui_tests -- -j"$(nproc)" >"$log" 2>&1; then
  grep -vE '^\[[0-9]+/[0-9]+\] ' "$log" | tail -n 200
  echo "The sanitizer build failed; the whole log is in $log" >&2
  exit 1
fi
cd "$sanitize"
ctest --output-on-failure -j"$(nproc)" --timeout 600 -L 'unit|gui' "$@"
