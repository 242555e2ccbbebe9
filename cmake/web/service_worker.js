// Writes the page's service worker: web/service_worker.js after the release,
// a SHA-256 over the site's files and their names, which name its cache.
// The sum is over each file in the order given: its name, a NUL, its size
// in decimal, a NUL, its bytes.
//   node service_worker.js OUT.js SOURCE.js VERSION SITE FILE...
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const [out, source, version, site, ...files] = process.argv.slice(2);
const sum = crypto.createHash('sha256');
for (const name of files) {
  const bytes = fs.readFileSync(path.join(site, name));
  sum.update(`${name}\0${bytes.length}\0`).update(bytes);
}
fs.writeFileSync(out, '// The page\'s service worker, made by the build from web/service_worker.js.\n' +
                      '\'use strict\';\n' +
                      `const kRelease = ${JSON.stringify(version)};\n` +
                      `const kSum = ${JSON.stringify(sum.digest('hex'))};\n` +
                      `const kSiteFiles = ${JSON.stringify(files)};\n` +
                      fs.readFileSync(source, 'utf8'));
