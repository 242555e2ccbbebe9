// The page's suites run on faulty variants of web/ and cmake/web/ (which
// builds the site), as ROMPATCH_TOOL serves the native suite: each variant
// of tests/page/variants/ holds one realistic fault of the page
// (tests/page/variant_file.js gives its form: snippets that must occur once
// each, and what replaces them). For each, a copy of the source tree gets
// the variant's edits, the page's modules are tested in Node
// (tests/page/modules_test.js, seconds), and where they pass, its site is
// built as the web preset builds it, and the page's suites run on it in the
// engine and origins given; a variant is caught when a suite fails.
// The tree as it is must pass first, or no figure means anything.
//   node tests/page/run_variants.js [--jobs 3] [--engine chromium] [--origins disk,http,http-name]
//                                   [--suites page,form,edge,offline,phone] [--tool build/rompatch] [--keep] [VARIANT...]
// Prints one line per variant, and exits 1 when one is missed or no longer
// applies (its snippet is gone, or occurs more than once: put the fault back
// into the code as it now is, and write the snippet and its replacement anew).
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {parseArgs} = require('node:util');

const {applyVariant} = require('./variant_file');

const kRoot = path.resolve(__dirname, '..', '..');
const kVariants = path.join(__dirname, 'variants');
// The folders that a variant may change: the page, and the build of its site.
const kPatched = ['web', path.join('cmake', 'web')];

const {values: options, positionals} = parseArgs({allowPositionals: true, options: {
  jobs: {type: 'string', default: '3'},
  engine: {type: 'string', default: 'chromium'},
  // Over http on 127.0.0.1 too: the page's service worker runs there alone.
  origins: {type: 'string', default: 'disk,http,http-name'},
  suites: {type: 'string', default: ''},
  tool: {type: 'string', default: path.join(kRoot, 'build', 'rompatch')},
  keep: {type: 'boolean', default: false},
}});
const tool = path.resolve(options.tool);
if (!fs.existsSync(tool)) throw new Error(`no native tool at ${tool}: build build/ first (see the README)`);
const variants = positionals.length > 0 ? positionals.map((file) => path.resolve(file)) :
    fs.readdirSync(kVariants).filter((name) => name.endsWith('.variant')).sort().map((name) => path.join(kVariants, name));
// The suites of the page that the build registers (all, or those named), in
// that engine and those origins.
const kSuites = new RegExp(`^rompatch\\.(${options.suites ? options.suites.split(',').join('|') : '[a-z_]+'})_in_` +
                           `${options.engine}_from_(${options.origins.split(',').join('|')})$`);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'rompatch-variants-'));

function run(command, args, cwd) {
  return new Promise((resolve) => {
    const child = childProcess.spawn(command, args, {cwd, stdio: ['ignore', 'pipe', 'pipe']});
    let output = '';
    child.stdout.on('data', (chunk) => {
      output += chunk;
    });
    child.stderr.on('data', (chunk) => {
      output += chunk;
    });
    child.on('close', (status) => resolve({status, output}));
  });
}

// The source tree as it stands (committed or not, build folders left out),
// with the project's node_modules, configured as the web preset configures it.
async function prepareTree(name) {
  const tree = path.join(scratch, name);
  const listed = childProcess.execFileSync('git', ['ls-files', '-z', '--cached', '--others', '--exclude-standard'],
                                           {cwd: kRoot, encoding: 'utf8'}).split('\0').filter(Boolean);
  for (const file of listed) {
    if (!fs.existsSync(path.join(kRoot, file))) continue;  // deleted and not yet committed
    fs.mkdirSync(path.dirname(path.join(tree, file)), {recursive: true});
    fs.copyFileSync(path.join(kRoot, file), path.join(tree, file));
  }
  fs.symlinkSync(path.join(kRoot, 'node_modules'), path.join(tree, 'node_modules'));
  for (const folder of kPatched) fs.cpSync(path.join(tree, folder), path.join(tree, `${folder}.pristine`), {recursive: true});
  const configured = await run('cmake', ['--preset', 'web', `-DROMPATCH_HOST_TOOL=${tool}`,
                                         '-DROMPATCH_HOST_E2E_TESTS='], tree);
  if (configured.status !== 0) throw new Error(`cmake --preset web failed in ${tree}:\n${configured.output}`);
  return tree;
}

