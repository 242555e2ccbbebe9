// The page's client of the Worker that runs the rompatch program: the
// Worker's text is made by the build, its program and the modules of this
// folder that worker.js imports, and it starts from a Blob, as a page
// opened from disk can start a Worker from nothing else.
import {kLargestImage} from './largest_image.js';
import {giveBack} from './reading.js';
import {kWorkerText} from 'rompatch-build/web/worker_text.js';

// One Worker for the page. Should it ever stop, every request still open
// gets a failure, and the next request starts a new one.
const workerUrl = URL.createObjectURL(new Blob([kWorkerText], {type: 'text/javascript'}));
const pending = new Map();
// How long a page that draws no frame (hidden) waits for one.
const kHiddenFrame = 100;
let requests = 0;
let worker = null;
function startWorker() {
  worker = new Worker(workerUrl);
  worker.onmessage = ({data}) => {
    const waiting = pending.get(data.id);
    if (data.kind === 'status') {
      waiting.onStatus(data.text);
      return;
    }
    if (data.kind === 'part') {
      // Once the page has drawn, or after kHiddenFrame ms, as a hidden
      // page draws no frame.
      const more = () => {
        if (worker !== null) worker.postMessage({id: data.id, kind: 'more'});
      };
      new Promise((resolve) => {
        requestAnimationFrame(resolve);
        setTimeout(resolve, kHiddenFrame);
      }).then(more);
      return;
    }
    pending.delete(data.id);
    const {spare, ...reply} = data;
    giveBack(spare);
    waiting.resolve(reply);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    worker.terminate();
    worker = null;
    for (const waiting of pending.values()) {
      waiting.resolve({ok: false, message: `The program could not run in this page: ${event.message}`});
    }
    pending.clear();
  };
}
export const ask = (request, transfer, onStatus = () => {}) => new Promise((resolve) => {
  const id = ++requests;
  pending.set(id, {resolve, onStatus});
  if (worker === null) startWorker();
  worker.postMessage({id, limit: kLargestImage, ...request}, transfer);
});

