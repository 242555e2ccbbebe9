// The settings that the page's tests read, and the native tool that their
// results are compared with, run on the same two files in a scratch folder.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

function setting(name, script) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; see the top of ${script}`);
  return value;
}

// The tool on `files` (name to bytes; null leaves the file out): its line
// without the newline, its status, and n80.rom afterwards (null if absent).
function runNative(tool, scratch, files) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const [name, bytes] of Object.entries(files)) {
    if (bytes !== null) fs.writeFileSync(path.join(dir, name), bytes);
  }
  const run = childProcess.spawnSync(tool, [], {cwd: dir});
  assert.equal(run.error, undefined, `${tool} did not run`);
  const out = run.stdout.toString('latin1');
  assert.ok(out.endsWith('\n'), `one whole line: ${JSON.stringify(out)}`);
  const n80 = path.join(dir, 'n80.rom');
  return {line: out.slice(0, -1), status: run.status, n80: fs.existsSync(n80) ? fs.readFileSync(n80) : null};
}

// The end offset that a completion line names: 6000h plus the length. The
// pattern is web/worker.js's, written here again on purpose: the tests read
// the tool's line on their own, so that a fault in the page's reading of it
// shows.
function endOffset(line) {
  const completed = /^Patched on N80\.ROM\(6000H-([0-9A-F]{4,})\) completed\.$/.exec(line);
  assert.ok(completed, `a completion line: ${JSON.stringify(line)}`);
  return parseInt(completed[1], 16);
}

module.exports = {endOffset, runNative, setting};
