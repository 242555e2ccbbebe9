// What the Worker's scripts share, ahead of them in its one script: the
// refusal that says why a file cannot go to the program, and sizes as the
// page writes them.
'use strict';

// A file that the page refuses, with the line that says why.
class Refusal extends Error {}

const bytes = (n) => `${n.toLocaleString('en-US')} ${n === 1 ? 'byte' : 'bytes'}`;

const kExtensionSize = 0x2000;  // all of e8.rom that the program reads
