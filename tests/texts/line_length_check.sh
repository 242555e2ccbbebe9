#!/bin/sh
# No line of the texts given is over 100 characters (bytes: the texts are
# ASCII), a CR before the line end not counted. Each line over is named.
#   line_length_check.sh FILE...
[ "$#" -gt 0 ] || { echo "line_length_check.sh: no texts given" >&2; exit 2; }
for file in "$@"; do
  [ -f "$file" ] || { echo "$file: no such text" >&2; exit 1; }
done
awk '{ sub(/\r$/, "") }
     length($0) > 100 { printf "%s:%d: %d characters\n", FILENAME, FNR, length($0); over = 1 }
     END { if (over) exit 1; printf "no line over 100 characters in %d texts\n", ARGC - 1 }' "$@"
