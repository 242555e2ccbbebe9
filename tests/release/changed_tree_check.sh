#!/usr/bin/env bash
# A release's source archive is its commit, so a release made from a tree
# that differs from its commit stops there, with a line that names what
# differs. Played in a repository of the sources alone, made here.
#   changed_tree_check.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rompatch-tree.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
tree=$scratch/tree

mkdir "$tree"
if [ -f "$source_dir/MANIFEST" ]; then
  (cd "$source_dir" && tr '\n' '\0' <MANIFEST | xargs -0 cp --parents -t "$tree")
else
  (cd "$source_dir" && git ls-files -z | xargs -0 cp --parents -t "$tree")
fi
export GIT_AUTHOR_NAME=check GIT_AUTHOR_EMAIL=check@example.org GIT_COMMITTER_NAME=check \
  GIT_COMMITTER_EMAIL=check@example.org GIT_CONFIG_NOSYSTEM=1 HOME=$scratch
git -C "$tree" init --quiet
git -C "$tree" add --all
git -C "$tree" commit --quiet --message 'the sources'

# Makes the source archive of the tree; prints what it said.
archive() {
  cmake -DSOURCE_DIR="$tree" -DWORK_DIR="$scratch/work" -DTOP=rompatch -DOUT="$scratch/source.tar.gz" \
    -P "$tree/cmake/release/source_archive.cmake" 2>&1
}

said=$(archive) || { echo "the commit itself does not pack: $said" >&2; exit 1; }
echo "the tree as committed packs"

for change in "a changed file|echo '// changed' >>src/main.cpp|src/main.cpp" \
              "a new file|echo new >src/new.cpp|src/new.cpp" \
              "a deleted file|rm LICENSE|LICENSE"; do
  IFS='|' read -r what how named <<<"$change"
  (cd "$tree" && eval "$how")
  if said=$(archive); then
    echo "a tree with $what packs as if it were its commit" >&2
    exit 1
  fi
  if ! grep -q 'The tree is not its commit' <<<"$said" || ! grep -q -F "$named" <<<"$said"; then
    echo "a tree with $what stops without saying why:"$'\n'"$said" >&2
    exit 1
  fi
  echo "a tree with $what stops: $(grep -F "$named" <<<"$said")"
  git -C "$tree" reset --quiet --hard
  git -C "$tree" clean --quiet --force
done
