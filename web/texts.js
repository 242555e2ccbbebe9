// What the page and its Worker both write: sizes, and the line for a browser
// that runs out of memory.
export const bytes = (n) => `${n.toLocaleString('en-US')} ${n === 1 ? 'byte' : 'bytes'}`;

export const kOutOfMemory = 'This page has not enough memory for these files. Use the console tool.';
