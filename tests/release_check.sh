#!/usr/bin/env bash
# Checks one package of a release where the release left it: that it holds
# exactly the files it should, in the form it should, and that what it holds
# works. The tool of each package runs the end-to-end tests, under qemu-user
# for ARM, wine for Windows and Node for the npm package; the page runs the
# browser tests.
#   release_check.sh sums|source DIST VERSION E2E_TESTS
#   release_check.sh linux|deb DIST VERSION E2E_TESTS CPU        CPU: x86_64, aarch64 or armhf
#   release_check.sh windows DIST VERSION E2E_TESTS WINE
#   release_check.sh web DIST VERSION E2E_TESTS NODE NATIVE_TOOL PAGE_TEST...
#   release_check.sh node DIST VERSION E2E_TESTS NPM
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

# The files (not folders) that `archive` holds must be these, and every one
# of them must lie in the archive's top folder `top`, if one is given.
holds_exactly() {
  local archive=$1 top=$2
  shift 2
  [ -f "$archive" ] || fail "no $archive"
  local expected held
  expected=$(printf "$top%s\n" "$@" | sort)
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

# An ELF program for `cpu`, stripped as Debian strips: no symbol table, no
# .comment section.
is_stripped_elf() {
  local program=$1 cpu=$2 expected
  need file file
  need readelf binutils
  case $cpu in
  x86_64) expected='x86-64' ;;
  aarch64) expected='ARM aarch64' ;;
  armhf) expected='ARM, EABI5' ;;
  esac
  file --brief "$program" | grep -q "$expected" || fail "$program is not for $cpu: $(file --brief "$program")"
  file --brief "$program" | grep -q ', stripped' || fail "$program is not stripped: $(file --brief "$program")"
  if readelf --section-headers --wide "$program" | grep -q ' \.comment '; then fail "$program keeps .comment"; fi
}

# The words that run a program for `cpu` here, where one is needed.
runner_for() {
  case $1 in
  aarch64) need qemu-aarch64 qemu-user && echo "qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
  armhf) need qemu-arm qemu-user && echo "qemu-arm -L /usr/arm-linux-gnueabihf" ;;
  *) echo "" ;;
  esac
}

# The texts that every package carries, in the folder `at` of the unpacked
# package, as README NOTICE CHANGELOG LICENSE name them there.
carries_texts() {
  local at=$1 readme=$2 notices=$3 changelog=$4 licence=$5
  grep -q 'Permission is hereby granted' "$at/$licence" || fail "no licence in $licence"
  grep -q "^## $version - " "$at/$changelog" || fail "$changelog has no section for $version"
  grep -q "^Third-party code in rompatch $version" "$at/$notices" || fail "$notices does not open as a notice of $version"
  # A README for where it is unpacked: no path of a checkout, no image beside it.
  if grep -n -E 'build(-[a-z]+)?/|~/src|doc/page\.png|\]\(' "$at/$readme"; then fail "$readme reads as a checkout's"; fi
}

case $kind in
sums)
  [ -f "$dist/SHA256SUMS" ] || fail "no $dist/SHA256SUMS"
  names=$(awk '{ print $2 }' "$dist/SHA256SUMS")
  expected=$(printf '%s\n' "rompatch-$version-linux-x86_64.tar.gz" "rompatch-$version-linux-aarch64.tar.gz" \
    "rompatch-$version-linux-armhf.tar.gz" "rompatch_${version}_amd64.deb" "rompatch_${version}_arm64.deb" \
    "rompatch_${version}_armhf.deb" "rompatch-$version-windows-x86_64.zip" "rompatch-$version-web.zip" \
    "rompatch-$version-node.tgz" "rompatch-$version-source.tar.gz")
  [ "$expected" = "$names" ] || fail "SHA256SUMS names:"$'\n'"$names"
  (cd "$dist" && sha256sum --check --strict SHA256SUMS)
  ;;
