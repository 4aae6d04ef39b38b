#!/usr/bin/env bash
# Sets up a Debian 12 or 13 machine for this project and then builds and runs it; the
# package names that differ are chosen by the release /etc/os-release names.
#   tools/setup.sh run    install what is missing, build, start the tool
#   tools/setup.sh demo   the same with the demo build (a simulated board, no hardware)
#   tools/setup.sh test   install what is missing, build, pass every test, again with the
#                         English and then the Chinese language fixed, then under
#                         AddressSanitizer and UndefinedBehaviorSanitizer
#   tools/setup.sh bench  install what is missing, build optimised, run the benchmarks
#   tools/setup.sh fuzz   install what is missing (clang too), build the libFuzzer targets,
#                         give each a bounded run
#   tools/setup.sh wayland  install what is missing (headless KDE and GNOME compositors and
#                         their desktop portals too), build, run the Wayland end-to-end tests
#   tools/setup.sh package  build the .deb (into build-package/) and show what it holds
#   tools/setup.sh package-check  the same, then install it into a fresh Debian 12 chroot
#                         (debootstrap) and start it there as an ordinary user under Xvfb
#   tools/setup.sh vm-test  install what is missing (QEMU, debootstrap), build, and run the
#                         board link against a kernel USB device: a Debian 12 guest (its
#                         image built once into ~/.cache/padex-vm) with a USB HID gadget
#                         5131:2019, a stand-in for the board's firmware on the gadget side
#                         and the real program under Xvfb there (needs root)
#   tools/setup.sh test-debian13  the test mode inside a Debian 13 chroot (debootstrap, kept
#                         in ~/.cache/padex-debian13) on a copy of this tree; needs root
#   tools/setup.sh wayland-debian13  the wayland mode in that Debian 13 chroot; needs root
#   tools/setup.sh windows  install mingw-w64 and wine, build Qt and the libraries from
#                         Debian's sources into ~/.cache/padex-windows, build the tool for
#                         Windows, pack the portable zips and the installer (nsis), run
#                         the tests under wine, the zip's and the installer's among them
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev libqscintilla2-qt6-dev
  libhidapi-dev libudev-dev liblua5.4-dev libx11-dev libxtst-dev
  libxkbcommon-dev libwayland-dev xkb-data dbus-daemon
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils iproute2 fonts-wqy-microhei trayer
  qt6-svg-dev qt6-wayland qt6-translations-l10n appstream desktop-file-utils
  qt6-l10n-tools  # lrelease: the English variant's translation, for the Windows build too
)
# The release decides the names that differ: its clang for the fuzz targets, the kwin
# plugins that Debian 13 split off into kwin-common (the portal's input needs them), and
# libei, which Debian 12 lacks (keys and clicks over the portal's EIS connection).
RELEASE=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
case "$RELEASE" in
  bookworm) CLANG=14; KWIN_EXTRA=(); RELEASE_PACKAGES=() ;;
  *) CLANG=19; KWIN_EXTRA=(kwin-common); RELEASE_PACKAGES=(libei-dev libeis-dev) ;;  # trixie and later
