#!/bin/sh
# Each README of a package that gives a command says what README.md says
# of the help words: each exits 0, and any other argument is ignored and
# the patch is made. The usage text, the one text a user may read alone,
# says so too and gives the step that copies n80.rom only once. Lines are
# joined first, as a reader reads them.
#   arguments_said_check.sh TOOL TEXT...
tool=$1
shift
fail=0
# says NAME TEXT PHRASE: whether TEXT holds PHRASE, and a line where not.
says() {
  case $2 in
    *"$3"*) ;;
    *) echo "$1 does not say \"$3\"" && fail=1 ;;
  esac
}
for text in "$@"; do
  words=$(tr -s ' \n' '  ' <"$text")
  says "$text" "$words" "exits 0"
  says "$text" "$words" "is ignored, and the patch is made"
done
usage=$("$tool" --help) || { echo "$tool --help failed"; exit 1; }
usage=$(printf '%s\n' "$usage" | tr -s ' \n' '  ')
says "the usage text" "$usage" "exit 0"
says "the usage text" "$usage" "is ignored, and the patch is made"
says "the usage text" "$usage" "[ -e n80.rom.orig ] || cp n80.rom n80.rom.orig"
exit "$fail"
