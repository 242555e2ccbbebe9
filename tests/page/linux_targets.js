// The Linux packages of a release, as cmake/targets/linux_targets.txt lists its
// targets: the archives and Debian packages that the page names.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const kTable = path.join(__dirname, '..', '..', 'cmake', 'targets', 'linux_targets.txt');

function linuxPackages(version) {
  const names = [];
  for (const row of fs.readFileSync(kTable, 'utf8').split('\n')) {
    if (row.trim() === '' || row.startsWith('#')) continue;
    const [name, packs, debian] = row.split('|').map((cell) => cell.trim());
    const kinds = packs.split(/\s+/);
    if (kinds.includes('tar')) names.push(`rompatch-${version}-linux-${name}.tar.gz`);
    if (kinds.includes('deb')) names.push(`rompatch_${version}_${debian}.deb`);
  }
  if (names.length === 0) throw new Error(`${kTable} lists no target`);
  return names;
}

module.exports = {linuxPackages};
