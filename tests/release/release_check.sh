#!/usr/bin/env bash
# Checks one package of a release where the release left it: that it holds
# exactly the files it should, in the form it should, that the steps of its
# README work in the order written, and that what it holds works. The tool
# of each package runs the end-to-end tests: under qemu-user on each CPU
# model that its row of cmake/targets/linux_targets.txt names, under wine for
# Windows and under Node for the npm package; the page runs the browser
# tests. What a target is comes from the build, which reads that table.
#   release_check.sh sums DIST VERSION E2E README PACKAGE...
#   release_check.sh source DIST VERSION E2E
#   release_check.sh linux DIST VERSION E2E NAME MACHINE NATIVE "CPUS" RUNNER...
#   release_check.sh deb DIST VERSION E2E DEBIAN MACHINE NATIVE "CPUS" OLDEST_GLIBC "SYSTEMS" RUNNER...
#   release_check.sh windows DIST VERSION E2E WINE
#   release_check.sh web DIST VERSION E2E NODE NATIVE_TOOL PAGE_TEST...
#   release_check.sh node DIST VERSION E2E NPM
# MACHINE is the CPU as readelf names it, NATIVE "yes" where that is this
# machine's CPU, CPUS the qemu models to run on, RUNNER the qemu command that
# runs the target's programs here, with the folder of its libraries.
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

# An ELF program for the CPU that readelf calls `machine`, stripped as
# Debian strips: no symbol table, no .comment section.
is_stripped_elf() {
  local program=$1 machine=$2
  need file file
  need readelf binutils
  readelf --file-header "$program" | grep -q -E "^ *Machine: +(.* )?$machine\$" ||
    fail "$program is not for $machine: $(readelf --file-header "$program" | grep Machine)"
  file --brief "$program" | grep -q ', stripped' || fail "$program is not stripped: $(file --brief "$program")"
  if readelf --section-headers --wide "$program" | grep -q ' \.comment '; then fail "$program keeps .comment"; fi
}

# The end-to-end tests against `tool`: here, where its CPU is this machine's,
# and under the runner on each of the CPU models `cpus`.
#   runs_on_its_cpus TOOL NATIVE "CPUS" QEMU ARG...
runs_on_its_cpus() {
  local tool=$1 native=$2 cpus=$3 cpu
  shift 3
  if [ "$native" = yes ]; then
    echo "$kind: $tool, on this machine's CPU"
    ROMPATCH_TOOL=$tool ROMPATCH_RUNNER='' "$e2e" >"$scratch/e2e.log" 2>&1 ||
      { cat "$scratch/e2e.log" >&2; fail "$tool fails here"; }
  fi
  [ -n "$cpus" ] || fail "no CPU model to run $tool on"
  need "$1" qemu-user
  for cpu in $cpus; do
    echo "$kind: $tool, under $1 -cpu $cpu"
    ROMPATCH_TOOL=$tool ROMPATCH_RUNNER="$1 -cpu $cpu ${*:2}" "$e2e" >"$scratch/e2e.log" 2>&1 ||
      { cat "$scratch/e2e.log" >&2; fail "$tool fails under $1 -cpu $cpu"; }
  done
}

# A 32-bit program opens n80.rom with large-file support, so that an image
# of 2 GiB or more opens on a 32-bit kernel: qemu's trace shows the flag.
#   opens_large_files TOOL QEMU ARG...
opens_large_files() {
  local tool=$1 opened
  shift
  if ! readelf --file-header "$tool" | grep -q 'Class: *ELF32'; then
    echo "$kind: $tool is a 64-bit program, whose offsets are 64 bits"
    return
  fi
  mkdir -p "$scratch/lfs"
  printf 'abcde\000\000' >"$scratch/lfs/e8.rom"
  : >"$scratch/lfs/n80.rom"
  (cd "$scratch/lfs" && "$1" -strace "${@:2}" "$tool") >"$scratch/lfs/out" 2>"$scratch/lfs/trace" ||
    fail "$tool under $1 -strace: $(cat "$scratch/lfs/out")"
  opened=$(grep -F '"n80.rom"' "$scratch/lfs/trace") || fail "no open of n80.rom in: $(cat "$scratch/lfs/trace")"
  grep -q 'O_LARGEFILE' <<<"$opened" || fail "n80.rom is opened without large-file support: $opened"
  echo "$kind: $opened"
}

# The shell blocks (```sh) of the README `readme` run in order, in one shell,
# with the home folder `home`, whose .local/bin is on the PATH as after a
# new login, and whose Downloads holds `download` and the release's
# SHA256SUMS. What they print is in $scratch/steps.log.
readme_steps_run() {
  local readme=$1 home=$2 download=$3
  mkdir -p "$home/Downloads"
  cp "$download" "$dist/SHA256SUMS" "$home/Downloads/"
  awk '/^```sh$/ { in_block = 1; next } /^```$/ { in_block = 0 } in_block' "$readme" >"$scratch/steps.sh"
  [ -s "$scratch/steps.sh" ] || fail "$readme has no steps"
  if ! (cd / && HOME=$home PATH=$home/.local/bin:$PATH bash -euo pipefail -x "$scratch/steps.sh") \
    >"$scratch/steps.log" 2>&1; then
    cat "$scratch/steps.log" >&2
    fail "the steps of $readme stop"
  fi
}

