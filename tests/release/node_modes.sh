#!/usr/bin/env bash
# The npm package, packed again under umask 0077 from copies of its files
# that are readable by their owner alone, holds the bytes of the release's:
# no mode in it comes from the umask or from the files it was made of.
#   node_modes.sh DIST VERSION E2E CMAKE NPM NODE_PACKAGE_CMAKE PROGRAM PACKAGE_JSON TEXT...
. "$(dirname -- "$0")/lib.sh"

cmake=$1 npm=$2 script=$3 program=$4 package_json=$5
shift 5
package=$dist/rompatch-$version-node.tgz
[ -f "$package" ] || fail "no $package"
again=$scratch/again.tgz
(
  umask 0077
  mkdir "$scratch/files"
  cp -- "$program" "$package_json" "$@" "$scratch/files/"
  texts=()
  for text in "$@"; do texts+=("$scratch/files/$(basename -- "$text")"); done
  IFS=';'
  "$cmake" -DPROGRAM="$scratch/files/$(basename -- "$program")" -DTEXTS="${texts[*]}" \
    -DPACKAGE_JSON="$scratch/files/$(basename -- "$package_json")" -DWORK_DIR="$scratch/work" -DOUT="$again" \
    -DNPM="$npm" -P "$script"
) || fail "$script under umask 0077 fails"
if ! cmp -s "$package" "$again"; then
  fail "packed under umask 0077, the npm package holds"$'\n'"$(tar tvzf "$again")"$'\n'"instead of"$'\n'"$(tar tvzf "$package")"
fi
echo "$kind: packed under umask 0077, the npm package has the bytes of $package"
