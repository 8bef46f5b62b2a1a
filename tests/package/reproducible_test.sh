#!/usr/bin/env bash
# The Debian package is made again from the same sources, in a build folder
# of another name and depth, and must be the same, byte for byte, as DEB.
# Where it is not, the files that differ are named.
#
# usage: reproducible_test.sh SOURCE_DIR DEB WORK_DIR SOURCE_DATE_EPOCH [CMAKE_OPTION...]
set -euo pipefail

source_dir=$1
deb=$(realpath "$2")
work=$3
export SOURCE_DATE_EPOCH=$4
shift 4

rm -rf "$work"
mkdir -p "$work"
build=$work/another/build-folder
cmake -S "$source_dir" -B "$build" -DWAVE_TESTS=OFF -DWAVE_BENCHMARKS=OFF "$@" >"$work/configure.log"
cmake --build "$build" -j "$(nproc)" >"$work/build.log"
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log")
again=$(echo "$work"/package/*.deb)

if cmp -s "$deb" "$again"; then
  echo "ok: built twice, the same package: $(sha256sum "$deb" | cut -d' ' -f1)"
  exit 0
fi
echo "FAIL: the package differs when built again: $deb, $again" >&2
dpkg-deb -R "$deb" "$work/unpacked/first"
dpkg-deb -R "$again" "$work/unpacked/again"
diff -r "$work/unpacked/first" "$work/unpacked/again" >&2 || true
diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") >&2 || true
exit 1