# The steps of a README that installs the tool work: with two images in
# ~/roms, n80.rom is patched after them and its copy made.
readme_steps_work() {
  local readme=$1 home=$2 download=$3
  mkdir -p "$home/roms"
  head -c 8192 /dev/zero | tr '\0' '\125' >"$home/roms/e8.rom"
  printf '\000\040' | dd of="$home/roms/e8.rom" bs=1 seek=5 conv=notrunc status=none
  head -c 32768 /dev/zero >"$home/roms/n80.rom"
  readme_steps_run "$readme" "$home" "$download"
  grep -q -x 'Patched on N80.ROM(6000H-8000) completed.' "$scratch/steps.log" ||
    fail "the steps of $readme do not patch: $(cat "$scratch/steps.log")"
  [ "$(od -An -tx1 -j $((0x7FFC)) "$home/roms/n80.rom" | tr -d ' ')" = c3076055 ] || fail "n80.rom is not patched"
  cmp -s "$home/roms/n80-backup.rom" <(head -c 32768 /dev/zero) || fail "no copy of n80.rom as it was"
  echo "$kind: the steps of $(basename -- "$readme") work in the order written"
}

# The texts that every package carries, in the folder `at` of the unpacked
# package, as README NOTICE CHANGELOG LICENSE name them there; the notice is
# that of `form`.
carries_texts() {
  local at=$1 readme=$2 notices=$3 changelog=$4 licence=$5 form=$6
  grep -q 'Permission is hereby granted' "$at/$licence" || fail "no licence in $licence"
  grep -q "^## $version - " "$at/$changelog" || fail "$changelog has no section for $version"
  [ "$(head -n 1 "$at/$notices" | tr -d '\r')" = "Third-party code in rompatch $version for $form" ] ||
    fail "$notices does not open as the notice of $version for $form: $(head -n 1 "$at/$notices")"
  # A README for where it is unpacked: no path of a checkout, no image beside it.
  if grep -n -E 'build(-[a-z]+)?/|~/src|doc/page\.png|\]\(' "$at/$readme"; then fail "$readme reads as a checkout's"; fi
}

case $kind in
sums)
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
  ;;
linux)
  name=$1 machine=$2 native=$3 cpus=$4
  shift 4
  top=rompatch-$version-linux-$name
  archive=$dist/$top.tar.gz
  holds_exactly "$archive" "$top/" bin/rompatch share/man/man1/rompatch.1 README.md LICENSE CHANGELOG.md \
    THIRD-PARTY-NOTICES.txt
  unpack "$archive"
  tool=$scratch/unpacked/$top/bin/rompatch
  is_stripped_elf "$tool" "$machine"
  file --brief "$tool" | grep -q 'statically linked' || fail "not static: $(file --brief "$tool")"
  grep -q "\"rompatch $version\"" "$scratch/unpacked/$top/share/man/man1/rompatch.1" || fail "man page without $version"
  man_page_is_clean "$scratch/unpacked/$top/share/man/man1/rompatch.1"
  carries_texts "$scratch/unpacked/$top" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE "linux-$name"
  if [ "$native" = yes ]; then
    readme_steps_work "$scratch/unpacked/$top/README.md" "$scratch/home" "$archive"
  else
    # The README is the one template of every archive, whose steps run in
    # the archive of this machine's CPU.
    grep -q -F "tar -xzf $top.tar.gz" "$scratch/unpacked/$top/README.md" || fail "README.md does not unpack $top"
    echo "$kind: the README's steps are run in the archive of this machine's CPU; $name runs only under qemu here"
  fi
  opens_large_files "$tool" "$@"
  runs_on_its_cpus "$tool" "$native" "$cpus" "$@"
  ;;
