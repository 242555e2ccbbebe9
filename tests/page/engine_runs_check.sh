#!/bin/sh
# The page's tests registered in the web build run each suite in the same
# engines, from the same origins, as the release's web check runs it where
# it finds no list of the site that they passed on: the
# runs that browsers/engines.js lists.
#   engine_runs_check.sh CTEST BUILD_DIR NODE SOURCE_DIR
set -eu
ctest=$1 build=$2 node=$3 source_dir=$4
listed=$("$node" "$source_dir/browsers/engines.js" | sort)
for suite in page form edge offline phone; do
  registered=$("$ctest" --test-dir "$build" -N -L browser |
    sed -n "s/^ *Test *#[0-9]*: rompatch\.${suite}_in_\([a-z]*\)_from_\([a-z-]*\)\$/\1 \2/p" | sort)
  if [ "$registered" != "$listed" ]; then
    echo "the $suite suite is registered for:" "$registered" "where browsers/engines.js lists:" "$listed" >&2
    exit 1
  fi
done
echo "each suite runs in: $(printf '%s\n' "$listed" | paste -s -d ' ' -)"
