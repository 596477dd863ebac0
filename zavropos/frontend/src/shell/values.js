// Values as the program's answers and call records carry them: anything may be missing, null or
// of the other type, and is read as text or as a number without failing.

/** The text of `v`: '' for undefined or null. */
export function text(v) {
  return v === undefined || v === null ? '' : String(v);
}

/** The number `v` stands for: 0 for anything that is none. */
export function num(v) {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}
