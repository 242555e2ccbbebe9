// The patched image, offered as a download and, where the browser can share
// files, to share.
import {byId} from './elements.js';
import {say} from './status.js';

const download = byId('download');
const shareButton = byId('share');
let downloadUrl = null;
// The patched image as a file to share, where the browser can share files.
let shareFile = null;

export function offer(blob) {
  downloadUrl = URL.createObjectURL(blob);
  download.href = downloadUrl;
  offerShare(new File([blob], 'n80.rom', {type: 'application/octet-stream'}));
}

export function withdraw() {
  if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
  download.removeAttribute('href');
  shareFile = null;
  shareButton.hidden = true;
}

// Beside the download, wherever the browser can share the file: a Home
// Screen app on iOS cannot save a download, and elsewhere the share sheet
// reaches what the download may not (another app, a message, a drive).
// The download stays where it is, for where it works.
function offerShare(file) {
  const canShare = typeof navigator.canShare === 'function' && typeof navigator.share === 'function' &&
                   navigator.canShare({files: [file]});
  shareFile = canShare ? file : null;
  shareButton.hidden = !canShare;
}

// The share sheet, opened at once on the press, which it needs. Cancelled,
// it changes nothing; a share that fails says why, and the download stays.
export async function share() {
  const file = shareFile;
  if (file === null) return;
  try {
    await navigator.share({files: [file]});
  } catch (error) {
    if (error.name === 'AbortError') return;
    if (shareFile === file) say(`Not shared: ${error.message || error.name}. The download is still ready.`);
  }
}
