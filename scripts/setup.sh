#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, then configures and builds.
# Quiet when everything is already there. Works as root or through sudo.
#   --clang  also clang, which scripts/test.sh checks the sources with
#   --fuzz   also clang with libFuzzer, its sanitizer runtimes and llvm-symbolizer, for
#            scripts/fuzz.sh, which builds a tree of its own: the normal tree is not built
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BLANKOR_BUILD_DIR:-"$here/build"}
with_clang=0
fuzz=0
for arg in "$@"; do
  case "$arg" in
  --clang) with_clang=1 ;;
  --fuzz) with_clang=1; fuzz=1 ;;
  *) echo "setup.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

packages=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-private-dev qt6-translations-l10n libgl-dev
  libsqlite3-dev libicu-dev zlib1g-dev
  libreoffice-dev libreoffice-calc-nogui libreoffice-writer-nogui
  libcurl4-openssl-dev libcups2-dev
  libxcb1-dev  # the clipboard owner of the paste tests
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-aiosmtpd poppler-utils xvfb openssl ca-certificates
  cups-ipp-utils cups-daemon cups-client dbus-daemon
  # Liberation: the metrics of Arial and Times New Roman, which the documents and the exported
  # sheets are laid out for (a desktop with LibreOffice has them).
  fonts-dejavu-core fonts-liberation2
  # A CJK fallback font, as any desktop with printer filters has (ghostscript pulls it in): the
  # lists' texts are checked against Qt's with a fallback font taller than the list's own.
  fonts-droid-fallback
)
if [ $with_clang -eq 1 ]; then
  packages+=(clang)  # clang 14, as clang and clang++
fi
if [ $fuzz -eq 1 ]; then
  # libFuzzer and clang's AddressSanitizer and UBSan runtimes; llvm-symbolizer for their reports.
  packages+=(libclang-rt-14-dev llvm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ $fuzz -eq 0 ] || exit 0

# The compiler cache names sources relative to the tree, so that a second clone of the repository
# (CI's, a worktree) reuses what the first compiled.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BLANKOR_BUILD_TYPE:-RelWithDebInfo} \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
log="$build/build.log"
if ! cmake --build "$build" -- -j"$(nproc)" >"$log" 2>&1; then
  grep -vE '^\[[0-9]+/[0-9]+\] ' "$log" | tail -n 200
  echo "The build failed; the whole log is in $log" >&2
  exit 1
fi
grep -iE 'warning:' "$log" | head -n 20 || true
