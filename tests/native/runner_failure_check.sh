#!/bin/sh
# A runner that fails in glibc's loader as it exits, after the tool ran, as
# wine's loader process once did (its words on standard error, status 127),
# fails an end-to-end case in the runner's name and words, and not as the
# tool's status 127.
#   runner_failure_check.sh E2E TOOL   the check
#   runner_failure_check.sh run TOOL   the runner it plays
set -u
if [ "$1" = run ]; then
  shift
  "$@"
  echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion \`ns != LM_ID_BASE || i == nloaded' failed!" >&2
  exit 127
fi
e2e=$1 tool=$2
case=Cases/PatchSuccessTest.PatchesTargetInPlace/Length0123
status=0
said=$(ROMPATCH_TOOL=$tool ROMPATCH_RUNNER="sh $0 run" "$e2e" --gtest_filter="$case" 2>&1) || status=$?
if [ "$status" = 0 ] || ! printf '%s\n' "$said" | grep -q -F "[  FAILED  ] $case"; then
  printf 'the case passes, or does not run, under a runner that fails at exit (status %s):\n%s\n' "$status" "$said" >&2
  exit 1
fi
if ! printf '%s\n' "$said" | grep -q -F "sh itself failed as it exited, after rompatch ran, with status 127 and its loader's words \"Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion"; then
  printf 'the case fails without naming the runner and its words:\n%s\n' "$said" >&2
  exit 1
fi
echo "a runner that fails at exit fails the case in its own words:"
printf '%s\n' "$said" | grep -F 'itself failed'
