// Buttons and keys of the common dialog (opened by the program, "ShowDialog") and of the page
// dialog (a page's own confirmation). Pure functions: the dialog components only render them.

/** Labels and shortcut letters of the common dialog's buttons. */
export const commonLabels = {
  Yes: ['是', 'Y'],
  OK: ['确定', 'Y'],
  No: ['否', 'N'],
  Cancel: ['取消', 'C'],
  Abort: ['中止', 'A'],
  Retry: ['重试', 'R'],
  Ignore: ['跳过', 'I'],
  SynchronizeNow: ['立即同步', 'S'],
};

/** Labels of the page dialog's buttons; the letter is shown where a key presses the button. */
export const pageLabels = {
  Yes: ['是', 'Y'],
  No: ['否', 'N'],
  OK: ['确定', 'Y'],
  Cancel: ['取消', ''],
  Apply: ['应用', ''],
  Back: ['返回', ''],
};

/** The names of a "|"-joined button text, empty names dropped ("Panic" kept: keys reach it). */
export function buttonNames(buttons) {
  return String(buttons || '')
    .split('|')
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

/** The lines of a dialog message; empty lines are dropped. */
export function messageLines(msg) {
  return String(msg === undefined || msg === null ? '' : msg)
    .split(/\r\n|\r|\n/)
    .filter((line) => line.trim() !== '');
}

/** The buttons shown for `names`: every name but "Panic", with its label text. */
export function shownButtons(names, labels = commonLabels) {
  return names
    .map((name, index) => ({ name, index }))
    .filter((b) => b.name !== 'Panic')
    .map((b) => {
      const [word, letter] = labels[b.name] || [b.name, ''];
      return { ...b, label: letter ? `${word} ${letter}` : word };
    });
}

/** The index of the name first highlighted: `def` when it is one of the names, else the first
 *  shown button. */
export function initialHighlight(names, def) {
  const at = names.indexOf(def);
  if (at >= 0) return at;
  const firstShown = names.findIndex((n) => n !== 'Panic');
  return firstShown >= 0 ? firstShown : 0;
}

function move(names, highlight, key) {
  if (key === 'ArrowLeft' || key === 'Left') return { highlight: Math.max(0, highlight - 1) };
  if (key === 'ArrowRight' || key === 'Right') {
    return { highlight: Math.min(names.length - 1, highlight + 1) };
  }
  return undefined;
}

function pressIf(names, name) {
  return names.includes(name) ? { press: name } : null;
}

/**
 * What a key does in the common dialog with the button names `names` and the highlighted index:
 * {press: name}, {highlight: index}, or null for nothing.
 */
export function commonDialogKey(names, highlight, key) {
  if (names.length === 0) return null;
  const moved = move(names, highlight, key);
  if (moved) return moved;
  if (key === 'Enter' || key === 'NumpadEnter') {
    return names[highlight] !== undefined ? { press: names[highlight] } : null;
  }
  if (key === 'Escape' || key === 'Esc') {
    if (names.length === 2 && names.includes('No')) return { press: 'No' };
    return pressIf(names, 'Cancel') || pressIf(names, 'Ignore');
  }
  const letter = typeof key === 'string' && key.length === 1 ? key.toUpperCase() : '';
  switch (letter) {
    case 'Y':
      return pressIf(names, 'OK') || pressIf(names, 'Yes');
    case 'N':
      return pressIf(names, 'No');
    case 'C':
      return pressIf(names, 'Cancel');
    case 'A':
      return pressIf(names, 'Abort');
    case 'R':
      return pressIf(names, 'Retry');
    case 'I':
      return pressIf(names, 'Ignore');
    case 'S':
      return pressIf(names, 'SynchronizeNow');
    default:
      return null;
  }
}

/** What a key does in a page's own dialog (same result forms as commonDialogKey). */
export function pageDialogKey(names, highlight, key) {
  if (names.length === 0) return null;
  const moved = move(names, highlight, key);
  if (moved) return moved;
  if (key === 'Enter' || key === 'NumpadEnter') {
    return names[highlight] !== undefined ? { press: names[highlight] } : null;
  }
  if (key === 'Escape' || key === 'Esc') {
    return pressIf(names, 'No') || pressIf(names, 'Cancel') || pressIf(names, 'Back');
  }
  const letter = typeof key === 'string' && key.length === 1 ? key.toUpperCase() : '';
  if (letter === 'Y') return pressIf(names, 'OK') || pressIf(names, 'Yes');
  if (letter === 'N') return pressIf(names, 'No');
  return null;
}