esac
PACKAGES+=("${RELEASE_PACKAGES[@]}")
# The Windows code is cross-compiled and tested under wine (tools/windows/).
WINDOWS_PACKAGES=(mingw-w64 wine wine64 googletest)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      # A fresh Debian without sudo: say what to do rather than fail on the missing command.
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Install them as root, then run this again as yourself:" >&2
      echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {  # build <dir> [cmake options...]; BUILD_TARGET names one target, else all
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

run_tests() {  # run_tests <dir>
  local jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
  (cd "$1" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

mode=${1:-run}
[ "$mode" = fuzz ] && PACKAGES+=("clang-$CLANG" "libclang-rt-$CLANG-dev")
[ "$mode" = wayland ] && PACKAGES+=(kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde
                                    qt6-wayland qtwayland5 pipewire dbus dbus-bin fuse3
                                    mutter xdg-desktop-portal-gnome wireplumber at-spi2-core
                                    python3-gi gir1.2-atspi-2.0 "${KWIN_EXTRA[@]}")
case "$mode" in package | package-check) PACKAGES+=(dpkg-dev file lintian) ;; esac
case "$mode" in package-check | test-debian13 | wayland-debian13) PACKAGES+=(debootstrap) ;; esac
[ "$mode" = vm-test ] && PACKAGES+=(qemu-system-x86 debootstrap e2fsprogs)
[ "$mode" = test ] && PACKAGES+=("${WINDOWS_PACKAGES[@]}")
[ "$mode" = windows ] && PACKAGES+=("${WINDOWS_PACKAGES[@]}" dpkg-dev unzip zip xvfb xauth nsis
  locales)  # tools/windows/wine-keymap.sh makes single-byte locales with localedef
install_missing
case "$mode" in
  run)
    BUILD_TARGET=padex-config build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exec build/bin/padex-config ;;
  demo)
    BUILD_TARGET=padex-config-demo build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    exec build/bin/padex-config-demo ;;
  test)
    # The rig is vm-test's: it needs root and minutes.
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPADEX_VM_TEST=OFF -DPADEX_LANGUAGE=auto \
      -DPADEX_ENGLISH=OFF
    run_tests build
    # The builds with a language fixed, in the same folder: the language is compiled into one
    # file (base/Language.cpp), so each costs that file, the links and its test run; then
    # the folder is the build that chooses at start again.
    for language in en zh auto; do
      build build -DPADEX_LANGUAGE=$language
      [ $language = auto ] || { echo "== PADEX_LANGUAGE=$language"; run_tests build; }
    done
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DPADEX_SANITIZE=ON -DPADEX_BUILD_BENCH=OFF
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    run_tests build-asan
    tools/windows/core-tests.sh ;;
  bench)
    build build-bench -DCMAKE_BUILD_TYPE=Release -DPADEX_BUILD_TESTS=OFF
    # bench_bare_window is bench_startup's yardstick, started by it.
    for b in build-bench/bin/bench_*; do
      [ "$b" = build-bench/bin/bench_bare_window ] && continue
      # bench_portal_call runs inside a Wayland rig (bench/wayland_latency.sh).
      [ "$b" = build-bench/bin/bench_portal_call ] && continue
      echo "== $b"; "$b"
    done
    # The trigger and the delay gap again while the window is kept busy.
    for b in bench_trigger_x bench_board_to_key; do
      for load in udp scroll script; do
        echo "== build-bench/bin/$b --load $load"; "build-bench/bin/$b" --load "$load"
      done
    done ;;
  fuzz)
    # The compiler through CC/CXX: it is taken when the folder is first configured, and a
    # folder already set up with another clang keeps its cache (and its options).
    CC=clang-$CLANG CXX=clang++-$CLANG build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DPADEX_FUZZ=ON -DPADEX_BUILD_TESTS=OFF -DPADEX_BUILD_BENCH=OFF
    run_tests build-fuzz ;;
  wayland)
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    # Run directly, not through ctest, where a missing rig would only count as skipped.
    for rig in kde gnome "kde layout-de" "kde layout-fr" "kde two-screens" "gnome two-screens"; do
      # shellcheck disable=SC2086  # the rig and its mode are two words
      DEMO_BIN=build/bin/padex-config-demo PROBE_BIN=build/bin/wayland_probe \
        bash tests/e2e/demo_wayland_e2e.sh $rig
    done ;;
  package | package-check)
    # Debian's hardening (fortify, stack protector, full RELRO with bind-now, PIE) as a
    # Debian package is built with it. The log's build-date line is made from __DATE__ on
    # purpose, so -Wdate-time stays out.
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cppflags=$(dpkg-buildflags --get CPPFLAGS | sed 's/-Wdate-time//')
    build build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
      -DPADEX_BUILD_TESTS=OFF -DPADEX_BUILD_BENCH=OFF \
      -DCMAKE_C_FLAGS="$cppflags $(dpkg-buildflags --get CFLAGS)" \
      -DCMAKE_CXX_FLAGS="$cppflags $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
    rm -f build-package/padex-config_*.deb
    (cd build-package && cpack -G DEB)
    dpkg-deb -I build-package/padex-config_*.deb
    dpkg-deb -c build-package/padex-config_*.deb
    # No error; what lintian still says is listed with its reason in README.md (Packaging).
    lintian --fail-on error build-package/padex-config_*.deb
    [ "$mode" = package ] || exec tools/check-deb-chroot.sh build-package/padex-config_*.deb ;;
  vm-test)
    build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPADEX_VM_TEST=ON
    (cd build && ctest -L vm -V --timeout 2400) ;;
  test-debian13)
    exec tools/test-debian13.sh ;;
  wayland-debian13)
    exec tools/test-debian13.sh wayland ;;
  windows)
    exec tools/windows/build.sh ;;
  *)
    echo "usage: $0 run|demo|test|test-debian13|wayland-debian13|bench|fuzz|wayland|package|package-check|vm-test|windows" >&2
    exit 2 ;;
esac
