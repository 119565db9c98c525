#!/bin/sh
# Builds and runs every test: a plain build and one under AddressSanitizer and
# UndefinedBehaviorSanitizer, each family of tests in turn (their CTest
# labels), then the wall time of each.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}
start=$(date +%s)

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

# ---- 32-bit x86: the module built with -m32 and run under qemu-i386 ----
i386_packages=""
command -v qemu-i386 >/dev/null 2>&1 || i386_packages="$i386_packages qemu-user"
ls /usr/lib/gcc/x86_64-linux-gnu/*/32/crtbegin.o >/dev/null 2>&1 || i386_packages="$i386_packages g++-multilib"
install_for "the 32-bit module tests will fail" $i386_packages
# ---- end of the 32-bit section ----
# ---- Windows: the cross compilers (the i686 module, kivpack.exe), 32-bit
# Wine, the signing tools and the locales for tests/win32 and tests/package.
# Wine's 32-bit loader comes from Debian's i386 architecture. ----
windows_packages=""
command -v i686-w64-mingw32-g++ >/dev/null 2>&1 || windows_packages="$windows_packages g++-mingw-w64-i686"
command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || windows_packages="$windows_packages g++-mingw-w64-x86-64"
command -v osslsigncode >/dev/null 2>&1 || windows_packages="$windows_packages osslsigncode"
command -v openssl >/dev/null 2>&1 || windows_packages="$windows_packages openssl"
[ -x /usr/lib/wine/wine64 ] || windows_packages="$windows_packages wine64"
# The Wine session's French UTF-8 locale is made from the sources in locales.
[ -e /usr/share/i18n/locales/fr_FR ] || windows_packages="$windows_packages locales"
if [ ! -x /usr/lib/wine/wine ]; then
  windows_packages="$windows_packages wine32:i386"
  if [ "$(id -u)" = 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
fi
install_for "the Windows tests will fail" $windows_packages
# Where the kernel does not run 32-bit x86 programs itself, qemu-i386 runs them
# (Wine's loader among them) through binfmt_misc; a run then takes a minute.
# The guest must have the 3 GiB of a 32-bit process, or Wine's loader cannot
# map its shared data at their fixed address: every emulated run, the Wine
# prefix's creation among them, has the variable (the tests set it for Wine
# too); a machine that runs 32-bit code itself ignores it.
export QEMU_RESERVED_VA=0xc0000000
if [ -x /usr/lib/wine/wine ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt 2>/dev/null || true
  if [ -e $binfmt/register ] && [ ! -e $binfmt/kiv-i386 ] && command -v qemu-i386 >/dev/null 2>&1; then
    printf '%s' ':kiv-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$(command -v qemu-i386)"':P' \
      >$binfmt/register || true
  fi
  /usr/lib/wine/wine --version >/dev/null 2>&1 && echo "== 32-bit x86 programs run under qemu-i386" ||
    echo "== this machine cannot run 32-bit x86 programs: the Windows tests will fail"
fi
# ---- end of the Windows section ----
# ---- Package and manual page tests: cpack's Debian generator needs dpkg-deb,
# dpkg-shlibdeps and file; lintian checks the package (tests/package); the
# manual pages are checked with groff.  The build makes the Windows package
# with zip and groff, and its test unpacks it with unzip. ----
package_tools=""
command -v dpkg-shlibdeps >/dev/null 2>&1 || package_tools="$package_tools dpkg-dev"
command -v file >/dev/null 2>&1 || package_tools="$package_tools file"
command -v lintian >/dev/null 2>&1 || package_tools="$package_tools lintian"
command -v groff >/dev/null 2>&1 || package_tools="$package_tools groff-base"
command -v zip >/dev/null 2>&1 || package_tools="$package_tools zip"
command -v unzip >/dev/null 2>&1 || package_tools="$package_tools unzip"
install_for "the package and manual page tests will fail" $package_tools
# ---- end of the package section ----
# ---- The libFuzzer targets (tests/fuzz) are built with clang and its fuzzer
# runtime. ----
fuzz_packages=""
command -v clang++ >/dev/null 2>&1 || fuzz_packages="$fuzz_packages clang"
[ -e "$(clang++ --print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-$(uname -m).a" ] ||
  fuzz_packages="$fuzz_packages libclang-rt-14-dev"
install_for "the libFuzzer build will fail" $fuzz_packages
# ---- end of the libFuzzer section ----
# ---- Builds and tests ----
# Each test has one family, its CTest label: unit, e2e and fuzz test this
# project's code and run in both builds; wine (the Windows backend, on the
# x86_64 build under wine64), i686 (the program that ships, under Wine's
# 32-bit loader), i386 (the module for 32-bit x86 under qemu-i386) and package
# test the built programs and the package, in the plain build only.
families='unit e2e fuzz wine i686 i386 package'
own_families='unit e2e fuzz'
times=''
failed=''
# Adds "what seconds" to the times printed at the end.
took() {
  times="$times$1 $(($(date +%s) - $2))
"
}
for variant in plain sanitize; do
  build=$top/build-tests-$variant
  flag=OFF
  run=$families
  if [ $variant = sanitize ]; then
    flag=ON
    run=$own_families
  fi
  begin=$(date +%s)
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_SANITIZE=$flag >/dev/null
  cmake --build "$build" -j"$jobs"
  took "$variant:build" "$begin"
  # A test outside every family would run in none of the passes below.
  pattern="^($(echo $families | tr ' ' '|'))\$"
  if ! (cd "$build" && ctest -N -LE "$pattern" | grep -q '^Total Tests: 0$'); then
    echo "== $variant build: tests without a family label:"
    (cd "$build" && ctest -N -LE "$pattern")
    exit 1
  fi
  for family in $run; do
    echo "== $variant build: ctest -L $family"
    begin=$(date +%s)
    # Every tool is there now: a test that lacks one fails instead of skipping.
    (cd "$build" && KIV_TESTS_REQUIRE_TOOLS=1 ctest --output-on-failure -j"$jobs" -L "^$family\$") ||
      failed="$failed $variant:$family"
    took "$variant:$family" "$begin"
  done
done
# The libFuzzer targets, built with clang (build-fuzz/): the replays above
# build them with the project's compiler only, and a change that clang
# refuses would otherwise go unseen until the next fuzzing run.
echo "== libFuzzer targets: tests/fuzz/run-fuzzers.sh --build-only"
begin=$(date +%s)
"$top/tests/fuzz/run-fuzzers.sh" --build-only || failed="$failed fuzz:clang-build"
took fuzz:clang-build "$begin"
took total "$start"
echo "== wall time"
printf '%s' "$times" | while read -r what seconds; do
  printf '  %-18s %5d s\n' "$what" "$seconds"
done
if [ -n "$failed" ]; then
  echo "== failed:$failed"
  exit 1
fi

# ---- Fuzzing (tests/fuzz) ----
# ctest above replays every fuzz corpus and regression input in both builds.
# With FUZZ_SECONDS set (and clang installed), each libFuzzer target also
# runs that long; a fault it finds fails this script.
if [ -n "${FUZZ_SECONDS:-}" ]; then
  "$top/tests/fuzz/run-fuzzers.sh" "$FUZZ_SECONDS"
fi
# ---- end of fuzzing ----
