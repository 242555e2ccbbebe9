// The browser engines and the origins that each opens the page from, as
// engines.json lists them. Run as a program, it prints each run that the
// page's suites make, an engine and an origin to a line, for the release's
// web check:
//   node browsers/engines.js    ->  chromium disk, chromium http, ... webkit http
'use strict';

const {engines: kEngines} = require('./engines.json');

// Each engine with each of its origins, in the list's order.
const runs = () => Object.entries(kEngines).flatMap(([engine, {origins}]) => origins.map((origin) => ({engine, origin})));

if (require.main === module) {
  for (const {engine, origin} of runs()) console.log(`${engine} ${origin}`);
}

module.exports = {kEngines, runs};
