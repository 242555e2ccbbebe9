#!/bin/sh
# The targets table's reader, and CMake through it, on a table of its own in a
# scratch folder: cells that hold spaces, the version put in, and the tables
# it must refuse, each with the line that says why.
#   reader_test.sh SOURCE_DIR CMAKE
set -eu
source_dir=$1 cmake=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rompatch-targets.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
cp "$source_dir/cmake/targets/linux_targets.sh" "$source_dir/cmake/targets/linux_targets.cmake" "$scratch/"
reader=$scratch/linux_targets.sh
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect WHAT EXPECTED ARG...: the reader, given ARG..., prints EXPECTED.
expect() {
  what=$1 expected=$2
  shift 2
  if ! seen=$(sh "$reader" "$@" 2>&1); then
    fail "$what: the reader stops: $seen"
  elif [ "$seen" != "$expected" ]; then
    fail "$what: printed [$seen], not [$expected]"
  fi
}
# refuses WHAT WORDS ARG...: the reader, given ARG..., fails with a line that holds WORDS.
refuses() {
  what=$1 words=$2
  shift 2
  if seen=$(sh "$reader" "$@" 2>&1); then
    fail "$what: the reader passes, printing [$seen]"
  elif ! printf '%s\n' "$seen" | grep -q -F -- "$words"; then
    fail "$what: the reader fails without saying \"$words\": $seen"
  fi
}

table() {
  cat >"$scratch/linux_targets.txt"
}
table <<'ROWS'
# A table of two made-up targets, one whose cells hold spaces.
#
# name  | packs   | debian | machine   | runner                       | systems
x86_64  | tar deb | amd64  | X86-64    | qemu-x86_64 -L /usr/x86_64   | any Linux on a 64-bit PC
s390x   |   deb   | s390x  | IBM S/390 |  qemu-s390x -L /usr/s390x    | IBM Z, rompatch-@PROJECT_VERSION@ and later
ROWS
expect 'the header' "$(printf '%s\n' name packs debian machine runner systems)" --columns
expect 'the names' "$(printf '%s\n' x86_64 s390x)" name
expect 'a cell with a space' 'IBM S/390' machine s390x
expect 'a column' "$(printf '%s\n' X86-64 'IBM S/390')" machine
expect 'a cell padded on both sides' 'deb' packs s390x
expect 'a list of words' 'qemu-s390x -L /usr/s390x' runner s390x
expect 'the version' 'IBM Z, rompatch-1.2.3 and later' -v 1.2.3 systems s390x
expect 'no version given' 'IBM Z, rompatch-@PROJECT_VERSION@ and later' systems s390x
refuses 'a column that the header lacks' 'no column cpus: its columns are name, packs, debian, machine, runner, systems' cpus
refuses 'a row that the table lacks' 'no row riscv64: its rows are x86_64, s390x' machine riscv64

# What CMake makes of the same table: each cell whole, the lists as words.
cat >"$scratch/read.cmake" <<'CMAKE'
set(PROJECT_VERSION 1.2.3)
include(${CMAKE_CURRENT_LIST_DIR}/linux_targets.cmake)
rompatch_linux_targets(t)
message("${t}|${t_s390x_machine}|${t_s390x_systems}|${t_s390x_packs}|${t_s390x_runner}|${t_x86_64_packs}")
CMAKE
expected='x86_64;s390x|IBM S/390|IBM Z, rompatch-1.2.3 and later|deb|qemu-s390x;-L;/usr/s390x|tar;deb'
seen=$("$cmake" -P "$scratch/read.cmake" 2>&1) || fail "CMake stops on the table: $seen"
[ "$seen" = "$expected" ] || fail "CMake reads [$seen], not [$expected]"

table <<'ROWS'
# name  | packs | machine
x86_64  | tar   | X86-64 | one too many
ROWS
refuses 'a row of more cells than the header' 'a row of 4 cells, where the header names 3' name
table <<'ROWS'
# name  | packs | machine
x86_64  | tar
ROWS
refuses 'a row of fewer cells than the header' 'a row of 2 cells, where the header names 3' machine x86_64
table <<'ROWS'
# name  | packs | machine
x86_64  | tar   | X86;64
ROWS
refuses 'a semicolon' 'a semicolon in the row' name
table <<'ROWS'
# name  | packs | machine
x86_64  | tar   | X86-64
x86_64  | deb   | X86-64
ROWS
refuses 'two rows of one name' 'two rows named x86_64' packs x86_64
table <<'ROWS'
x86_64  | tar   | X86-64
ROWS
refuses 'no header' 'a row before the header' name
table <<'ROWS'
# name  | packs | machine
ROWS
refuses 'no row' 'no row' name
if seen=$("$cmake" -P "$scratch/read.cmake" 2>&1); then
  fail "CMake reads a table without rows: $seen"
elif ! printf '%s\n' "$seen" | grep -q -F 'linux_targets.txt: no row'; then
  fail "CMake stops on a table without rows without the reader's line: $seen"
fi
[ "$failures" -eq 0 ] || exit 1
echo "the reader and CMake read the table, and refuse each faulty one"
