// Times the page was hidden (left for another, kept in the back/forward
// cache): a read begun before then may have been cut off by the browser,
// which is no fault of the file.
export let hides = 0;
export let shown = true;
const awaitingShow = new Set();

window.addEventListener('pagehide', () => {
  shown = false;
  ++hides;
});
window.addEventListener('pageshow', () => {
  shown = true;
  for (const shownAgain of awaitingShow) shownAgain();
});

// What `promise` gives, or `instead` once the page is shown again after it
// was hidden: a read begun before then may never end (Firefox), and a run
// must end all the same.
export function unlessShownAgain(promise, instead) {
  let shownAgain;
  const shownNow = new Promise((resolve) => {
    shownAgain = resolve;
  });
  awaitingShow.add(shownAgain);
  return Promise.race([promise, shownNow.then(() => instead)]).finally(() => awaitingShow.delete(shownAgain));
}
