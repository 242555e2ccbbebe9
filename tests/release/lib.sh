# What the release checks share: each check is a script named after the kind
# of package it checks, run as
#   KIND.sh DIST VERSION E2E ARG...
# DIST is the folder of the release's files, VERSION its version, E2E the
# end-to-end test program that each package's tool runs. A check sources
# this file first; it takes those three arguments off and leaves the rest.
# shellcheck shell=bash
set -euo pipefail

kind=$(basename -- "$0" .sh)
dist=$1 version=$2 e2e=$3
shift 3
here=$(cd "$(dirname -- "$0")" && pwd)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rompatch-release.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT

fail() {
  echo "$kind: $*" >&2
  exit 1
}
need() {
  command -v "$1" >/dev/null || fail "$1 is needed (Debian: $2)"
}

# The cell of `column` in the row `name` of the Linux targets table, as the
# table's one reader gives it.
#   target_cell COLUMN NAME
target_cell() {
  sh "$here/../../cmake/targets/linux_targets.sh" -v "$version" "$1" "$2"
}

# The facts of the Linux target `name`, from its row of the targets table
# (spaces inside a cell kept): machine, cpus, systems and debian as their
# cells, and runner, an array of the runner's words.
# shellcheck disable=SC2034 # its facts are for the checks that source this file to read
target_row() {
  local words
  machine=$(target_cell machine "$1")
  cpus=$(target_cell cpus "$1")
  systems=$(target_cell systems "$1")
  debian=$(target_cell debian "$1")
  words=$(target_cell runner "$1")
  read -r -a runner <<<"$words"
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
  sh "$here/../native/man_page_check.sh" man "$1" || fail "the man page $1 warns"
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

# A pair of images in `folder`, as sample_images.sh makes them.
sample_images() {
  sh "$here/sample_images.sh" "$1"
}

# A newer e8.rom in `folder`, in place of the sample's: other bytes and
# another length, 4 KiB of AAh that names its first 800h bytes.
newer_e8() {
  head -c 4096 /dev/zero | tr '\0' '\252' >"$1/e8.rom"
  printf '\000\010' | dd of="$1/e8.rom" bs=1 seek=5 conv=notrunc status=none
}

# The sample's n80.rom, patched with the sample's e8.rom and then, when
# `newer` is given, with newer_e8's, as the tool leaves it.
#   patched_sample [newer]
patched_sample() {
  local sample=$scratch/sample
  sample_images "$sample"
  head -c $((0x6000)) "$sample/n80.rom"
  if [ $# -gt 0 ]; then
    newer_e8 "$sample"
    head -c $((0x800)) "$sample/e8.rom"
    head -c $((0x7FFC - 0x6800)) /dev/zero | tr '\0' '\125'
  else
    head -c $((0x1FFC)) "$sample/e8.rom"
  fi
  printf '\303\007\140\125'
}

# In `folder`, where the sample's images were patched once and then again
# with newer_e8's, n80.rom holds the second patch and n80.rom.orig the
# image as it was before the first, whatever the copy step ran twice.
patched_twice_with_copy() {
  local folder=$1 what=$2
  cmp -s "$folder/n80.rom" <(patched_sample newer) || fail "after $what, n80.rom does not hold the second patch"
  [ -f "$folder/n80.rom.orig" ] || fail "after $what, there is no n80.rom.orig: $(ls "$folder")"
  cmp -s "$folder/n80.rom.orig" <(head -c 32768 /dev/zero) ||
    fail "after $what, n80.rom.orig is not n80.rom as it was before the first patch"
}

# The PATH of a fresh login shell, before a profile of the user adds to it;
# and what the steps of a README see beyond it: a check that needs more (the
# Node that a README takes as given) sets these first.
kLoginPath=/usr/local/bin:/usr/bin:/bin
steps_path=$kLoginPath
steps_env=()

# The shell blocks (```sh) of the README `readme` run in order, in one shell,
# as pasted into the terminal of a new user: in a bare environment with the
# home folder `home`, whose Downloads holds `download` and the release's
# SHA256SUMS, and $steps_path as the PATH. The shell is `program` with
# `options`, with SHELL set to `shell` as a login sets it (bash, none, by
# default). They read nothing: a step that asks a question meets the end of
# /dev/null, which unzip, cp -i and the like take as a refusal, and fail.
# What they print is in $scratch/steps.log.
#   readme_steps_run README HOME DOWNLOAD [PROGRAM SHELL OPTIONS]
readme_steps_run() {
  local readme=$1 home=$2 download=$3 program=${4:-bash} shell=${5:-} options=${6:--euo pipefail -x}
  local environment=(HOME="$home" PATH="$steps_path" "${steps_env[@]}")
  [ -z "$shell" ] || environment+=(SHELL="$shell")
  mkdir -p "$home/Downloads"
  cp "$download" "$dist/SHA256SUMS" "$home/Downloads/"
  awk '/^```sh$/ { in_block = 1; next } /^```$/ { in_block = 0 } in_block' "$readme" >"$scratch/steps.sh"
  [ -s "$scratch/steps.sh" ] || fail "$readme has no steps"
  read -r -a options <<<"$options"
  if ! (cd / && env -i "${environment[@]}" "$program" "${options[@]}" "$scratch/steps.sh") </dev/null >"$scratch/steps.log" 2>&1; then
    cat "$scratch/steps.log" >&2
    fail "the steps of $readme stop in $program"
  fi
}

# The shells that a README's steps are pasted into, and the profile that
# each one's next login reads: bash with no SHELL set (only HOME and the
# PATH), bash where the user has a ~/.bash_profile (made empty before the
# steps), sh (Debian's dash), and zsh, the shell of macOS.
#   name|program|its Debian package|SHELL|options|profile|made before
kStepShells=(
  'bash|bash|bash||-euo pipefail -x|.profile|'
  'bash_profile|bash|bash|/bin/bash|-euo pipefail -x|.bash_profile|yes'
  'sh|sh|dash|/bin/sh|-eux|.profile|'
  'zsh|zsh|zsh|/usr/bin/zsh|-euo pipefail -x|.zprofile|'
)

# The steps of a README that installs the tool work, in each shell of
# kStepShells, with a home folder of its own in `homes` named after it: with
# two images in ~/roms, n80.rom is patched after them and its copy made; a
# login shell that starts afterwards finds the tool on its PATH; and the same
# steps, run again for a newer e8.rom, patch again and keep the copy of the
# image as it was, and the profile names ~/.local/bin once.
readme_steps_work() {
  local readme=$1 homes=$2 download=$3 row name program package shell options profile made home found
  for row in "${kStepShells[@]}"; do
    IFS='|' read -r name program package shell options profile made <<<"$row"
    need "$program" "$package"
    home=$homes/$name
    sample_images "$home/roms"
    [ -z "$made" ] || : >"$home/$profile"
    readme_steps_run "$readme" "$home" "$download" "$program" "$shell" "$options"
    grep -q -x 'Patched on N80.ROM(6000H-8000) completed.' "$scratch/steps.log" ||
      fail "the steps of $readme do not patch in $name: $(cat "$scratch/steps.log")"
    cmp -s "$home/roms/n80.rom" <(patched_sample) || fail "n80.rom is not patched in $name"
    local environment=(HOME="$home" PATH="$kLoginPath")
    [ -z "$shell" ] || environment+=(SHELL="$shell")
    found=$(cd / && env -i "${environment[@]}" "$program" -l -c 'command -v rompatch') || found=''
    [ "$found" = "$home/.local/bin/rompatch" ] ||
      fail "after the steps of $readme in $name, a new login shell finds ${found:-no rompatch} on its PATH"

    newer_e8 "$home/roms"
    readme_steps_run "$readme" "$home" "$download" "$program" "$shell" "$options"
    grep -q -x 'Patched on N80.ROM(6000H-6800) completed.' "$scratch/steps.log" ||
      fail "the steps of $readme, run again in $name, do not patch: $(cat "$scratch/steps.log")"
    patched_twice_with_copy "$home/roms" "the steps of $readme run twice in $name"
    [ "$(grep -s -c -F '.local/bin' "$home/$profile")" = 1 ] ||
      fail "after the steps of $readme run twice in $name, ~/$profile says:"$'\n'"$(cat "$home/$profile" 2>&1)"
    echo "$kind: the steps of $(basename -- "$readme") work in $name in the order written, twice, and after a new login"
  done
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
