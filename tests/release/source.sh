#!/usr/bin/env bash
# The source archive: every file under its top folder, MANIFEST listing them
# all, and the time of the commit.
#   source.sh DIST VERSION E2E
. "$(dirname -- "$0")/lib.sh"

top=rompatch-$version
archive=$dist/$top-source.tar.gz
[ -f "$archive" ] || fail "no $archive"
unpack "$archive"
at=$scratch/unpacked/$top
# Every file under the top folder; MANIFEST lists them all; the time is the commit's.
outside=$(tar tzf "$archive" | grep -v "^$top/" || true)
[ -z "$outside" ] || fail "outside $top/: $outside"
listed=$(sort "$at/MANIFEST")
held=$(cd "$at" && find . -type f ! -name MANIFEST ! -name SOURCE_DATE_EPOCH | sed 's|^\./||' | sort)
[ "$listed" = "$held" ] || fail "MANIFEST does not list exactly the files"
for name in CMakeLists.txt CMakePresets.json src/main.cpp CHANGELOG.md LICENSE package-lock.json; do
  [ -f "$at/$name" ] || fail "no $name"
done
epoch=$(cat "$at/SOURCE_DATE_EPOCH")
if git -C "$here" rev-parse --git-dir >/dev/null 2>&1; then
  [ "$epoch" = "$(git -C "$here" log -1 --format=%ct)" ] || fail "SOURCE_DATE_EPOCH is not the commit's time"
fi
