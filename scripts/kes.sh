#!/usr/bin/env bash
# Builds Kestrunedirodeze on Debian 12 after installing what is missing.
#   scripts/kes.sh run    build and start the player
#   scripts/kes.sh test   build with AddressSanitizer + UBSan and run every test
#   scripts/kes.sh format check every C++ file against .clang-format
#   scripts/kes.sh deb    build the Debian package in build-deb and check it with lintian
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev libgl1-mesa-dri libxcb1-dev
  libmpv-dev mpv ffmpeg libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  fonts-noto-cjk
  fp-utils libchm-dev libglib2.0-dev
  xvfb xauth openbox xdotool x11-utils imagemagick dbus-daemon dbus-bin playerctl
  clang libclang-rt-14-dev clang-format
  desktop-file-utils appstream shared-mime-info librsvg2-bin dpkg-dev fakeroot file lintian
  python3 fd-find
  openbox icewm
  qt6-base-private-dev libwayland-dev qt6-wayland weston
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

configure() {
  local dir=$1; shift
  local launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@"
  cmake --build "$dir"
}

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR=1

case "${1:-}" in
  run)
    install_missing
    configure build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKES_BUILD_TESTS=OFF -DKES_BUILD_BENCH=OFF
    exec build-release/app/kestrunedirodeze
    ;;
  test)
    install_missing
    # Nothing runs the benchmarks here: their scripts build a release tree of their own.
    configure build-asan -DCMAKE_BUILD_TYPE=Debug -DKES_SANITIZE=ON -DKES_WERROR=ON \
      -DKES_BUILD_BENCH=OFF
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir build-asan --output-on-failure -j2
    ;;
  format)
    install_missing
    exec bash scripts/check-format.sh
    ;;
  deb)
    install_missing
    configure build-deb -DCMAKE_BUILD_TYPE=Release -DKES_BUILD_TESTS=OFF -DKES_BUILD_BENCH=OFF
    (cd build-deb && cpack -G DEB)
    lintian --fail-on error build-deb/kestrunedirodeze_*.deb
    ;;
  *)
    echo "usage: $0 run|test|format|deb" >&2
    exit 2
    ;;
esac
