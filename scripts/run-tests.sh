#!/bin/sh
# Builds and runs every test: a plain build and one under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}

# ---- Windows module: cross compilers and Wine for tests/win32 ----
# The plain build cross-compiles the module for Windows and runs it under
# wine64.  Where these packages cannot be had, those tests report themselves
# skipped.
windows_packages=""
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || windows_packages="$windows_packages g++-mingw-w64-x86-64"
command -v i686-w64-mingw32-g++ >/dev/null 2>&1 || windows_packages="$windows_packages g++-mingw-w64-i686"
[ -x /usr/lib/wine/wine64 ] || windows_packages="$windows_packages wine64"
if [ -n "$windows_packages" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "== installing$windows_packages"
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $windows_packages; } \
      >/dev/null || echo "== could not install$windows_packages: the Windows tests will be skipped"
  else
    echo "== missing$windows_packages: the Windows tests will be skipped"
  fi
fi
# ---- end of the Windows section ----
# ---- 32-bit x86: the module built with -m32 and run under qemu-i386 ----
i386_packages=""
command -v qemu-i386 >/dev/null 2>&1 || i386_packages="$i386_packages qemu-user"
ls /usr/lib/gcc/x86_64-linux-gnu/*/32/crtbegin.o >/dev/null 2>&1 || i386_packages="$i386_packages g++-multilib"
if [ -n "$i386_packages" ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "== installing$i386_packages"
    { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $i386_packages; } \
      >/dev/null || echo "== could not install$i386_packages: the 32-bit module tests will be skipped"
  else
    echo "== missing$i386_packages: the 32-bit module tests will be skipped"
  fi
fi
# ---- end of the 32-bit section ----
# ---- Package and manual page tests: cpack's Debian generator needs dpkg-deb,
# dpkg-shlibdeps and file; the manual pages are checked with groff. ----
package_tools=""
command -v dpkg-shlibdeps >/dev/null 2>&1 || package_tools="$package_tools dpkg-dev"
command -v file >/dev/null 2>&1 || package_tools="$package_tools file"
command -v groff >/dev/null 2>&1 || package_tools="$package_tools groff-base"
if [ -n "$package_tools" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "== installing$package_tools"
  { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $package_tools; } \
    >/dev/null || echo "== could not install$package_tools: the package and manual page tests cannot run"
fi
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
