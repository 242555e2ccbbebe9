// The Worker's text as the site's page.js holds it: one string constant,
// kWorkerText, which the page starts its Worker from. A suite reads it, or
// puts a Worker of its own in its place.
'use strict';

const assert = require('node:assert/strict');
const vm = require('node:vm');

const kDeclared = 'kWorkerText=';

// Where the string stands in `script`, quotes included, and the text it holds.
function workerInPage(script) {
  const at = script.indexOf(kDeclared);
  assert.ok(at >= 0 && script.indexOf(kDeclared, at + 1) < 0, `page.js declares ${kDeclared} once`);
  const start = at + kDeclared.length;
  const quote = script[start];
  assert.ok(`'"`.includes(quote), `page.js's ${kDeclared} is a quoted string`);
  let end = start + 1;
  while (end < script.length && script[end] !== quote) end += script[end] === '\\' ? 2 : 1;
  assert.ok(end < script.length, `page.js's ${kDeclared} string ends`);
  ++end;
  // A string literal alone: its value, with nothing of the page run.
  const text = vm.runInNewContext(script.slice(start, end));
  assert.equal(typeof text, 'string');
  return {start, end, text};
}

// `script` with `text` as its Worker's.
function withWorker(script, text) {
  const {start, end} = workerInPage(script);
  return script.slice(0, start) + JSON.stringify(text) + script.slice(end);
}

module.exports = {withWorker, workerInPage};
