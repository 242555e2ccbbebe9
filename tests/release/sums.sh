#!/usr/bin/env bash
# SHA256SUMS names every package, each sum holds, and the README's Download
# table lists them all.
#   sums.sh DIST VERSION E2E README PACKAGE...
. "$(dirname -- "$0")/lib.sh"

readme=$1
shift
[ -f "$dist/SHA256SUMS" ] || fail "no $dist/SHA256SUMS"
names=$(awk '{ print $2 }' "$dist/SHA256SUMS")
[ "$(printf '%s\n' "$@")" = "$names" ] || fail "SHA256SUMS names:"$'\n'"$names"$'\n'"instead of:"$'\n'"$*"
(cd "$dist" && sha256sum --check --strict SHA256SUMS)
# The README's Download table names every file, and no file of another version.
for name in "$@" SHA256SUMS; do
  grep '^|' "$readme" | grep -q -F "\`$name\`" || fail "the Download table of $readme does not list $name"
done
if grep -n -E 'rompatch[-_][0-9]+\.[0-9]+\.[0-9]+' "$readme" | grep -v -F "$version"; then
  fail "$readme names another version"
fi
