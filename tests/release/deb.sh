#!/usr/bin/env bash
# A Debian package of one target: lintian, its fields and their order, its
# Installed-Size, its members and their times, its files, a hardened
# stripped binary for its CPU, the armhf package's refusal of ARMv6, and the
# end-to-end tests on each CPU model of its row NAME of
# cmake/targets/linux_targets.txt; NATIVE is yes where its CPU is this
# machine's.
#   deb.sh DIST VERSION E2E NAME NATIVE OLDEST_GLIBC
. "$(dirname -- "$0")/lib.sh"

# The control file as dpkg writes it: its fields in the order of dpkg's
# own library, and the Installed-Size that dpkg-gencontrol counts for the
# tree `root` that the package installs (the extracted data, nothing else).
control_is_dpkgs() {
  local deb=$1 arch=$2 root=$3 changelog=$4 counted
  dpkg-deb --field "$deb" >"$scratch/control"
  perl -MDpkg::Control -e '$c = Dpkg::Control->new(type => CTRL_PKG_DEB); $c->load($ARGV[0]); print $c' \
    "$scratch/control" >"$scratch/control.dpkg"
  cmp -s "$scratch/control" "$scratch/control.dpkg" ||
    fail "its fields are not in dpkg's order:"$'\n'"$(diff "$scratch/control.dpkg" "$scratch/control")"
  printf 'Source: rompatch\nMaintainer: m <m@example.org>\n\nPackage: rompatch\nArchitecture: any\nDescription: d\n' \
    >"$scratch/source.control"
  counted=$(DEB_HOST_ARCH=$arch dpkg-gencontrol -c"$scratch/source.control" -l"$changelog" -P"$root" \
    -f"$scratch/files" -O | sed -n 's/^Installed-Size: //p')
  [ -n "$counted" ] || fail "dpkg-gencontrol counted nothing for $root"
  [ "$(dpkg-deb --field "$deb" Installed-Size)" = "$counted" ] ||
    fail "Installed-Size: $(dpkg-deb --field "$deb" Installed-Size), where dpkg-gencontrol counts $counted"
}

# The members as dpkg-deb writes them with SOURCE_DATE_EPOCH: ar members
# dated at the release's time (the source archive's), owned by root, and
# the files of data.tar and control.tar, from its ./ on, at that time too.
members_are_dpkg_debs() {
  local deb=$1 epoch offset=8 header name size stamp listing
  epoch=$(tar -xzOf "$dist/rompatch-$version-source.tar.gz" "rompatch-$version/SOURCE_DATE_EPOCH")
  [ "$(head -c 8 "$deb")" = '!<arch>' ] || fail "$deb is no ar archive"
  while [ "$offset" -lt "$(stat -c %s "$deb")" ]; do
    header=$(dd if="$deb" bs=1 skip="$offset" count=60 status=none)
    read -r name <<<"${header:0:16}"
    read -r stamp <<<"${header:16:12}"
    read -r size <<<"${header:48:10}"
    [ "$stamp" = "$epoch" ] || fail "its member $name is dated $stamp, not at the release's time $epoch"
    [ "${header:28:12}" = "0     0     " ] || fail "its member $name is not owned by root: ${header:28:12}"
    offset=$((offset + 60 + size + size % 2))
  done
  stamp=$(TZ=UTC0 date -d "@$epoch" '+%F %T')
  for part in fsys ctrl; do
    dpkg-deb --"$part"-tarfile "$deb" | TZ=UTC0 tar -tv --full-time --numeric-owner >"$scratch/$part.list"
    [ "$(head -n 1 "$scratch/$part.list" | awk '{ print $6 }')" = ./ ] ||
      fail "its $part tar does not open with ./: $(head -n 1 "$scratch/$part.list")"
    listing=$(awk -v stamp="$stamp" '$2 != "0/0" || $4 " " $5 != stamp' "$scratch/$part.list")
    [ -z "$listing" ] || fail "in its $part tar, not root's or not at $stamp:"$'\n'"$listing"
  done
}

