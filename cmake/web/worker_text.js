// Writes the text of the page's Worker into a script of the site, as one
// string constant: the .wasm in base64, then the scripts in the order given.
//   node worker_text.js OUT.js PROGRAM.wasm SCRIPT.js...
'use strict';

const fs = require('node:fs');

const [out, wasm, ...scripts] = process.argv.slice(2);
const text = [`const kWasmBase64 = '${fs.readFileSync(wasm).toString('base64')}';\n`,
              ...scripts.map((script) => fs.readFileSync(script, 'utf8'))].join('\n');
fs.writeFileSync(out, '// The text of the page\'s Worker, made by the build: the rompatch program and\n' +
                      `// ${scripts.map((script) => script.replace(/^.*\//, '')).join(', ')}.\n` +
                      `const kWorkerText = ${JSON.stringify(text)};\n`);
