#!/usr/bin/env bash
# Checks one package of a release where the release left it: that it holds
# exactly the files it should, and that what it holds works. The tool of each
# package runs the end-to-end tests; the page runs the browser test.
#   release_check.sh sums|linux|deb DIST VERSION E2E_TESTS
#   release_check.sh windows DIST VERSION E2E_TESTS WINE
#   release_check.sh web DIST VERSION E2E_TESTS NODE NATIVE_TOOL PAGE_TEST
set -euo pipefail

kind=$1 dist=$2 version=$3 e2e=$4
shift 4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rompatch-release.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT

fail() {
  echo "$kind: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null || fail "$1 is needed (Debian: $2)"
}

# The files (not folders) that `archive` holds must be these.
holds_exactly() {
  local archive=$1
  shift
  [ -f "$archive" ] || fail "no $archive"
  local expected held
  expected=$(printf '%s\n' "$@" | sort)
  held=$(cmake -E tar tf "$archive" | sed 's|^\./||' | grep -v '/$' | sort)
  [ "$expected" = "$held" ] || fail "$archive holds:"$'\n'"$held"$'\n'"instead of:"$'\n'"$expected"
}

unpack() {
  mkdir -p "$scratch/unpacked"
  (cd "$scratch/unpacked" && cmake -E tar xf "$1")
}

# The man page formats with no warning.
man_page_is_clean() {
  need man man-db
  local warnings
  warnings=$(man --warnings -l "$1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $1: $warnings"
}

case $kind in
sums)
  [ -f "$dist/SHA256SUMS" ] || fail "no $dist/SHA256SUMS"
  names=$(awk '{ print $2 }' "$dist/SHA256SUMS")
  expected=$(printf '%s\n' "rompatch-$version-linux-x86_64.tar.gz" "rompatch_${version}_amd64.deb" \
    "rompatch-$version-windows-x86_64.zip" "rompatch-$version-web.zip")
  [ "$expected" = "$names" ] || fail "SHA256SUMS names:"$'\n'"$names"
  (cd "$dist" && sha256sum --check --strict SHA256SUMS)
  ;;
linux)
  top=rompatch-$version
  archive=$dist/$top-linux-x86_64.tar.gz
  holds_exactly "$archive" "$top/bin/rompatch" "$top/share/man/man1/rompatch.1" "$top/README.md" "$top/LICENSE"
  unpack "$archive"
  tool=$scratch/unpacked/$top/bin/rompatch
  need file file
  file --brief "$tool" | grep -q 'statically linked' || fail "not static: $(file --brief "$tool")"
  grep -q "\"rompatch $version\"" "$scratch/unpacked/$top/share/man/man1/rompatch.1" || fail "man page without $version"
  man_page_is_clean "$scratch/unpacked/$top/share/man/man1/rompatch.1"
  ROMPATCH_TOOL=$tool "$e2e"
  ;;
deb)
  deb=$dist/rompatch_${version}_amd64.deb
  [ -f "$deb" ] || fail "no $deb"
  need lintian lintian
  # A changelog would be a file beyond the three that the package holds.
  # (As root, lintian also warns on standard error that it runs as root.)
  if ! tags=$(lintian --suppress-tags no-changelog "$deb" 2>"$scratch/lintian.err") || [ -n "$tags" ]; then
    fail "lintian: $tags $(cat "$scratch/lintian.err")"
  fi
  expected=$(printf '%s\n' ./usr/bin/rompatch ./usr/share/doc/rompatch/copyright ./usr/share/man/man1/rompatch.1.gz)
  held=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  [ "$expected" = "$held" ] || fail "$deb holds:"$'\n'"$held"
  dpkg-deb --extract "$deb" "$scratch/root"
  grep -q 'Permission is hereby granted' "$scratch/root/usr/share/doc/rompatch/copyright" || fail "no licence"
  man_page_is_clean "$scratch/root/usr/share/man/man1/rompatch.1.gz"
  ROMPATCH_TOOL=$scratch/root/usr/bin/rompatch "$e2e"
  ;;
windows)
  wine=$1
  archive=$dist/rompatch-$version-windows-x86_64.zip
  holds_exactly "$archive" rompatch.exe README.txt LICENSE.txt
  unpack "$archive"
  for text in README.txt LICENSE.txt; do
    ! grep -q -v $'\r$' "$scratch/unpacked/$text" || fail "$text has a line that does not end in CR LF"
  done
  grep -q 'Permission is hereby granted' "$scratch/unpacked/LICENSE.txt" || fail "no licence"
  export WINEPREFIX=$scratch/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  wine_ready=$(dirname -- "$0")/wine_ready.sh
  bash "$wine_ready" "$wine"
  status=0
  ROMPATCH_TOOL=$scratch/unpacked/rompatch.exe ROMPATCH_RUNNER=$wine "$e2e" || status=$?
  bash "$wine_ready" "$wine" stop
  exit "$status"
  ;;
web)
  node=$1 native_tool=$2
  shift 2
  archive=$dist/rompatch-$version-web.zip
  holds_exactly "$archive" index.html page.js worker-text.js style.css LICENSE
  unpack "$archive"
  grep -q "rompatch $version" "$scratch/unpacked/index.html" || fail "page without $version"
  for page_test in "$@"; do
    ROMPATCH_SITE=$scratch/unpacked ROMPATCH_HOST_TOOL=$native_tool "$node" "$page_test"
  done
  ;;
*)
  fail "no such package kind"
  ;;
esac
