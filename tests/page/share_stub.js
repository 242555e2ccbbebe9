// A browser that can share files, as the page asks of navigator.canShare
// and navigator.share: the suite's own stand-ins for the share sheet, run in
// the page (ahead of its scripts, or once it has loaded: the page asks only
// as it offers a patched image). canShare says `how.canShare` of any list of
// files (null: there is no canShare); share keeps what it is handed, in
// window.handedToShare, and ends as `how.ends` says (null: shared).
'use strict';

function shareStub(how) {
  const navigatorsOwn = Object.getPrototypeOf(navigator);
  for (const name of ['canShare', 'share']) delete navigatorsOwn[name];
  window.handedToShare = [];
  if (how.canShare === null) return;
  Object.defineProperty(navigatorsOwn, 'canShare', {configurable: true, value: (data) => how.canShare &&
      Array.isArray(data.files) && data.files.length > 0 && data.files.every((file) => file instanceof File)});
  Object.defineProperty(navigatorsOwn, 'share', {configurable: true, value: async (data) => {
    window.handedToShare.push(data);
    if (how.ends) throw new DOMException(how.ends.message, how.ends.name);
  }});
}

// The page, once loaded, in a browser that shares whatever files it is handed.
const canShareFiles = (page) => page.evaluate(shareStub, {canShare: true, ends: null});

module.exports = {canShareFiles, shareStub};
