// Keyboard order of the shell: the open dialogs and popups see a key before the page does. Each
// layer has a priority; a modal layer takes every key (none reaches the page), another takes a
// key only when its handler returns true.

const layers = []; // {priority, modal, handle, within}
let attached = null;

function onKey(e) {
  const sorted = [...layers].sort((a, b) => b.priority - a.priority);
  for (const layer of sorted) {
    let used = false;
    try {
      used = layer.handle(e) === true;
    } catch (err) {
      console.error('key handler failed', err);
    }
    if (used || layer.modal) {
      // A modal layer's own fields still take the keys it leaves alone (typing a date).
      const root = layer.within ? layer.within() : null;
      if (used || !(root && e.target instanceof Node && root.contains(e.target))) e.preventDefault();
      e.stopImmediatePropagation();
      return;
    }
  }
}

function attach() {
  if (attached || typeof window === 'undefined') return;
  attached = window;
  // Capture phase on the window: runs before any page's own key listener.
  window.addEventListener('keydown', onKey, true);
}

/** Key-layer priorities, highest first. */
export const KeyPriority = {
  commonDialog: 100,
  pageDialog: 95,
  trainDate: 90,
  guide: 80,
  download: 70,
  mobilePay: 60,
};

/**
 * Adds a key layer; returns the function that removes it. `within()` may give the layer's root
 * element, whose fields keep the default action of keys the layer does not use.
 */
export function pushKeyLayer({ priority, modal = false, handle, within = null }) {
  attach();
  const layer = { priority, modal, handle, within };
  layers.push(layer);
  return () => {
    const at = layers.indexOf(layer);
    if (at >= 0) layers.splice(at, 1);
  };
}
