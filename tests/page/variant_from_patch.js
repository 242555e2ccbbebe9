// Turns faulty variants kept as line diffs (git diff of web/ or cmake/web/)
// into .variant files (variant_file.js): each hunk's removed lines, with as
// much of its context as makes them occur once in the file, become the
// snippet, and its added lines with the same context its replacement. Each .variant is
// checked to make exactly the files that git apply makes of its diff, and
// written beside it; the diff is left for you to remove.
//   node tests/page/variant_from_patch.js tests/page/variants/NAME.patch...
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const {editedFiles, parseVariant} = require('./variant_file');

const kRoot = path.resolve(__dirname, '..', '..');
// The folders that a variant may change: the page, and the build of its site.
const kFolders = ['web', 'cmake/web'];

const occurrences = (text, snippet) => {
  let count = 0;
  for (let at = text.indexOf(snippet); at >= 0; at = text.indexOf(snippet, at + 1)) ++count;
  return count;
};

// The edits of a diff's hunks, each made unique against the file as the
// edits before it leave it.
function editsOf(diff, name) {
  const lines = diff.split('\n');
  const first = lines.findIndex((line) => line.startsWith('diff --git'));
  if (first < 0) throw new Error(`${name}: no diff`);
  const edits = [];
  const current = {};
  let file = null;
  for (let i = first; i < lines.length;) {
    if (lines[i].startsWith('diff --git')) {
      file = lines[i].split(' b/')[1];
      if (!(file in current)) current[file] = fs.readFileSync(path.join(kRoot, file), 'utf8');
      ++i;
      continue;
    }
    if (!lines[i].startsWith('@@')) {
      ++i;
      continue;
    }
    ++i;
    const body = [];
    while (i < lines.length && !lines[i].startsWith('@@') && !lines[i].startsWith('diff --git')) body.push(lines[i++]);
    while (body.length > 0 && body[body.length - 1] === '') body.pop();
    if (body.some((line) => line.startsWith('\\'))) throw new Error(`${name}: a file without a last line end`);
    const changed = body.flatMap((line, at) => (line[0] === '-' || line[0] === '+' ? [at] : []));
    let [low, high] = [changed[0], changed[changed.length - 1]];
    const texts = (from, to) => {
      const part = body.slice(from, to + 1);
      return [part.filter((line) => line[0] !== '+').map((line) => `${line.slice(1)}\n`).join(''),
              part.filter((line) => line[0] !== '-').map((line) => `${line.slice(1)}\n`).join('')];
    };
    let [snippet, replacement] = texts(low, high);
    while (snippet === '' || occurrences(current[file], snippet) !== 1) {
      const before = low > 0 && body[low - 1][0] === ' ';
      const after = high < body.length - 1 && body[high + 1][0] === ' ';
      if (!before && !after) throw new Error(`${name}: no snippet of ${file} occurs once, with all the hunk's context`);
      if (before) --low;
      if (after && (snippet === '' || occurrences(current[file], texts(low, high)[0]) !== 1)) ++high;
      [snippet, replacement] = texts(low, high);
    }
    const at = current[file].indexOf(snippet);
    current[file] = current[file].slice(0, at) + replacement + current[file].slice(at + snippet.length);
    edits.push({file, snippet, replacement});
  }
  return {about: lines.slice(0, first).join('\n').trim(), edits};
}

for (const patch of process.argv.slice(2).map((file) => path.resolve(file))) {
  const name = path.basename(patch);
  const {about, edits} = editsOf(fs.readFileSync(patch, 'utf8'), name);
  const text = `${about}\n` + edits.map(({file, snippet, replacement}) =>
    `\n@@@ ${file}\n${snippet}@@@ becomes\n${replacement}@@@ end\n`).join('');
  const variantFile = patch.replace(/\.patch$/, '') + '.variant';
  const made = editedFiles(kRoot, parseVariant(text, path.basename(variantFile)), path.basename(variantFile));
  const applied = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-variant-'));
  try {
    for (const folder of kFolders) fs.cpSync(path.join(kRoot, folder), path.join(applied, folder), {recursive: true});
    childProcess.execFileSync('git', ['apply', '--unsafe-paths', '-p1', patch], {cwd: applied});
    const files = kFolders.flatMap((folder) => fs.readdirSync(path.join(applied, folder)).map((each) => `${folder}/${each}`));
    for (const file of files) {
      const wanted = fs.readFileSync(path.join(applied, file), 'utf8');
      const got = file in made ? made[file] : fs.readFileSync(path.join(kRoot, file), 'utf8');
      if (got !== wanted) throw new Error(`${name}: the variant makes ${file} otherwise than git apply does`);
    }
  } finally {
    fs.rmSync(applied, {recursive: true, force: true});
  }
  fs.writeFileSync(variantFile, text);
  console.log(`${path.basename(variantFile)}: ${edits.length} edits, the same files as ${name}`);
}
