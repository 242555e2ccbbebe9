// Every faulty variant of tests/page/variants/ applies to the page as it stands:
// each snippet occurs exactly once, and each edit changes its file. A variant
// whose code has gone is found here in a second, not half an hour into the
// variants' run; a snippet that no longer occurs once is named.
//   node tests/page/variants_apply_test.js
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {test} = require('node:test');

const {editedFiles, parseVariant} = require('./variant_file');

const kRoot = path.resolve(__dirname, '..', '..');
const kVariants = path.join(__dirname, 'variants');
const variants = fs.readdirSync(kVariants).filter((name) => name.endsWith('.variant')).sort();

test('the variants are there, and nothing else is', () => {
  assert.ok(variants.length > 40, `${variants.length} variants`);
  assert.deepEqual(fs.readdirSync(kVariants).filter((name) => !name.endsWith('.variant')), []);
});

for (const name of variants) {
  test(`${name} applies to the page as it stands`, () => {
    const variant = parseVariant(fs.readFileSync(path.join(kVariants, name), 'utf8'), name);
    assert.notEqual(variant.about, '', 'its first lines say what it breaks');
    for (const {file} of variant.edits) assert.match(file, /^(web|cmake\/web)\/[^/]+$/, 'a file of web/ or cmake/web/');
    const edited = editedFiles(kRoot, variant, name);
    for (const [file, text] of Object.entries(edited)) {
      assert.notEqual(text, fs.readFileSync(path.join(kRoot, file), 'utf8'), `${file} is changed`);
    }
  });
}

test('a snippet that occurs twice, or not at all, stops a variant with a line that names it', () => {
  const twice = parseVariant('Twice.\n\n@@@ web/texts.js\n\n@@@ becomes\nx\n@@@ end\n', 'twice.variant');
  assert.throws(() => editedFiles(kRoot, twice, 'twice.variant'),
                {message: /^twice\.variant: the snippet of edit 1 \(web\/texts\.js, ""\) occurs \d+ times there, not once$/});
  const gone = parseVariant('Gone.\n\n@@@ web/texts.js\nno such line\n@@@ becomes\nx\n@@@ end\n', 'gone.variant');
  assert.throws(() => editedFiles(kRoot, gone, 'gone.variant'),
                {message: /^gone\.variant: the snippet of edit 1 \(web\/texts\.js, "no such line"\) occurs 0 times there, not once$/});
  assert.throws(() => parseVariant('No end.\n\n@@@ web/texts.js\na\n@@@ becomes\nb\n', 'open.variant'),
                /open\.variant: an edit has no line "@@@ end"/);
});
