#!/usr/bin/env bash
# A Linux archive of one target: its files, a static stripped binary for its
# CPU, its texts, its README's steps, and the end-to-end tests on each CPU
# model of its row of cmake/targets/linux_targets.txt; NATIVE is yes where
# its CPU is this machine's.
#   linux.sh DIST VERSION E2E NAME NATIVE
. "$(dirname -- "$0")/lib.sh"

name=$1 native=$2
target_row "$name"
set -- "${runner[@]}"
top=rompatch-$version-linux-$name
archive=$dist/$top.tar.gz
holds_exactly "$archive" "$top/" bin/rompatch share/man/man1/rompatch.1 README.md LICENSE CHANGELOG.md \
  THIRD-PARTY-NOTICES.txt
unpack "$archive"
tool=$scratch/unpacked/$top/bin/rompatch
is_stripped_elf "$tool" "$machine"
file --brief "$tool" | grep -q 'statically linked' || fail "not static: $(file --brief "$tool")"
grep -q "\"rompatch $version\"" "$scratch/unpacked/$top/share/man/man1/rompatch.1" || fail "man page without $version"
man_page_is_clean "$scratch/unpacked/$top/share/man/man1/rompatch.1"
carries_texts "$scratch/unpacked/$top" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE "linux-$name"
if [ "$native" = yes ]; then
  readme_steps_work "$scratch/unpacked/$top/README.md" "$scratch/homes" "$archive"
else
  # The README is the one template of every archive, whose steps run in
  # the archive of this machine's CPU.
  grep -q -F "tar -xzf $top.tar.gz" "$scratch/unpacked/$top/README.md" || fail "README.md does not unpack $top"
  echo "$kind: the README's steps are run in the archive of this machine's CPU; $name runs only under qemu here"
fi
opens_large_files "$tool" "$@"
runs_on_its_cpus "$tool" "$native" "$cpus" "$@"
