#!/usr/bin/env bash
# Sets up, builds and runs every test of the program.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLANKOR_BUILD_DIR:-"$here/build"}
"$here/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# A test that fails is run once more before it counts as failed: the office and mail tests start
# real LibreOffice and loopback servers, whose start-up can miss its moment on a loaded machine.
ctest --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:2 "$@"
