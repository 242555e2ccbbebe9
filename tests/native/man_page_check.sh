#!/bin/sh
# A man page formats with no warning: the page of a build, and the page in
# each package (the release checks run this too).
#   man_page_check.sh MAN PAGE
set -eu
if ! warnings=$("$1" --warnings -l "$2" 2>&1 >/dev/null) || [ -n "$warnings" ]; then
  printf 'man page %s: %s\n' "$2" "$warnings" >&2
  exit 1
fi
