// What an engine's interface (browsers/<engine>.js) is made of: the things
// that a suite may ask an engine's driver to do, each with the method that
// does it where there is one. An engine names in `cannot` what its driver
// cannot do; its method for each of those throws DriverCannot with that
// lack's words here, which a suite also says where it meets it, and a
// suite asks can() before it needs one.
'use strict';

// What this engine's driver cannot do, said where a test meets it.
class DriverCannot extends Error {}

// Each thing that some driver cannot do: its method (null: none; the suite
// does it another way, or the drivers' other methods differ), and the words
// that a suite says where a driver lacks it ("its driver cannot ...").
const kAbilities = {
  mediaFeatures: {method: 'emulateMedia', words: 'set media features'},
  textSize: {method: 'setTextSize', words: 'set the text size'},
  touch: {method: 'emulateTouch', words: 'emulate touch or a coarse pointer'},
  touchTap: {method: null, words: 'tap with a touch pointer'},
  fileChooser: {method: 'chooseFiles', words: 'show the file chooser'},  // and cancelChooser
  dragFiles: {method: null, words: 'drag and drop files'},  // as a file manager does, not the page's own events
  dropFolder: {method: null, words: 'drop a folder'},
  offline: {method: 'goOffline', words: 'take the page offline'},
  installability: {method: 'installability', words: 'ask whether the page is installable'},
  accessibilityTree: {method: 'accessibilityTree', words: 'give an accessibility tree'},
  scriptPerPage: {method: 'turnScriptOff', words: 'turn JavaScript off for one page'},
  scriptBeforeLoad: {method: 'beforeLoad', words: 'run a script ahead of the page\'s own'},
  goneFromChanged: {method: null, words: 'tell the page whether a picked file changed or went'},
  crashSession: {method: null, words: 'lose its session to a page\'s crash: puppeteer-core opens each page in a ' +
      'target of its own, so a crash ends that page alone'},  // a crash of a page ends the driver's session
};

// The engine's interface: `engine` (whose `cannot` names what its driver
// lacks) with can(), its name as its text, `cannot` as each lack's words,
// and, for each thing that it cannot do, a method that says so.
function engineInterface(engine) {
  const cannot = {};
  for (const what of engine.cannot) {
    if (!Object.hasOwn(kAbilities, what)) throw new Error(`${engine.name}: no ability ${what} to lack`);
    const {method, words} = kAbilities[what];
    cannot[what] = words;
    if (method && engine[method]) throw new Error(`${engine.name} cannot ${words}, yet has ${method}`);
    if (method) {
      engine[method] = () => Promise.reject(new DriverCannot(words));
      if (method === 'chooseFiles') engine.cancelChooser = engine[method];
    }
  }
  for (const [what, {method}] of Object.entries(kAbilities)) {
    if (method && !engine[method]) throw new Error(`${engine.name} neither can nor cannot ${what}: no ${method}`);
  }
  return Object.freeze({
    ...engine,
    cannot: Object.freeze(cannot),
    can(what) {
      if (!Object.hasOwn(kAbilities, what)) throw new Error(`no ability ${what}: one of ${Object.keys(kAbilities).join(', ')}`);
      return !Object.hasOwn(cannot, what);
    },
    toString: () => engine.name,
  });
}

module.exports = {DriverCannot, engineInterface, kAbilities};
