// A picked file, read for the Worker.
import {kEndRecordReach} from './end_record.js';
import {kLargestImage} from './largest_image.js';
import {kOutOfMemory} from './texts.js';
import {kImageSize as kExtensionSize} from 'rompatch-build/web/image_layout.js';

// A file's bytes, read a slice at a time, a few slices at once. WebKit
// makes a buffer of each read's bytes on the page's thread; after a large
// image its allocator gives freed memory back to the system in a thread of
// its own, holding a lock that a read of 512 KiB or more waits on, 20-60 ms
// at a time. Reads of 256 KiB did not wait, and kReadsInFlight of them at
// once read as fast as 2 MiB slices did one at a time. After a failed read
// no other starts.
const kReadSlice = 256 * 1024;
const kReadsInFlight = 4;

// The buffer of the last large file that the Worker was given, which it
// hands back once it is done with it: the next file of that size is read
// into it. A buffer of a large image left to be freed is what WebKit's
// allocator gives back to the system while the next run reads (above); one
// kept is not freed at all. The page holds it only while it is shown.
let spare = null;
export function giveBack(buffer) {
  if (buffer.byteLength > kReadSlice && !document.hidden) spare = buffer;
}
document.addEventListener('visibilitychange', () => {
  if (document.hidden) spare = null;
});

async function readWhole(file) {
  if (file.size <= kReadSlice) return file.arrayBuffer();
  const whole = spare !== null && spare.byteLength === file.size ? new Uint8Array(spare) : new Uint8Array(file.size);
  spare = null;
  let next = 0;
  const reader = async () => {
    while (next < file.size) {
      const at = next;
      next += kReadSlice;
      try {
        whole.set(new Uint8Array(await file.slice(at, at + kReadSlice).arrayBuffer()), at);
      } catch (error) {
        next = file.size;
        throw error;
      }
    }
  };
  await Promise.all(Array.from({length: kReadsInFlight}, reader));
  return whole.buffer;
}

// A picked file as the Worker takes it: its bytes, read here, where every
// browser lets the page read what its user picked; of a file larger than
// the page holds, the first 2000h and the end, where an archive's end
// record would be. A file that the browser no longer gives out says what
// became of it.
export async function readPicked(file) {
  const whole = file.size <= kLargestImage;
  try {
    const buffer = whole ? await readWhole(file) : await file.slice(0, kExtensionSize).arrayBuffer();
    const tail = whole ? null : await file.slice(file.size - kEndRecordReach).arrayBuffer();
    return {ok: true, picked: {name: file.name, size: file.size, buffer, whole, tail}};
  } catch (error) {
    if (error.name === 'NotFoundError') return {ok: false, message: `${file.name} is gone from disk since you picked it: pick it again.`};
    if (error.name === 'NotReadableError') return {ok: false, message: `${file.name} changed on disk after you picked it: pick it again.`};
    // Firefox does not say which.
    if (error.name === 'AbortError') return {ok: false, message: `${file.name} changed on disk, or went, after you picked it: pick it again.`};
    if (error instanceof RangeError) return {ok: false, message: kOutOfMemory};
    return {ok: false, message: `Cannot read ${file.name}: ${error.message}`};
  }
}
