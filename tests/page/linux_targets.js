// The Linux packages of a release, as cmake/targets/linux_targets.sh reads
// them from the targets table: the archives and Debian packages that the page
// names.
'use strict';
const childProcess = require('node:child_process');
const path = require('node:path');

const kReader = path.join(__dirname, '..', '..', 'cmake', 'targets', 'linux_targets.sh');

// A column of the table: its cells, one for each row, in the table's order.
const column = (name) => childProcess.execFileSync('sh', [kReader, name], {encoding: 'utf8'}).split('\n').slice(0, -1);

function linuxPackages(version) {
  const packs = column('packs');
  const debian = column('debian');
  const names = [];
  column('name').forEach((name, row) => {
    const kinds = packs[row].split(/\s+/);
    if (kinds.includes('tar')) names.push(`rompatch-${version}-linux-${name}.tar.gz`);
    if (kinds.includes('deb')) names.push(`rompatch_${version}_${debian[row]}.deb`);
  });
  return names;
}

module.exports = {linuxPackages};
