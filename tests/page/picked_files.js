// Files for the page's chooser, each in a folder of its own under a suite's
// scratch folder, so that two picks never share a folder and a file may bear
// any name, e8.rom or n80.rom too.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

function pickedFiles(scratch) {
  let files = 0;
  return (bytes, name = `file-${++files}.bin`) => {
    const folder = path.join(scratch, `picked-${++files}`);
    fs.mkdirSync(folder);
    const file = path.join(folder, name);
    fs.writeFileSync(file, bytes);
    return file;
  };
}

module.exports = {pickedFiles};
