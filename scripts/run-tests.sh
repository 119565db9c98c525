#!/bin/sh
# Builds and runs every test: a plain build and one under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}
for variant in plain sanitize; do
  build=$top/build-tests-$variant
  flag=OFF
  [ $variant = sanitize ] && flag=ON
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKIV_SANITIZE=$flag >/dev/null
  cmake --build "$build" -j"$jobs"
  echo "== $variant build: ctest"
  (cd "$build" && ctest --output-on-failure -j"$jobs")
done
