#!/bin/sh
# Each text's way of writing the help words -? and /?, typed after "rompatch"
# into bash, dash and zsh, reaches the tool as that word. They are typed in a
# folder that holds the images and a file named -x, which a bare -? matches,
# and a stub rompatch on the PATH records what it is given. The texts are
# the tool's usage text, the man page as man formats it, and the texts given;
# each word of them that holds -? or /? is an example. The Windows README's
# words are typed in cmd by the release's check of the Windows zip.
#   help_words_check.sh TOOL MAN PAGE BASH DASH ZSH TEXT...
set -eu
tool=$1 man=$2 page=$3 shells="$4 $5 $6"
shift 6
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir "$scratch/texts" "$scratch/stub" "$scratch/folder"
"$tool" --help >"$scratch/texts/usage text"
MANWIDTH=80 "$man" -l "$page" >"$scratch/texts/man page" 2>/dev/null
for text in "$@"; do
  cp "$text" "$scratch/texts/$(basename -- "$text")"
done
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >%s\n' "$scratch/given" >"$scratch/stub/rompatch"
chmod +x "$scratch/stub/rompatch"
cd "$scratch/folder"
printf 'e8' >e8.rom
printf 'n80' >n80.rom
: >-x

fail=0 typed=0
for text in "$scratch/texts"/*; do
  name=$(basename -- "$text")
  # A word: what lies between blanks, commas, bars, brackets, parentheses
  # and backquotes, without a full stop, colon or semicolon at its end.
  tr '\140' ' ' <"$text" | grep -o -E '[^][[:space:],|()]*[-/][?][^][[:space:],|()]*' | sed 's/[.:;]$//' |
    sort -u >"$scratch/words"
  [ -s "$scratch/words" ] || { echo "$name writes neither -? nor /?" && continue; }
  while IFS= read -r word; do
    case $word in
    */[?]*) want='/?' ;;
    *) want='-?' ;;
    esac
    for shell in $shells; do
      typed=$((typed + 1))
      rm -f "$scratch/given"
      printf 'rompatch %s\n' "$word" |
        env -i HOME="$scratch/folder" PATH="$scratch/stub:/usr/bin:/bin" "$shell" >"$scratch/out" 2>&1 || true
      given=$(cat "$scratch/given" 2>/dev/null) || given='(nothing: it did not run)'
      if [ "$given" = "$want" ]; then
        echo "$name: rompatch $word, in $shell, gives the tool $want"
      else
        echo "$name: rompatch $word, in $shell, gives the tool $given, not $want $(cat "$scratch/out")"
        fail=1
      fi
    done
  done <"$scratch/words"
done
[ "$typed" -gt 0 ] || { echo "no text writes -? or /?" && exit 1; }
exit "$fail"
