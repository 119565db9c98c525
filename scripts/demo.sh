#!/bin/sh
# Builds everything, then does the main job on a sample folder: packs it into a
# self-extracting program, lists it, tests it and extracts it somewhere else;
# then kivpack lists it and extracts it again, reading it without running it.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
mkdir -p "$build" && build=$(cd "$build" && pwd)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target kivsfx kivpack >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/samples/demo" "$work/demo"
mkdir -p "$work/demo/empty"  # a directory entry of its own
cd "$work"
echo "== kivpack --sfx setup demo"
"$build/kivpack" --sfx setup demo
echo "== ./setup -v"
./setup -v
echo "== ./setup -t"
./setup -t
mkdir out && cd out
echo "== ./setup (extract)"
../setup </dev/null
diff -r ../demo demo && echo "== extracted tree is identical to the packed one"
cd ..
# kivpack reads the program too, without running it.
echo "== kivpack --list setup"
"$build/kivpack" --list setup
echo "== kivpack --extract setup -C again"
"$build/kivpack" --extract setup -C again >/dev/null
diff -r demo again/demo && echo "== kivpack extracted the same tree"