# The armhf package stops on ARMv6 and older, before it installs anything,
# with a line that names the linux-arm archive, and installs on ARMv7 and
# later, and under a 64-bit kernel (a Raspberry Pi 4 says aarch64): its
# preinst run with a `uname` that says each machine, then dpkg itself
# installing the package into a scratch root, whose uname says armv6l,
# armv7l and aarch64.
refuses_armv6() {
  local deb=$1 machine taken out held status archive=rompatch-$version-linux-arm.tar.gz
  mkdir -p "$scratch/control.d" "$scratch/fake"
  dpkg-deb --control "$deb" "$scratch/control.d"
  [ -x "$scratch/control.d/preinst" ] || fail "$deb has no preinst"
  for machine in armv6l:refused armv5tel:refused armv4tl:refused armv7l:taken armv8l:taken aarch64:taken; do
    taken=${machine#*:} machine=${machine%%:*}
    printf '#!/bin/sh\necho %s\n' "$machine" >"$scratch/fake/uname"
    chmod +x "$scratch/fake/uname"
    if out=$(PATH=$scratch/fake:$PATH sh "$scratch/control.d/preinst" install 2>&1); then
      [ "$taken" = taken ] || fail "its preinst takes $machine"
    else
      [ "$taken" = refused ] || fail "its preinst refuses $machine: $out"
      if [ "$(wc -l <<<"$out")" != 1 ] || ! grep -q -F "$archive" <<<"$out"; then
        fail "its preinst refuses $machine without a line that names $archive: $out"
      fi
    fi
  done
  echo "$kind: its preinst refuses armv6l, armv5tel and armv4tl and takes armv7l, armv8l and aarch64"
  # dpkg runs the preinst chrooted into its root, which only root can do.
  if [ "$(id -u)" != 0 ]; then
    echo "$kind: not root: dpkg's install of $deb into a scratch root (it chroots) is not run"
    return
  fi
  for machine in armv6l:refused armv7l:taken aarch64:taken; do
    taken=${machine#*:} machine=${machine%%:*}
    scratch_root "$scratch/dpkg-$machine" "$machine"
    held=$(cd "$scratch/dpkg-$machine" && find . -path ./var/lib/dpkg -prune -o -print | sort)
    if out=$(dpkg --root="$scratch/dpkg-$machine" --log="$scratch/dpkg-$machine.log" --force-architecture \
      --force-depends --install "$deb" 2>&1); then
      [ "$taken" = taken ] || fail "dpkg installs $deb where uname says $machine: $out"
      [ -x "$scratch/dpkg-$machine/usr/bin/rompatch" ] || fail "dpkg installs no rompatch where uname says $machine"
    else
      [ "$taken" = refused ] || fail "dpkg does not install $deb where uname says $machine: $out"
      grep -q -F "$archive" <<<"$out" || fail "dpkg's output does not name $archive: $out"
      [ "$held" = "$(cd "$scratch/dpkg-$machine" && find . -path ./var/lib/dpkg -prune -o -print | sort)" ] ||
        fail "a refused $deb leaves files in dpkg's root"
    fi
    status=$(dpkg --root="$scratch/dpkg-$machine" --status rompatch | sed -n 's/^Status: //p')
    case $taken:$status in
    "taken:install ok installed" | "refused:install ok not-installed") ;;
    *) fail "where uname says $machine, dpkg leaves it $status" ;;
    esac
  done
  echo "$kind: dpkg installs nothing where uname says armv6l, and installs it where uname says armv7l or aarch64"
}

# A root for dpkg to install into: its own database, and the shell that
# dpkg runs the preinst with, beside a uname that says `machine`.
scratch_root() {
  local root=$1 machine=$2 library
  mkdir -p "$root/bin" "$root/usr/bin" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  cp /bin/dash "$root/bin/sh"
  for library in $(ldd /bin/dash | grep -o '/[^ ]*'); do
    mkdir -p "$root/$(dirname -- "$library")"
    cp "$library" "$root/$library"
  done
  printf '#!/bin/sh\necho %s\n' "$machine" >"$root/bin/uname"
  chmod +x "$root/bin/uname"
}

name=$1 native=$2 oldest_glibc=$3
target_row "$name"
arch=$debian
# The words of the .deb's description, not those of the archive's README.
systems=$(target_cell deb_systems "$name")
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
# Raspberry Pi OS has no system for a PC.
if [ "$arch" = amd64 ] && grep -q -F 'Raspberry Pi' <<<"$description"; then
  fail "its description names Raspberry Pi OS, which has no amd64 system: $description"
fi
expected=$(printf '%s\n' ./usr/bin/rompatch ./usr/share/doc/rompatch/changelog.gz ./usr/share/doc/rompatch/copyright \
  ./usr/share/man/man1/rompatch.1.gz)
held=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
[ "$expected" = "$held" ] || fail "$deb holds:"$'\n'"$held"
dpkg-deb --extract "$deb" "$scratch/root"
changelog=$scratch/root/usr/share/doc/rompatch/changelog.gz
gzip -dc "$changelog" >"$scratch/changelog"
control_is_dpkgs "$deb" "$arch" "$scratch/root" "$scratch/changelog"
members_are_dpkg_debs "$deb"
if [ "$arch" = armhf ]; then
  refuses_armv6 "$deb"
else
  if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q -v -x -e ./ -e ./control -e ./md5sums; then
    fail "maintainer scripts in $deb: $(dpkg-deb --ctrl-tarfile "$deb" | tar -t)"
  fi
fi
tool=$scratch/root/usr/bin/rompatch
is_stripped_elf "$tool" "$machine"
# Hardened: position-independent, read-only relocations bound at start.
readelf --file-header "$tool" | grep -q 'Type: *DYN' || fail "not position-independent"
readelf --program-headers "$tool" | grep -q GNU_RELRO || fail "no RELRO"
readelf --dynamic "$tool" | grep -q 'BIND_NOW' || fail "not bound at start"
grep -q 'Permission is hereby granted' "$scratch/root/usr/share/doc/rompatch/copyright" || fail "no licence"
[ "$(dpkg-parsechangelog --file "$scratch/changelog" --show-field Version)" = "$version" ] ||
  fail "changelog.gz does not open with $version"
# Each entry later than the one before it, those of one day too.
dpkg-parsechangelog --file "$scratch/changelog" --all --format rfc822 |
  awk '/^Timestamp:/ { if (seen && $2 >= last) exit 1; seen = 1; last = $2 }' ||
  fail "changelog.gz has an entry no later than the one before it: $(grep '^ -- ' "$scratch/changelog")"
man_page_is_clean "$scratch/root/usr/share/man/man1/rompatch.1.gz"
opens_large_files "$tool" "$@"
echo "$kind: run on the CPU models of the boards it is for ($cpus): $systems"
runs_on_its_cpus "$tool" "$native" "$cpus" "$@"
