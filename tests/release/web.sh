#!/usr/bin/env bash
# The web zip: its files, its README's steps, and its site: byte for byte
# the site that the web step's suites passed on (the SHA-256 sums that
# TESTED_SITE lists, which .ci/run's web step writes once ctest --preset web
# passes), or, where no such list is, the page suites run on the page as
# unpacked, in every engine, from each of its origins.
#   web.sh DIST VERSION E2E TESTED_SITE NODE NATIVE_TOOL PAGE_TEST...
. "$(dirname -- "$0")/lib.sh"

tested_site=$1 node=$2 native_tool=$3
shift 3
top=rompatch-$version-web
archive=$dist/$top.zip
site=(index.html page.js style.css service_worker.js manifest.webmanifest
  icon-192.png icon-512.png)
holds_exactly "$archive" "$top/" "${site[@]}" README.md LICENSE CHANGELOG.md THIRD-PARTY-NOTICES.txt
unpack "$archive"
at=$scratch/unpacked/$top
grep -q "rompatch $version" "$at/index.html" || fail "page without $version"
carries_texts "$at" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE web
# Its README's steps check and unpack the zip; the page runs from there.
# Pasted again, over the files they unpacked, they ask nothing and work.
need unzip unzip
readme_steps_run "$at/README.md" "$scratch/home" "$archive"
readme_steps_run "$at/README.md" "$scratch/home" "$archive"
at=$scratch/home/Downloads/$top
[ -f "$at/index.html" ] || fail "the steps of README.md leave no $at/index.html"
# Its copy step is done by hand, in a file manager: its words keep a copy
# already there.
tr -s ' \n' '  ' <"$at/README.md" |
  grep -q -F 'copy your n80.rom to n80.rom.orig beside it, unless that copy is there already' ||
  fail "README.md does not say to keep n80.rom.orig, and only when there is none yet"
# The site that the web step tested, of the same files to the byte: then
# its suites need not run again. A list that differs is of another build
# (another commit, or one built after the suites ran): run the web step again.
if [ -f "$tested_site" ]; then
  sums=$(cd "$at" && sha256sum -- "${site[@]}" | sort -k 2) || fail "cannot sum the site's files"
  if ! diff <(sort -k 2 -- "$tested_site") - <<<"$sums" >"$scratch/site.diff"; then
    cat "$scratch/site.diff" >&2
    fail "the zip's site is not the site that the web step tested ($tested_site): run bash .ci/run web on this commit"
  fi
  echo "web: the zip's site is, byte for byte, the site that the web step's suites passed on ($tested_site)"
  exit 0
fi
echo "web: no $tested_site (bash .ci/run web writes it), so the suites run on the zip's site"
# Every suite in every engine, from each of its origins, as
# browsers/engines.json lists them and the web preset runs them: the engines
# side by side, each one's runs in turn.
runs=$("$node" "$here/../../browsers/engines.js") || fail "browsers/engines.js does not list the engines"
engines=$(awk '{ print $1 }' <<<"$runs" | uniq)
pids=()
for engine in $engines; do
  (mapfile -t origins < <(awk -v engine="$engine" '$1 == engine { print $2 }' <<<"$runs")
  for page_test in "$@"; do
    for origin in "${origins[@]}"; do
      log=$scratch/$engine-$origin-$(basename -- "$page_test" .js).log
      if ! ROMPATCH_SITE=$at ROMPATCH_HOST_TOOL=$native_tool ROMPATCH_ENGINE=$engine ROMPATCH_ORIGIN=$origin \
        "$node" "$page_test" >"$log" 2>&1; then
        cat "$log" >&2
        echo "web: $(basename -- "$page_test") fails in $engine from $origin" >&2
        exit 1
      fi
      echo "web: $(basename -- "$page_test") passes in $engine from $origin"
    done
  done) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
exit "$status"
