#!/usr/bin/env bash
# The npm package: its files, installed as its README says, its manual found
# by man, and the end-to-end tests against the command npm links.
#   node.sh DIST VERSION E2E NPM
. "$(dirname -- "$0")/lib.sh"

npm=$1
package=$dist/rompatch-$version-node.tgz
holds_exactly "$package" package/ rompatch.js rompatch.1 package.json README.md LICENSE CHANGELOG.md \
  THIRD-PARTY-NOTICES.txt
unpack "$package"
carries_texts "$scratch/unpacked/package" README.md THIRD-PARTY-NOTICES.txt CHANGELOG.md LICENSE node
# Installed as its README says, by a user into a prefix of their own, with
# the npm of this machine; the command that npm links runs the whole suite,
# and its manual is where man finds it. The README takes "Node 18 or newer on
# your PATH" as given: the steps find this machine's node and npm, and
# nothing else, in a folder of their own before the PATH of a fresh login.
# npm asks no registry for this install of a file; the settings keep it from
# asking one for audits, funding and its own updates.
node=$(dirname -- "$npm")/node
[ -x "$node" ] || node=$(command -v node) || fail "no node beside $npm nor on the PATH"
mkdir "$scratch/node-on-path"
ln -s -- "$node" "$scratch/node-on-path/node"
ln -s -- "$npm" "$scratch/node-on-path/npm"
steps_path=$scratch/node-on-path:$kLoginPath
steps_env=(npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false)
readme_steps_work "$scratch/unpacked/package/README.md" "$scratch/homes" "$package"
home=$scratch/homes/bash
manual=$(HOME=$home PATH=$home/.local/bin:$PATH man -w rompatch) || fail "man rompatch finds no manual"
linked=$home/.local/share/man/man1/rompatch.1
{ [ -e "$linked" ] && [ "$(readlink -f -- "$manual")" = "$(readlink -f -- "$linked")" ]; } ||
  fail "man rompatch finds $manual, not the manual that npm linked to $linked"
ROMPATCH_TOOL=$home/.local/bin/rompatch "$e2e"
