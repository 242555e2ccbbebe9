// The largest n80.rom that the page holds, as the build wrote it into the page.
export const kLargestImage = Number(document.documentElement.dataset.largestImage);
