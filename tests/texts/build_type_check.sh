#!/bin/sh
# A build configured as README.md configures it, with no build type, is a
# Release build; one given a type keeps it.
#   build_type_check.sh CMAKE SOURCE SCRATCH
set -eu
cmake=$1 source=$2 scratch=$3
rm -rf "$scratch"
fail=0
for given in "" Debug; do
  build=$scratch/${given:-none}
  set -- -S "$source" -B "$build" -DBUILD_TESTING=OFF
  [ -z "$given" ] || set -- "$@" "-DCMAKE_BUILD_TYPE=$given"
  "$cmake" "$@" >"$scratch.log" 2>&1 || { cat "$scratch.log"; exit 1; }
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
  want=${given:-Release}
  echo "build type given: '${given}'; configured: '$type'"
  [ "$type" = "$want" ] || { echo "  where $want was due"; fail=1; }
done
rm -rf "$scratch" "$scratch.log"
exit "$fail"
