// The page's elements: found by id, or made from text and nodes, so that no
// text is ever taken as markup.
export const byId = (id) => document.getElementById(id);

export function element(tag, {className, text} = {}, ...children) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  node.append(...children);
  return node;
}

// A phone's width: what is long folds away, so that Patch and the outcome
// stay within reach.
export const narrow = matchMedia('(max-width: 30rem)');
