#!/usr/bin/env bash
# The Windows zip: its files in CR LF, a stripped .exe with its version and
# manifest, the end-to-end tests under wine, its README's copy step run by
# wine's cmd, and its launcher as a double-click and a caller script start it.
#   windows.sh DIST VERSION E2E WINE
. "$(dirname -- "$0")/lib.sh"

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
if ! grep -A1 '^  Invalid length in e8.rom' "$at/README.txt" | grep -q 'above 2000h' ||
  ! grep -A1 '^  Invalid length in e8.rom' "$at/README.txt" | grep -q 'negative'; then
  fail "README.txt does not name both kinds of invalid length"
fi
need x86_64-w64-mingw32-objdump binutils-mingw-w64-x86-64
# Stripped, with its version and manifest as Explorer's Properties read them.
x86_64-w64-mingw32-objdump --syms "$at/rompatch.exe" | grep -q -x 'no symbols' || fail "rompatch.exe keeps its symbols"
strings --encoding=l "$at/rompatch.exe" | grep -A1 -x 'FileVersion' | grep -q -x "$version" ||
  fail "rompatch.exe has no FileVersion $version"
strings "$at/rompatch.exe" | grep -q 'requestedExecutionLevel level="asInvoker"' || fail "rompatch.exe has no manifest"

# Without its preloader beside it, wine fails to start a few runs in ten
# thousand (tests/windows/windows_tests.cmake says why).
[ -x "$(dirname -- "$wine")/wine64-preloader" ] ||
  fail "wine64-preloader is needed beside $wine (Debian: wine64-preloader)"
export WINEPREFIX=$scratch/wine-prefix
set -a
. "$here/../windows/wine.env"
set +a
wine_ready=$here/../windows/wine_ready.sh
# Where wine's own loader process failed as it exited (glibc's ld.so aborts
# the exit with status 127, after the program ran), a line that says so in
# its words: that status is wine's, not the program's.
#   wine_failure STATUS OUTPUT
wine_failure() {
  local words
  [ "$1" = 127 ] && words=$(grep -m 1 -F 'Inconsistency detected by ld.so' <<<"$2") &&
    echo "wine itself failed as it exited, not the program: \"$words\""
}
# Whatever way the check ends, the prefix's server and its processes go
# first: a winedevice.exe left behind would hold the check's output open.
trap 'bash "$wine_ready" "$wine" stop >/dev/null 2>&1 || true; rm -rf -- "$scratch"' EXIT
bash "$wine_ready" "$wine"
status=0
ROMPATCH_TOOL=$at/rompatch.exe ROMPATCH_RUNNER=$wine "$e2e" || status=$?
if [ "$status" = 0 ]; then
  # The copy step of README.txt as typed in a Command Prompt, then the
  # program, in a folder with the sample's images; and again for a newer
  # e8.rom. README.txt is plain text for Notepad, with no fenced blocks: the
  # step is each line of its section "Keep a copy of n80.rom" indented by
  # two spaces that starts as a cmd copy step does. Its PowerShell line
  # cannot run here (wine has no PowerShell), so only its text is checked.
  tr -d '\r' <"$at/README.txt" >"$scratch/README.txt"
  steps=$(awk '/Keep a copy of n80\.rom$/ { in_section = 1; next }
    in_section && /^[0-9]+\. / { in_section = 0 } in_section && /^  (if not exist|copy) /' "$scratch/README.txt")
  grep -q -x -F '  if (-not (Test-Path n80.rom.orig)) { Copy-Item n80.rom n80.rom.orig }' "$scratch/README.txt" ||
    { echo "README.txt has no PowerShell copy step that keeps an n80.rom.orig already there" >&2; status=1; }
  if [ -z "$steps" ]; then
    echo "README.txt has no copy step for a Command Prompt under \"Keep a copy of n80.rom\"" >&2
    status=1
  else
    sample_images "$scratch/copy-step"
    cp "$at/rompatch.exe" "$scratch/copy-step/"
    { echo '@echo off' && echo "$steps" && echo 'rompatch.exe'; } | sed 's/$/\r/' >"$scratch/copy-step/steps.cmd"
    for line in 'Patched on N80.ROM(6000H-8000) completed.' 'Patched on N80.ROM(6000H-6800) completed.'; do
      seen=$(cd "$scratch/copy-step" && "$wine" cmd /c steps.cmd 2>&1 | tr -d '\r') || true
      if ! grep -q -x -F "$line" <<<"$seen"; then
        echo "README.txt's copy step and rompatch.exe, run by cmd, printed:"$'\n'"$seen"$'\n'"instead of $line" >&2
        status=1
      fi
      newer_e8 "$scratch/copy-step"
    done
    if (patched_twice_with_copy "$scratch/copy-step" "README.txt's copy step and rompatch.exe run twice by cmd"); then
      echo "windows: README.txt's copy step keeps n80.rom.orig, run twice by cmd before rompatch.exe"
    else
      echo "they ran:"$'\n'"$(cat "$scratch/copy-step/steps.cmd")" >&2
      status=1
    fi
  fi

  # Each of README.txt's words that holds -? or /?, typed after rompatch in
  # a Command Prompt, in a folder with the sample's images and a file named
  # -x, reaches rompatch.exe as a help word: it prints the usage text and
  # leaves n80.rom as it was. That it is -? or /? itself cannot be told here,
  # where both print the same text.
  sample_images "$scratch/help-words"
  cp "$at/rompatch.exe" "$scratch/help-words/"
  : >"$scratch/help-words/-x"
  tr '\140' ' ' <"$scratch/README.txt" | grep -o -E '[^][[:space:],|()]*[-/][?][^][[:space:],|()]*' |
    sed 's/[.:;]$//' | sort -u >"$scratch/help-words.txt"
  [ -s "$scratch/help-words.txt" ] || { echo "README.txt writes neither -? nor /?" >&2; status=1; }
  while IFS= read -r word; do
    printf '@echo off\r\nrompatch %s\r\n' "$word" >"$scratch/help-words/words.cmd"
    seen=$(cd "$scratch/help-words" && "$wine" cmd /c words.cmd 2>&1 </dev/null | tr -d '\r') || true
    if [ "$(head -n 1 <<<"$seen" | cut -c 1-15)" = 'usage: rompatch' ] &&
      cmp -s "$scratch/help-words/n80.rom" <(head -c 32768 /dev/zero); then
      echo "windows: README.txt's rompatch $word, typed in cmd, asks rompatch.exe for its usage text"
    else
      echo "README.txt's rompatch $word, typed in cmd, printed:"$'\n'"$seen" >&2
      status=1
    fi
  done <"$scratch/help-words.txt"

  # The launcher, as a double-click starts it: in another folder, and a
  # key pressed at its prompt. It runs the tool in its own folder.
  sample_images "$scratch/double-click"
  cp "$at/rompatch.exe" "$at/run-rompatch.cmd" "$scratch/double-click/"
  launched=0
  seen=$(cd "$scratch" && printf '\r\n' | "$wine" cmd /c 'double-click\run-rompatch.cmd' 2>&1) || launched=$?
  trailer=$(od -An -tx1 -j $((0x7FFC)) "$scratch/double-click/n80.rom" | tr -d ' ')
  if [ "$launched" != 0 ] || ! grep -q 'Patched on N80.ROM(6000H-8000) completed.' <<<"$seen" ||
    ! grep -q 'Press any key' <<<"$seen" || [ "$trailer" != c3076055 ]; then
    echo "run-rompatch.cmd: status $launched, trailer $trailer, printed:"$'\n'"$seen" >&2
    wine_failure "$launched" "$seen" >&2 || true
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
exit "$status"
