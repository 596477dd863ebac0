// Local-storage persistence for Pinia stores: a store lists, in its `persist` option, which state
// fields survive a restart and under which local-storage key each one is kept.
//
//   defineStore('theme', { state: …, persist: { scheme: 'theme', styleType: 'styleType' } })
//
// Values are stored as JSON; a value that is not JSON (one written by hand, such as a bare
// "dark") is taken as the text it is, so a stray entry never stops the pages from starting.

function storage() {
  try {
    return globalThis.localStorage || null;
  } catch {
    return null;
  }
}

/** Reads the local-storage entry `key`: its JSON value, the raw text, or undefined when absent. */
export function readStored(key) {
  const s = storage();
  if (!s) return undefined;
  const raw = s.getItem(key);
  if (raw === null) return undefined;
  try {
    return JSON.parse(raw);
  } catch {
    return raw;
  }
}

/** Writes `value` as JSON under `key`; undefined or null removes the entry. */
export function writeStored(key, value) {
  const s = storage();
  if (!s) return;
  try {
    if (value === undefined || value === null) s.removeItem(key);
    else s.setItem(key, JSON.stringify(value));
  } catch {
    // A full or refused storage loses the setting, never the page.
  }
}

/** Removes the local-storage entries `keys`. */
export function removeStored(...keys) {
  const s = storage();
  if (!s) return;
  for (const k of keys) s.removeItem(k);
}

/** The Pinia plugin: restores the listed fields when a store is created and writes them back. */
export function persistPlugin({ store, options }) {
  const fields = options.persist;
  if (!fields) return;
  for (const [field, key] of Object.entries(fields)) {
    const stored = readStored(key);
    if (stored !== undefined) store.$patch({ [field]: stored });
  }
  store.$subscribe(
    (_mutation, state) => {
      for (const [field, key] of Object.entries(fields)) writeStored(key, state[field]);
    },
    { detached: true },
  );
}