linux)
  cpu=$1
  top=rompatch-$version-linux-$cpu
  archive=$dist/$top.tar.gz
  holds_exactly "$archive" "$top/" bin/rompatch share/man/man1/rompatch.1 README.md LICENSE CHANGELOG.md \
    THIRD-PARTY-NOTICES.txt
  unpack "$archive"
  tool=$scratch/unpacked/$top/bin/rompatch
  is_stripped_elf "$tool" "$cpu"
  file --brief "$tool" | grep -q 'statically linked' || fail "not static: $(file --brief "$tool")"
  grep -q "\"rompatch $version\"" "$scratch/unpacked/$top/share/man/man1/rompatch.1" || fail "man page without $version"
  man_page_is_clean "$scratch/unpacked/$top/share/man/man1/rompatch.1"
  carries_texts "$scratch/unpacked/$top" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE
  grep -q "$top/bin/rompatch" "$scratch/unpacked/$top/README.md" || fail "README.md does not say how to run it from $top"
  ROMPATCH_TOOL=$tool ROMPATCH_RUNNER=$(runner_for "$cpu") "$e2e"
  ;;
deb)
  cpu=$1
  case $cpu in x86_64) arch=amd64 ;; aarch64) arch=arm64 ;; armhf) arch=armhf ;; esac
  deb=$dist/rompatch_${version}_$arch.deb
  [ -f "$deb" ] || fail "no $deb"
  need lintian lintian
  need dpkg-parsechangelog dpkg-dev
  # Every tag lintian knows, and none suppressed. As root it also warns on
  # standard error that it runs as root, and says nothing else there.
  if ! tags=$(lintian --pedantic --display-info "$deb" 2>"$scratch/lintian.err") || [ -n "$tags" ] ||
    grep -v -x 'running with root privileges is not recommended!' "$scratch/lintian.err"; then
    fail "lintian: $tags $(cat "$scratch/lintian.err")"
  fi
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "not for $arch"
  depends=$(dpkg-deb --field "$deb" Depends)
  [[ $depends =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends: $depends"
  expected=$(printf '%s\n' ./usr/bin/rompatch ./usr/share/doc/rompatch/changelog.gz ./usr/share/doc/rompatch/copyright \
    ./usr/share/man/man1/rompatch.1.gz)
  held=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  [ "$expected" = "$held" ] || fail "$deb holds:"$'\n'"$held"
  dpkg-deb --extract "$deb" "$scratch/root"
  tool=$scratch/root/usr/bin/rompatch
  is_stripped_elf "$tool" "$cpu"
  # Hardened: position-independent, read-only relocations bound at start.
  readelf --file-header "$tool" | grep -q 'Type: *DYN' || fail "not position-independent"
  readelf --program-headers "$tool" | grep -q GNU_RELRO || fail "no RELRO"
  readelf --dynamic "$tool" | grep -q 'BIND_NOW' || fail "not bound at start"
  grep -q 'Permission is hereby granted' "$scratch/root/usr/share/doc/rompatch/copyright" || fail "no licence"
  changelog=$scratch/root/usr/share/doc/rompatch/changelog.gz
  gzip -dc "$changelog" >"$scratch/changelog"
  [ "$(dpkg-parsechangelog --file "$scratch/changelog" --show-field Version)" = "$version" ] ||
    fail "changelog.gz does not open with $version"
  man_page_is_clean "$scratch/root/usr/share/man/man1/rompatch.1.gz"
  ROMPATCH_TOOL=$tool ROMPATCH_RUNNER=$(runner_for "$cpu") "$e2e"
  ;;
windows)
  wine=$1
  top=rompatch-$version-windows-x86_64
  archive=$dist/$top.zip
  texts=(README.txt LICENSE.txt CHANGELOG.txt THIRD-PARTY-NOTICES.txt run-rompatch.cmd)
  holds_exactly "$archive" "$top/" rompatch.exe "${texts[@]}"
  unpack "$archive"
  at=$scratch/unpacked/$top
  for text in "${texts[@]}"; do
    ! grep -q -v $'\r$' "$at/$text" || fail "$text has a line that does not end in CR LF"
  done
  carries_texts "$at" README.txt THIRD-PARTY-NOTICES.txt CHANGELOG.txt LICENSE.txt
  grep -q -F '.\rompatch.exe' "$at/README.txt" || fail "README.txt does not say how PowerShell runs it"
  grep -q "certutil -hashfile $top.zip SHA256" "$at/README.txt" || fail "README.txt does not say how to check the zip"
  need x86_64-w64-mingw32-objdump binutils-mingw-w64-x86-64
  # Stripped, with its version and manifest as Explorer's Properties read them.
  x86_64-w64-mingw32-objdump --syms "$at/rompatch.exe" | grep -q -x 'no symbols' || fail "rompatch.exe keeps its symbols"
  strings --encoding=l "$at/rompatch.exe" | grep -A1 -x 'FileVersion' | grep -q -x "$version" ||
    fail "rompatch.exe has no FileVersion $version"
  strings "$at/rompatch.exe" | grep -q 'requestedExecutionLevel level="asInvoker"' || fail "rompatch.exe has no manifest"

  export WINEPREFIX=$scratch/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
  wine_ready=$(dirname -- "$0")/wine_ready.sh
  bash "$wine_ready" "$wine"
  status=0
  ROMPATCH_TOOL=$at/rompatch.exe ROMPATCH_RUNNER=$wine "$e2e" || status=$?
  if [ "$status" = 0 ]; then
    # The launcher, as a double-click starts it: in another folder, and a
    # key pressed at its prompt. It runs the tool in its own folder.
    mkdir "$scratch/double-click"
    cp "$at/rompatch.exe" "$at/run-rompatch.cmd" "$scratch/double-click/"
    head -c 8192 /dev/zero | tr '\0' '\125' >"$scratch/double-click/e8.rom"
    printf '\000\040' | dd of="$scratch/double-click/e8.rom" bs=1 seek=5 conv=notrunc status=none
    head -c 32768 /dev/zero >"$scratch/double-click/n80.rom"
    launched=0
    seen=$(cd "$scratch" && printf '\r\n' | "$wine" cmd /c 'double-click\run-rompatch.cmd' 2>&1) || launched=$?
    trailer=$(od -An -tx1 -j $((0x7FFC)) "$scratch/double-click/n80.rom" | tr -d ' ')
    if [ "$launched" != 0 ] || ! grep -q 'Patched on N80.ROM(6000H-8000) completed.' <<<"$seen" ||
      ! grep -q 'Press any key' <<<"$seen" || [ "$trailer" != c3076055 ]; then
      echo "run-rompatch.cmd: status $launched, trailer $trailer, printed:"$'\n'"$seen" >&2
      status=1
    fi
  else
    # What wine itself says of one run, so that a failure here can be read from the log.
    mkdir "$scratch/seen" && cd "$scratch/seen" && printf 'x' >e8.rom && : >n80.rom
    echo "One run of rompatch.exe under wine, with wine's own messages:" >&2
    WINEDEBUG=err+all,fixme-all "$wine" "$at/rompatch.exe" >&2 || echo "(exit status $?)" >&2
  fi
  bash "$wine_ready" "$wine" stop
  exit "$status"
  ;;
web)
  node=$1 native_tool=$2
  shift 2
  top=rompatch-$version-web
  archive=$dist/$top.zip
  holds_exactly "$archive" "$top/" index.html page.js worker-text.js style.css README.md LICENSE CHANGELOG.md \
    THIRD-PARTY-NOTICES.txt
  unpack "$archive"
  at=$scratch/unpacked/$top
  grep -q "rompatch $version" "$at/index.html" || fail "page without $version"
  carries_texts "$at" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE
  for page_test in "$@"; do
    ROMPATCH_SITE=$at ROMPATCH_HOST_TOOL=$native_tool "$node" "$page_test"
  done
  ;;
node)
  npm=$1
  package=$dist/rompatch-$version-node.tgz
  holds_exactly "$package" package/ rompatch.js package.json README.md LICENSE CHANGELOG.md THIRD-PARTY-NOTICES.txt
  unpack "$package"
  carries_texts "$scratch/unpacked/package" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE
  # Installed as a user installs it, into a prefix of its own; the command
  # that npm links runs the whole suite.
  "$npm" install --global --prefix "$scratch/prefix" --offline --no-audit --no-fund "$package" >"$scratch/npm.log" 2>&1 ||
    fail "npm install: $(cat "$scratch/npm.log")"
  ROMPATCH_TOOL=$scratch/prefix/bin/rompatch "$e2e"
  ;;
source)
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
  if git -C "$(dirname -- "$0")" rev-parse --git-dir >/dev/null 2>&1; then
    [ "$epoch" = "$(git -C "$(dirname -- "$0")" log -1 --format=%ct)" ] || fail "SOURCE_DATE_EPOCH is not the commit's time"
  fi
  ;;
*)
  fail "no such package kind"
  ;;
esac
