#!/usr/bin/env bash
# What one full 8 KiB patch costs, for each binary given: the instructions of
# the run against those of /bin/true, which only starts and ends, and the
# system calls of the whole run, startup included, with those made on the
# two image files; and, given a release folder, the size of each package in
# it. It prints figures; it passes or fails nothing.
#   bench/startup.sh [--packages dist] build/rompatch [build-release/static/rompatch ...]
set -euo pipefail

packages=
if [ "${1:-}" = --packages ]; then
  packages=$2
  shift 2
fi
if [ "$#" -lt 1 ]; then
  echo "usage: $0 [--packages RELEASE_FOLDER] BINARY..." >&2
  exit 2
fi
if [ -n "$packages" ]; then
  [ -f "$packages/SHA256SUMS" ] || { echo "$0: no SHA256SUMS in $packages" >&2; exit 2; }
  echo "packages in $packages:"
  while read -r _ name; do
    printf '  %9d bytes  %s\n' "$(stat -c %s "$packages/$name")" "$name"
  done <"$packages/SHA256SUMS"
fi
for tool in valgrind strace file; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is needed (Debian: apt-get install $tool)" >&2; exit 2; }
done
here=$(cd "$(dirname -- "$0")" && pwd)
binaries=()
for binary in "$@"; do binaries+=("$(realpath -- "$binary")"); done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rompatch-bench.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
cd "$scratch"

# A full image whose length field names all 2000h bytes, and a 32 KiB
# target: the pair of the release checks.
images() {
  sh "$here/../tests/release/sample_images.sh" .
}

# Instructions of one run of "$@" in the scratch folder, as callgrind counts them.
instructions() {
  images
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}

# The calls of the run traced to ./trace that name a file, by its path
# ("e8.rom") or by a descriptor that strace -y decorates with it
# (3</tmp/.../e8.rom>).
on_file() { grep -E "(\"|/)$1[\">]" trace || true; }

true_ir=$(instructions /bin/true)
[ -n "$true_ir" ] || { echo "$0: callgrind counted no instructions" >&2; exit 1; }
expected="Patched on N80.ROM(6000H-8000) completed."

for binary in "${binaries[@]}"; do
  images
  if ! line=$("$binary") || [ "$line" != "$expected" ]; then
    echo "$0: $binary did not patch: '$line'" >&2
    exit 1
  fi
  tool_ir=$(instructions "$binary")
  [ -n "$tool_ir" ] || { echo "$0: callgrind counted no instructions" >&2; exit 1; }
  # A static binary has no loader and no shared libraries to start.
  if file --brief "$binary" | grep -q 'statically linked'; then target=0.40; else target=1.15; fi

  images
  strace -y -o trace "$binary" >/dev/null
  e8_calls=$(on_file 'e8\.rom' | sed 's/(.*//' | paste -sd ' ' -)
  n80_calls=$(on_file 'n80\.rom' | sed 's/(.*//' | paste -sd ' ' -)
  on_files=$(on_file '(e8|n80)\.rom' | wc -l)
  all_calls=$(grep -cv '^+++ ' trace)

  printf '%s\n' "$binary"
  printf '  instructions: %s for one run, %s for /bin/true: ratio %s (target at most %s)\n' \
    "$tool_ir" "$true_ir" "$(awk -v a="$tool_ir" -v b="$true_ir" 'BEGIN { printf "%.3f", a / b }')" "$target"
  printf '  system calls: %s in all, %s on the two files (target at most 11)\n' "$all_calls" "$on_files"
  printf '    e8.rom:  %s\n    n80.rom: %s\n' "$e8_calls" "$n80_calls"
done
