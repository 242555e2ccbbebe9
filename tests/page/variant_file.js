// A faulty variant of the page: what it breaks, in words, then one or more
// edits, each of a file of the tree, a snippet that must occur in that file
// exactly once, and what takes its place:
//
//   A size of 0 is written "0 byte".
//
//   @@@ web/texts.js
//   ... the lines as they are ...
//   @@@ becomes
//   ... the lines with the fault ...
//   @@@ end
//
// The edits apply in order, each to the file as the edits before it left it.
// So a variant goes on applying whatever else changes in its file, for as
// long as the code it faults is there, and stops with a line that says which
// snippet is gone (or no longer one of a kind) when it is not.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const kMark = '@@@ ';

// {about, edits: [{file, snippet, replacement}]} of a variant's text.
function parseVariant(text, name = 'the variant') {
  const lines = text.split('\n');
  const about = [];
  const edits = [];
  let at = 0;
  for (; at < lines.length && !lines[at].startsWith(kMark); ++at) about.push(lines[at]);
  // The lines up to the next line that is `mark`, joined with their ends.
  const block = (mark) => {
    const start = at;
    while (at < lines.length && lines[at] !== mark) ++at;
    if (at === lines.length) throw new Error(`${name}: an edit has no line "${mark}"`);
    const taken = lines.slice(start, at);
    ++at;
    return taken.map((line) => `${line}\n`).join('');
  };
  while (at < lines.length) {
    const line = lines[at++];
    if (line === '') continue;
    if (!line.startsWith(kMark)) throw new Error(`${name}: "${line}" stands between edits`);
    const file = line.slice(kMark.length);
    const snippet = block('@@@ becomes');
    const replacement = block('@@@ end');
    if (snippet === '') throw new Error(`${name}: the edit of ${file} has an empty snippet`);
    edits.push({file, snippet, replacement});
  }
  if (edits.length === 0) throw new Error(`${name}: no edit`);
  return {about: about.join('\n').trim(), edits};
}

// How many times `snippet` occurs in `text`, overlapping or not.
function occurrences(text, snippet) {
  let count = 0;
  for (let at = text.indexOf(snippet); at >= 0; at = text.indexOf(snippet, at + 1)) ++count;
  return count;
}

// The files of `tree` as the variant's edits leave them: {file: text}, not
// yet written. Throws, naming the edit, where a snippet does not occur
// exactly once.
function editedFiles(tree, variant, name = 'the variant') {
  const files = {};
  variant.edits.forEach(({file, snippet, replacement}, index) => {
    if (!(file in files)) files[file] = fs.readFileSync(path.join(tree, file), 'utf8');
    const count = occurrences(files[file], snippet);
    if (count !== 1) {
      const first = snippet.split('\n').find((line) => line.trim() !== '') || '';
      throw new Error(`${name}: the snippet of edit ${index + 1} (${file}, "${first.trim()}") occurs ${count} times ` +
                      'there, not once');
    }
    const at = files[file].indexOf(snippet);
    files[file] = files[file].slice(0, at) + replacement + files[file].slice(at + snippet.length);
  });
  return files;
}

// Reads the variant file and makes its edits in `tree`, in files of the
// folders `within` only (web/ and cmake/web/, the page and the build of its
// site, which the variants' runner puts back as they were between variants).
function applyVariant(tree, variantFile, within = ['web/', 'cmake/web/']) {
  const name = path.basename(variantFile);
  const variant = parseVariant(fs.readFileSync(variantFile, 'utf8'), name);
  const outside = variant.edits.find(({file}) => !within.some((folder) => file.startsWith(folder)) ||
                                                 file.includes('..'));
  if (outside) throw new Error(`${name}: ${outside.file} is not a file of ${within.join(' or ')}`);
  for (const [file, text] of Object.entries(editedFiles(tree, variant, name))) {
    fs.writeFileSync(path.join(tree, file), text);
  }
  return variant;
}

module.exports = {applyVariant, editedFiles, parseVariant};