// The tree's web/ and cmake/web/ as they were, then with `variant`'s edits
// in them (none: as they were), built and tested. Returns what became of it.
async function tryVariant(tree, variant) {
  for (const folder of kPatched) {
    fs.rmSync(path.join(tree, folder), {recursive: true});
    fs.cpSync(path.join(tree, `${folder}.pristine`), path.join(tree, folder), {recursive: true});
  }
  if (variant) {
    try {
      applyVariant(tree, variant);
    } catch (error) {
      return {verdict: 'does not apply', detail: error.message};
    }
  }
  // The layer of seconds first: the page's modules in Node, with no build.
  // Only a variant that it lets pass needs the site built and a browser.
  const modules = await run(process.execPath, [path.join('tests', 'page', 'modules_test.js')], tree);
  if (modules.status !== 0) {
    const first = (modules.output.match(/^\s*not ok \d+ - .*$/m) || [''])[0].trim();
    return {verdict: 'caught', detail: `the modules in Node${first ? `: ${first}` : ''}`, output: modules.output};
  }
  const built = await run('cmake', ['--build', '--preset', 'web'], tree);
  if (built.status !== 0) return {verdict: 'does not build', detail: built.output.trim().split('\n').slice(-5).join('\n')};
  const listed = await run('ctest', ['--test-dir', 'build-web', '-N'], tree);
  const suites = [...listed.output.matchAll(/Test +#\d+: (\S+)/g)].map((m) => m[1]).filter((name) => kSuites.test(name));
  if (suites.length === 0) return {verdict: 'no suites', detail: `no suite matches ${kSuites}`};
  const tested = await run('ctest', ['--test-dir', 'build-web', '-j', String(suites.length), '--output-on-failure',
                                     '-R', `^(${suites.map((name) => name.replace(/\./g, '\\.')).join('|')})$`], tree);
  const failed = [...tested.output.matchAll(/\d+ - (\S+) \(/g)].map((m) => m[1]);
  if (tested.status === 0) return {verdict: 'missed', detail: `${suites.length} suites passed`};
  // The first failing assertion, as the suite says it.
  const first = (tested.output.match(/^\s*(?:not ok|error:|AssertionError|Error:).*$/m) || [''])[0].trim();
  return {verdict: 'caught', detail: `${failed.join(', ') || 'ctest failed'}${first ? `: ${first}` : ''}`,
          output: tested.output};
}

async function main() {
  const jobs = Math.max(1, Math.min(Number(options.jobs), variants.length || 1));
  const trees = [];
  for (let job = 0; job < jobs; ++job) trees.push(prepareTree(`tree-${job}`));
  const ready = await Promise.all(trees);
  const baseline = await tryVariant(ready[0], null);
  if (baseline.verdict !== 'missed') {
    console.log(`the tree as it is: ${baseline.verdict}: ${baseline.detail}\n${baseline.output || ''}`);
    process.exitCode = 1;
    return;
  }
  console.log(`the tree as it is: passes (${baseline.detail})`);
  const counts = {};
  let next = 0;
  await Promise.all(ready.map(async (tree) => {
    while (next < variants.length) {
      const variant = variants[next++];
      const started = Date.now();
      const outcome = await tryVariant(tree, variant);
      counts[outcome.verdict] = (counts[outcome.verdict] || 0) + 1;
      const seconds = Math.round((Date.now() - started) / 1000);
      console.log(`${path.basename(variant, '.variant')}: ${outcome.verdict} (${seconds} s) ${outcome.detail}`);
    }
  }));
  console.log(`${variants.length} variants: ` + Object.entries(counts).map(([verdict, n]) => `${n} ${verdict}`).join(', '));
  if (variants.length !== (counts.caught || 0)) process.exitCode = 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
}).finally(() => {
  if (!options.keep) fs.rmSync(scratch, {recursive: true, force: true});
});
