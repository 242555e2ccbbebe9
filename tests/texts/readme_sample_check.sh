#!/bin/sh
# The sample of README.md's "Use" section: its shell block, run as a user
# would with the checkout in ~/src/rompatch, prints what the text block after
# it shows.
#   readme_sample_check.sh README TOOL
set -eu
readme=$1 tool=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The first block of "## Use" that makes images with printf, and the block after it.
awk -v steps="$scratch/steps.sh" -v shown="$scratch/shown.txt" '
  /^## / { in_use = ($0 == "## Use") }
  in_use && /^```/ && !inside { inside = 1; kind = substr($0, 4); lines = ""; next }
  in_use && /^```$/ && inside {
    inside = 0
    if (state == 0 && kind == "sh" && lines ~ /printf/) { printf "%s", lines > steps; state = 1 }
    else if (state == 1) { printf "%s", lines > shown; state = 2 }
    next
  }
  inside { lines = lines $0 "\n" }' "$readme"
[ -s "$scratch/steps.sh" ] || { echo "$readme: no block under \"## Use\" makes a sample pair with printf"; exit 1; }
[ -s "$scratch/shown.txt" ] || { echo "$readme: no block after the sample shows its result"; exit 1; }

mkdir -p "$scratch/home/src/rompatch/build"
ln -s "$(realpath "$tool")" "$scratch/home/src/rompatch/build/rompatch"
status=0
(cd "$scratch/home" && HOME=$scratch/home sh -eu "$scratch/steps.sh") >"$scratch/printed.txt" 2>&1 || status=$?
if [ "$status" -ne 0 ] || ! cmp -s "$scratch/shown.txt" "$scratch/printed.txt"; then
  echo "README.md's sample, run (status $status):"
  cat "$scratch/steps.sh"
  echo "printed:"
  cat "$scratch/printed.txt"
  echo "where the README shows:"
  cat "$scratch/shown.txt"
  exit 1
fi
echo "README.md's sample prints what it shows:"
cat "$scratch/printed.txt"
