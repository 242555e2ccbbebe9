// Writes the text of the page's Worker into a module of the build, as one
// string constant that the page imports: a page opened from disk can start
// a Worker only from a Blob that it makes itself.
//   node worker_text.js OUT.js WORKER.js
'use strict';

const fs = require('node:fs');

const [out, worker] = process.argv.slice(2);
fs.writeFileSync(out, '// The text of the page\'s Worker, made by the build: the rompatch program and\n' +
                      '// the modules of web/ that worker.js imports.\n' +
                      `export const kWorkerText = ${JSON.stringify(fs.readFileSync(worker, 'utf8'))};\n`);
