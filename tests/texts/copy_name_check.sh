#!/bin/sh
# Every text that tells a user to keep a copy of n80.rom names it
# n80.rom.orig, and no text names a copy otherwise: a user who reads two of
# them keeps one copy, under one name. n80.rom.orig.rom is the name that
# File Explorer makes of it where it hides extensions, which the Windows
# README warns of.
#   copy_name_check.sh TEXT...
fail=0
for text in "$@"; do
  if ! grep -q -F 'n80.rom.orig' "$text"; then
    echo "$text names no copy n80.rom.orig"
    fail=1
  fi
  others=$(grep -o -E 'n80[-_.A-Za-z0-9]*[A-Za-z0-9]' "$text" |
    grep -E 'rom|bak|orig|old|copy|backup' | grep -v -x -E 'n80\.rom|n80\.rom\.orig|n80\.rom\.orig\.rom' | sort -u)
  if [ -n "$others" ]; then
    echo "$text names a copy otherwise: $(printf '%s\n' "$others" | paste -s -d ' ' -)"
    fail=1
  fi
done
exit "$fail"
