#!/bin/sh
# No line of the texts given is over 100 characters (bytes: the texts are
# ASCII), or over MAX where -m MAX is given, a CR before the line end not
# counted. Each line over is named.
#   line_length_check.sh [-m MAX] FILE...
max=100
if [ "${1-}" = -m ]; then
  max=$2
  shift 2
fi
[ "$#" -gt 0 ] || { echo "line_length_check.sh: no texts given" >&2; exit 2; }
for file in "$@"; do
  [ -f "$file" ] || { echo "$file: no such text" >&2; exit 1; }
done
awk -v max="$max" '{ sub(/\r$/, "") }
     length($0) > max { printf "%s:%d: %d characters\n", FILENAME, FNR, length($0); over = 1 }
     END { if (over) exit 1; printf "no line over %d characters in %d texts\n", max, ARGC - 1 }' "$@"