deb)
  arch=$1 machine=$2 native=$3 cpus=$4 oldest_glibc=$5 systems=$6
  shift 6
  deb=$dist/rompatch_${version}_$arch.deb
  [ -f "$deb" ] || fail "no $deb"
  need lintian lintian
  need dpkg-parsechangelog dpkg-dev
  # Every tag lintian knows, experimental ones too, and none suppressed. As
  # root it also warns on standard error that it runs as root, and says
  # nothing else there.
  if ! tags=$(lintian --pedantic --display-info --display-experimental "$deb" 2>"$scratch/lintian.err") ||
    [ -n "$tags" ] || grep -v -x 'running with root privileges is not recommended!' "$scratch/lintian.err"; then
    fail "lintian: $tags $(cat "$scratch/lintian.err")"
  fi
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "not for $arch"
  # It installs on the oldest systems that the README names.
  depends=$(dpkg-deb --field "$deb" Depends)
  [[ $depends =~ ^libc6\ \(\>=\ ([0-9.]+)\)$ ]] || fail "Depends: $depends"
  dpkg --compare-versions "${BASH_REMATCH[1]}" le "$oldest_glibc" ||
    fail "Depends: $depends, newer than the glibc $oldest_glibc of the oldest systems it is for"
  # Its description says what it is for.
  description=$(dpkg-deb --field "$deb" Description | tr -s ' \n' '  ')
  grep -q -F "For $systems." <<<"$description" || fail "its description does not say it is for $systems: $description"
  # Installed-Size as dpkg reckons it: each file in KiB, rounded up, and one
  # for each folder that it installs (the root is none).
  installed=$(dpkg-deb --field "$deb" Installed-Size)
  reckoned=$(dpkg-deb --contents "$deb" |
    awk '$6 != "./" { kib += ($1 ~ /^-/) ? int(($3 + 1023) / 1024) : 1 } END { print kib }')
  [ "$installed" = "$reckoned" ] || fail "Installed-Size: $installed, where its files take $reckoned KiB"
  expected=$(printf '%s\n' ./usr/bin/rompatch ./usr/share/doc/rompatch/changelog.gz ./usr/share/doc/rompatch/copyright \
    ./usr/share/man/man1/rompatch.1.gz)
  held=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
  [ "$expected" = "$held" ] || fail "$deb holds:"$'\n'"$held"
  dpkg-deb --extract "$deb" "$scratch/root"
  tool=$scratch/root/usr/bin/rompatch
  is_stripped_elf "$tool" "$machine"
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
  opens_large_files "$tool" "$@"
  echo "$kind: run on the CPU models of the boards it is for ($cpus): $systems"
  runs_on_its_cpus "$tool" "$native" "$cpus" "$@"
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
  carries_texts "$at" README.txt THIRD-PARTY-NOTICES.txt CHANGELOG.txt LICENSE.txt windows-x86_64
  grep -q -F '.\rompatch.exe' "$at/README.txt" || fail "README.txt does not say how PowerShell runs it"
  grep -q "certutil -hashfile $top.zip SHA256" "$at/README.txt" || fail "README.txt does not say how to check the zip"
  grep -A1 '^  Invalid length in e8.rom' "$at/README.txt" | grep -q 'above 2000h' &&
    grep -A1 '^  Invalid length in e8.rom' "$at/README.txt" | grep -q 'negative' ||
    fail "README.txt does not name both kinds of invalid length"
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
    # Called from a script of a console: the caller's folder and variables
    # stay as they were, and it hands on the tool's exit status (1 here: the
    # length is now invalid).
    printf '\000\100' | dd of="$scratch/double-click/e8.rom" bs=1 seek=5 conv=notrunc status=none
    printf '%s\r\n' '@echo off' 'set rompatch_status=kept' 'echo before %cd%' \
      'call double-click\run-rompatch.cmd' 'echo status %errorlevel%' 'echo after %cd%' \
      'echo variable %rompatch_status%' >"$scratch/caller.cmd"
    seen=$(cd "$scratch" && printf '\r\n' | "$wine" cmd /c caller.cmd 2>&1 | tr -d '\r') || true
    before=$(sed -n 's/^before //p' <<<"$seen")
    if [ -z "$before" ] || ! grep -q -x -F "after $before" <<<"$seen" || ! grep -q 'status 1$' <<<"$seen" ||
      ! grep -q -x "variable kept" <<<"$seen" || ! grep -q -x 'Invalid length in e8.rom' <<<"$seen"; then
      echo "run-rompatch.cmd, called from caller.cmd, printed:"$'\n'"$seen" >&2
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
  carries_texts "$at" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE web
  # Its README's steps check and unpack the zip; the page runs from there.
  need unzip unzip
  readme_steps_run "$at/README.md" "$scratch/home" "$archive"
  at=$scratch/home/Downloads/$top
  [ -f "$at/index.html" ] || fail "the steps of README.md leave no $at/index.html"
  # Every suite in every engine, from disk and over http: the engines side
  # by side, each one's runs in turn.
  pids=()
  for engine in chromium firefox webkit; do
    (for page_test in "$@"; do
      for origin in disk http; do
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
  ;;
node)
  npm=$1
  package=$dist/rompatch-$version-node.tgz
  holds_exactly "$package" package/ rompatch.js rompatch.1 package.json README.md LICENSE CHANGELOG.md \
    THIRD-PARTY-NOTICES.txt
  unpack "$package"
  carries_texts "$scratch/unpacked/package" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE node
  # Installed as its README says, by a user into a prefix of their own, with
  # the npm of this machine; the command that npm links runs the whole suite,
  # and its manual is where man finds it.
  PATH=$(dirname -- "$npm"):$PATH npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false \
    readme_steps_work "$scratch/unpacked/package/README.md" "$scratch/home" "$package"
  manual=$(HOME=$scratch/home PATH=$scratch/home/.local/bin:$PATH man -w rompatch) || fail "man rompatch finds no manual"
  linked=$scratch/home/.local/share/man/man1/rompatch.1
  [ -e "$linked" ] && [ "$(readlink -f -- "$manual")" = "$(readlink -f -- "$linked")" ] ||
    fail "man rompatch finds $manual, not the manual that npm linked to $linked"
  ROMPATCH_TOOL=$scratch/home/.local/bin/rompatch "$e2e"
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
