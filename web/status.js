// The status line, the page's live region.
import {byId} from './elements.js';

const statusLine = byId('status');

// Changed only when what it says changes.
export function say(text) {
  if (statusLine.textContent !== text) statusLine.textContent = text;
}
