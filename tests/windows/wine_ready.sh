#!/usr/bin/env bash
# Readies the wine prefix that WINEPREFIX names, once, before any run that
# has a time limit, and leaves a server running on it for a minute past its
# last client, its session booted. Otherwise each run starts a server that
# quits as the run ends, and the next run, started at that moment, can meet
# it shutting down ("wine client error: recvmsg: Connection reset by peer").
# And the first process in a server boots its session: it starts wineboot
# --init, whose services.exe, winedevice.exe, plugplay.exe, svchost.exe and
# rpcss.exe run until the server ends; were that a test's run, they would
# start beside the tests that follow and keep its standard error. The
# prefix is the tests' own, so stopping its server stops nothing of the
# user's.
#   WINEPREFIX=DIR wine_ready.sh WINE          ready it
#   WINEPREFIX=DIR wine_ready.sh WINE stop     stop its server, before the prefix goes
set -euo pipefail
wine=$1
: "${WINEPREFIX:?must name a wine prefix of the tests alone}"
set -a
. "$(dirname -- "$0")/wine.env"
set +a
server=
for name in wineserver64 wineserver; do
  if [ -x "$(dirname -- "$wine")/$name" ]; then server=$(dirname -- "$wine")/$name && break; fi
done
[ -n "$server" ] || server=$(command -v wineserver) || { echo "$0: no wineserver beside $wine" >&2; exit 1; }

if [ "${2:-}" = stop ]; then
  exec "$server" -k
fi
"$wine" wineboot --init
"$server" -k || true  # the one that wineboot left, if it is still there
"$server" -w
"$server" -p60 </dev/null >/dev/null 2>&1
# The session's boot, by a program that does nothing, with the streams of
# the session's services away from the tests' output, which they would
# hold open; a failure shows what the boot said.
boot_log=$WINEPREFIX/session-boot.log
"$wine" cmd /c exit 0 </dev/null >"$boot_log" 2>&1 || { cat "$boot_log" >&2; exit 1; }
