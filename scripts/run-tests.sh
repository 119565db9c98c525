#!/bin/sh
# Builds and runs every test: a plain build and one under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}

# Installs the Debian packages named after the first argument (as root, with
# apt-get); when they cannot be had, says what goes without them.
install_for() {
  without=$1
  shift
  [ $# -gt 0 ] || return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "== installing $*"
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"; } \
      >/dev/null || echo "== could not install $*: $without"
  else
    echo "== missing $*: $without"
  fi
}

# ---- Windows module: cross compilers and Wine for tests/win32 ----
# The plain build cross-compiles the module for Windows and runs it under
# wine64.  Where these packages cannot be had, those tests report themselves
# skipped.
windows_packages=""
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || windows_packages="$windows_packages g++-mingw-w64-x86-64"
command -v i686-w64-mingw32-g++ >/dev/null 2>&1 || windows_packages="$windows_packages g++-mingw-w64-i686"
[ -x /usr/lib/wine/wine64 ] || windows_packages="$windows_packages wine64"
install_for "the Windows tests will be skipped" $windows_packages
# ---- end of the Windows section ----
# ---- 32-bit x86: the module built with -m32 and run under qemu-i386 ----
i386_packages=""
command -v qemu-i386 >/dev/null 2>&1 || i386_packages="$i386_packages qemu-user"
ls /usr/lib/gcc/x86_64-linux-gnu/*/32/crtbegin.o >/dev/null 2>&1 || i386_packages="$i386_packages g++-multilib"
install_for "the 32-bit module tests will be skipped" $i386_packages
# ---- end of the 32-bit section ----
# ---- Package and manual page tests: cpack's Debian generator needs dpkg-deb,
# dpkg-shlibdeps and file; the manual pages are checked with groff. ----
package_tools=""
command -v dpkg-shlibdeps >/dev/null 2>&1 || package_tools="$package_tools dpkg-dev"
command -v file >/dev/null 2>&1 || package_tools="$package_tools file"
command -v groff >/dev/null 2>&1 || package_tools="$package_tools groff-base"
install_for "the package and manual page tests cannot run" $package_tools
# ---- end of the package section ----
for variant in plain sanitize; do
  build=$top/build-tests-$variant
  flag=OFF
  [ $variant = sanitize ] && flag=ON
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_SANITIZE=$flag >/dev/null
  cmake --build "$build" -j"$jobs"
  echo "== $variant build: ctest"
  (cd "$build" && ctest --output-on-failure -j"$jobs")
done

# ---- Fuzzing (tests/fuzz) ----
# ctest above replays every fuzz corpus and regression input in both builds.
# With FUZZ_SECONDS set (and clang installed), each libFuzzer target also
# runs that long; a fault it finds fails this script.
if [ -n "${FUZZ_SECONDS:-}" ]; then
  "$top/tests/fuzz/run-fuzzers.sh" "$FUZZ_SECONDS"
fi
# ---- end of fuzzing ----
