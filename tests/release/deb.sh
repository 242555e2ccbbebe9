#!/usr/bin/env bash
# A Debian package of one target: lintian, its fields, its files, a hardened
# stripped binary for its CPU, and the end-to-end tests on each CPU model of
# its row NAME of cmake/targets/linux_targets.txt; NATIVE is yes where its
# CPU is this machine's.
#   deb.sh DIST VERSION E2E NAME NATIVE OLDEST_GLIBC
. "$(dirname -- "$0")/lib.sh"

name=$1 native=$2 oldest_glibc=$3
target_row "$name"
arch=$debian
set -- "${runner[@]}"
deb=$dist/rompatch_${version}_$arch.deb
[ -f "$deb" ] || fail "no $deb"
need lintian lintian
need dpkg-parsechangelog dpkg-dev
# Every tag lintian knows, experimental ones too, and none suppressed. As
# root it also warns on standard error that it runs as root, and says
# nothing else there.
if ! tags=$(lintian --pedantic --display-info --display-experimental "$deb" 2>"$scratch/lintian.err") ||
  [ -n "$tags" ] || grep -v -x 'running with root privileges is not recommended!' "$scratch/lintian.err"; then
  fail "lintian: $tags $(cat "$scratch/lintian.err")"
fi
[ "$(dpkg-deb --field "$deb" Architecture)" = "$arch" ] || fail "not for $arch"
# It installs on the oldest systems that the README names.
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends =~ ^libc6\ \(\>=\ ([0-9.]+)\)$ ]] || fail "Depends: $depends"
dpkg --compare-versions "${BASH_REMATCH[1]}" le "$oldest_glibc" ||
  fail "Depends: $depends, newer than the glibc $oldest_glibc of the oldest systems it is for"
# Its description says what it is for.
description=$(dpkg-deb --field "$deb" Description | tr -s ' \n' '  ')
grep -q -F "For $systems." <<<"$description" || fail "its description does not say it is for $systems: $description"
# Installed-Size as dpkg reckons it: each file in KiB, rounded up, and one
# for each folder that it installs (the root is none).
installed=$(dpkg-deb --field "$deb" Installed-Size)
reckoned=$(dpkg-deb --contents "$deb" |
  awk '$6 != "./" { kib += ($1 ~ /^-/) ? int(($3 + 1023) / 1024) : 1 } END { print kib }')
[ "$installed" = "$reckoned" ] || fail "Installed-Size: $installed, where its files take $reckoned KiB"
expected=$(printf '%s\n' ./usr/bin/rompatch ./usr/share/doc/rompatch/changelog.gz ./usr/share/doc/rompatch/copyright \
  ./usr/share/man/man1/rompatch.1.gz)
held=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$expected" = "$held" ] || fail "$deb holds:"$'\n'"$held"
dpkg-deb --extract "$deb" "$scratch/root"
tool=$scratch/root/usr/bin/rompatch
is_stripped_elf "$tool" "$machine"
# Hardened: position-independent, read-only relocations bound at start.
readelf --file-header "$tool" | grep -q 'Type: *DYN' || fail "not position-independent"
readelf --program-headers "$tool" | grep -q GNU_RELRO || fail "no RELRO"
readelf --dynamic "$tool" | grep -q 'BIND_NOW' || fail "not bound at start"
grep -q 'Permission is hereby granted' "$scratch/root/usr/share/doc/rompatch/copyright" || fail "no licence"
changelog=$scratch/root/usr/share/doc/rompatch/changelog.gz
gzip -dc "$changelog" >"$scratch/changelog"
[ "$(dpkg-parsechangelog --file "$scratch/changelog" --show-field Version)" = "$version" ] ||
  fail "changelog.gz does not open with $version"
man_page_is_clean "$scratch/root/usr/share/man/man1/rompatch.1.gz"
opens_large_files "$tool" "$@"
echo "$kind: run on the CPU models of the boards it is for ($cpus): $systems"
runs_on_its_cpus "$tool" "$native" "$cpus" "$@"
