// axe-core's rules, run in the page as it stands: injected by the test from
// node_modules, never served by the site.
'use strict';

const fs = require('node:fs');

const kAxe = new Function(fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));

async function axeViolations(page) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(kAxe);
  return page.evaluate(async () => {
    const found = await window.axe.run(document, {resultTypes: ['violations']});
    return found.violations.map((rule) => `${rule.id}: ${rule.nodes.map((node) => `${node.target.join(' ')} ` +
        `(${node.failureSummary.replace(/\s+/g, ' ')})`).join('; ')}`);
  });
}

module.exports = {axeViolations};
