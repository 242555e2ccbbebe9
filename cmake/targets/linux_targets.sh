#!/bin/sh
# The one reader of linux_targets.txt, beside it: CMake, the release checks,
# the page's tests and .ci/setup (before CMake is installed) all ask it.
#   linux_targets.sh [-v VERSION] COLUMN         the column's cells, a line for each row, in order
#   linux_targets.sh [-v VERSION] COLUMN NAME    the cell of the row NAME
#   linux_targets.sh --columns                   the columns' names, as the header gives them
# COLUMN is a name of the table's header ("name" gives the rows' names). A
# cell is printed as written, spaces inside it kept, without the spaces
# around it; with -v, @PROJECT_VERSION@ in it is VERSION. It fails, saying
# why, on a row whose cells the header does not name, on a semicolon (CMake
# reads cells as lists), on a column or a row that the table lacks.
set -eu
table=$(dirname -- "$0")/linux_targets.txt
version=
if [ "${1-}" = -v ]; then
  [ "$#" -ge 2 ] || { echo "$0: -v needs a version" >&2; exit 2; }
  version=$2
  shift 2
fi
case $# in
  1 | 2) ;;
  *)
    echo "usage: $0 [-v VERSION] COLUMN [NAME] | --columns" >&2
    exit 2
    ;;
esac
exec awk -F '|' -v want="$1" -v row_name="${2-}" -v have_name="$#" -v version="$version" -v table="$table" '
  function trim(cell) {
    gsub(/^[ \t]+|[ \t]+$/, "", cell)
    return cell
  }
  function stop(why) {
    print table ": " why > "/dev/stderr"
    failed = 1
    exit 1
  }
  # The header: the comment line that opens with "# name |".
  !columns && /^#[ \t]*name[ \t]*\|/ {
    sub(/^#/, "")
    for (i = 1; i <= NF; ++i) {
      column[i] = trim($i)
      index_of[column[i]] = i
    }
    columns = NF
    if (want == "--columns") {
      for (i = 1; i <= columns; ++i) print column[i]
      exit 0
    }
    if (!(want in index_of)) {
      names = column[1]
      for (i = 2; i <= columns; ++i) names = names ", " column[i]
      stop("no column " want ": its columns are " names)
    }
    next
  }
  /^#/ || /^[ \t]*$/ { next }
  {
    if (!columns) stop("a row before the header \"# name | ...\": " $0)
    if (NF != columns) stop("a row of " NF " cells, where the header names " columns ": " $0)
    if (index($0, ";")) stop("a semicolon in the row " $0)
    name = trim($1)
    if (name in seen) stop("two rows named " name)
    seen[name] = 1
    rows = rows (rows == "" ? "" : ", ") name
    if (have_name == 2 && name != row_name) next
    cell = trim($(index_of[want]))
    if (version != "") gsub(/@PROJECT_VERSION@/, version, cell)
    print cell
    found = 1
  }
  END {
    if (failed) exit 1
    if (!columns) stop("no header \"# name | ...\"")
    if (want == "--columns") exit 0
    if (rows == "") stop("no row")
    if (have_name == 2 && !found) stop("no row " row_name ": its rows are " rows)
  }
' "$table"
