#!/bin/sh
# Each package README's first step checks the download: its first section
# heading (a "## " line, or a line underlined with dashes) starts with
# "Check the download", after a step's number if it has one.
#   check_comes_first.sh README...
fail=0
for readme in "$@"; do
  first=$(tr -d '\r' <"$readme" | awk '
    /^## / { print substr($0, 4); exit }
    /^-+$/ && previous != "" { print previous; exit }
    { previous = $0 }')
  case $first in
  "Check the download"* | [0-9]". Check the download"*) echo "$readme: first \"$first\"" ;;
  *) echo "$readme: its first section is \"$first\", not \"Check the download\"" && fail=1 ;;
  esac
done
exit "$fail"
