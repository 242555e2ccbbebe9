// What an engine's interface (browsers/<engine>.js) is made of: the things
// that a suite may ask an engine's driver to do, each with the method that
// does it where there is one. An engine lists in `cannot` what its driver
// cannot do, in the words that a suite says where it meets it; its method
// for each of those throws DriverCannot with those words, and a suite asks
// can() before it needs one.
'use strict';

// What this engine's driver cannot do, said where a test meets it.
class DriverCannot extends Error {}

// Each thing that some driver cannot do, and its method (null: none; the
// suite does it another way, or the driver's other methods differ).
const kAbilities = {
  mediaFeatures: 'emulateMedia',      // set the media features of a system (colour scheme, forced colours)
  textSize: 'setTextSize',            // the user's text size
  touch: 'emulateTouch',              // touch, and a coarse pointer
  touchTap: null,                     // tap with a touch pointer, not a click
  fileChooser: 'chooseFiles',         // show the file chooser (and cancelChooser)
  dragFiles: null,                    // a drop as a file manager makes it, not the page's own events
  dropFolder: null,                   // a folder among the dropped files
  offline: 'goOffline',               // take the page offline
  installability: 'installability',   // ask whether the page is installable
  accessibilityTree: 'accessibilityTree',
  scriptPerPage: 'turnScriptOff',     // JavaScript off for one page
  scriptBeforeLoad: 'beforeLoad',     // run a script in the page ahead of its own
  goneFromChanged: null,              // tell a page whether a picked file changed or went
  crashSession: null,                 // a crash of a page ends the session of the driver
};

// The engine's interface: `engine` with can(), its name as its text, and,
// for each thing that it cannot do, a method that says so.
function engineInterface(engine) {
  for (const [what, words] of Object.entries(engine.cannot)) {
    if (!Object.hasOwn(kAbilities, what)) throw new Error(`${engine.name}: no ability ${what} to lack`);
    const method = kAbilities[what];
    if (method && engine[method]) throw new Error(`${engine.name} cannot ${words}, yet has ${method}`);
    if (method) {
      engine[method] = () => Promise.reject(new DriverCannot(words));
      if (method === 'chooseFiles') engine.cancelChooser = engine[method];
    }
  }
  for (const [what, method] of Object.entries(kAbilities)) {
    if (method && !engine[method]) throw new Error(`${engine.name} neither can nor cannot ${what}: no ${method}`);
  }
  return Object.freeze({
    ...engine,
    can(what) {
      if (!Object.hasOwn(kAbilities, what)) throw new Error(`no ability ${what}: one of ${Object.keys(kAbilities).join(', ')}`);
      return !Object.hasOwn(engine.cannot, what);
    },
    toString: () => engine.name,
  });
}

module.exports = {DriverCannot, engineInterface, kAbilities};
