// ESLint over every JavaScript file of the repository: `npx eslint` (the
// lint step of .ci/run). Its recommended rules, a few of this code's own, and
// for each folder the globals of where its files run: the page's modules in
// a browser's window and in the page's Worker, every other script in Node.
'use strict';

const js = require('@eslint/js');

// What a window and a Worker both have, the globals that a module which runs
// in either may use.
const kWindowOrWorker = [
  'AbortController', 'Blob', 'DOMException', 'Event', 'EventTarget', 'File', 'FileReader', 'FormData',
  'MessageChannel', 'Request', 'Response', 'TextDecoder', 'TextEncoder', 'URL', 'URLSearchParams', 'WebAssembly',
  'atob', 'btoa', 'caches', 'clearInterval', 'clearTimeout', 'console', 'crypto', 'fetch', 'performance',
  'queueMicrotask', 'self', 'setInterval', 'setTimeout', 'structuredClone',
];
// What only a window has.
const kWindow = [
  'CSSStyleSheet', 'DataTransfer', 'DragEvent', 'Element', 'HTMLElement', 'KeyboardEvent', 'MouseEvent', 'MutationObserver', 'Node',
  'PageTransitionEvent', 'Worker', 'cancelAnimationFrame', 'document', 'getComputedStyle', 'history', 'location',
  'matchMedia', 'navigator', 'requestAnimationFrame', 'window',
];
// What only a Worker has.
const kWorker = ['importScripts', 'onmessage', 'postMessage'];
// What a service worker has beside, and what the build writes ahead of
// web/service_worker.js: the release, the sum of the site's files and their names.
const kServiceWorker = ['clients', 'kRelease', 'kSiteFiles', 'kSum'];
// What Node has, and a CommonJS module of it beside require, module and exports.
const kNode = [
  'AbortController', 'AbortSignal', 'Blob', 'Buffer', 'DOMException', 'Event', 'EventTarget', 'File',
  'MessageChannel', 'TextDecoder', 'TextEncoder', 'URL', 'URLSearchParams', 'WebAssembly', '__dirname', '__filename',
  'atob', 'btoa', 'clearImmediate', 'clearInterval', 'clearTimeout', 'console', 'crypto', 'fetch', 'global',
  'performance', 'process', 'queueMicrotask', 'setImmediate', 'setInterval', 'setTimeout', 'structuredClone',
];

const readonly = (...lists) => Object.fromEntries(lists.flat().map((name) => [name, 'readonly']));

module.exports = [
  {
    // Made by the builds, or installed by npm ci. web/image_layout.js.in, a
    // template of CMake's that the web build fills in, is no JavaScript until
    // it is filled (`export const kImageSize = @kImageSize@;`), and matches
    // none of ESLint's names of JavaScript files, so it is not linted either.
    ignores: ['**/build/', 'build-*/', 'dist/'],
  },
  js.configs.recommended,
  {
    rules: {
      // A parameter before one that is used stays, unused: Array.from's
      // callback (_, i), a Promise's executor (resolve, reject).
      'no-unused-vars': ['error', {args: 'after-used', caughtErrors: 'all'}],
      eqeqeq: 'error',
      'no-var': 'error',
      'prefer-const': 'error',
      curly: ['error', 'multi-line'],
      'object-shorthand': 'error',
      'no-shadow': 'error',
      'no-throw-literal': 'error',
      strict: ['error', 'safe'],
      // An error that this code throws where it caught another says what
      // the caught one said in its own message, which is what the suites'
      // logs show; a cause would have Node print the caught error a second
      // time, with its stack, under each such failure.
      'preserve-caught-error': 'off',
    },
  },
  {
    // The page's modules, which esbuild bundles: page.js runs in the window,
    // with the modules that it imports; worker.js runs in the Worker, with
    // the modules that it imports, and the page imports some of those too.
    files: ['web/**/*.js'],
    languageOptions: {sourceType: 'module', globals: readonly(kWindowOrWorker)},
  },
  {
    // Those that only the page imports, so in the window.
    files: ['page.js', 'download.js', 'drawing.js', 'elements.js', 'figures.js', 'largest_image.js', 'offline.js',
            'page_shown.js', 'placing.js', 'reading.js', 'result.js', 'slots.js', 'status.js', 'worker_client.js']
      .map((name) => `web/${name}`),
    languageOptions: {globals: readonly(kWindow)},
  },
  {
    // The service worker, a script of its own that esbuild does not bundle:
    // the build (cmake/web/service_worker.js) puts 'use strict' and its
    // constants ahead of it. It is read as a module, strict code as it runs,
    // and has neither imports nor exports.
    files: ['web/service_worker.js'],
    languageOptions: {globals: readonly(kServiceWorker)},
  },
  {
    files: ['web/worker.js'],
    languageOptions: {globals: readonly(kWorker)},
  },
  {
    // Node's scripts: the builds', the suites' and the benchmarks'.
    files: ['eslint.config.js', 'browsers/**/*.js', 'tests/**/*.js', 'bench/**/*.js', 'cmake/**/*.js'],
    languageOptions: {sourceType: 'commonjs', globals: readonly(kNode)},
  },
  {
    // These drive the page: the functions that they hand to the page's
    // evaluate (puppeteer's, or WebDriver's script) run there, in its window.
    files: ['browsers/**/*.js', 'tests/page/**/*.js', 'bench/**/*.js'],
    languageOptions: {globals: readonly(kWindow)},
  },
];
