#!/bin/sh
# Rewrites the pinned transcripts of tests/e2e/expected/ from what the module
# prints now.  Run it only when a change of the console text is meant, then
# read the difference (git diff tests/e2e/expected) before committing it.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-transcripts}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target kiv_e2e_tests
KIV_REFRESH_TRANSCRIPTS=1 "$build/tests/kiv_e2e_tests" --gtest_filter='Transcripts.*'
git -C "$top" status --short tests/e2e/expected
