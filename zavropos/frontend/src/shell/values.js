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

/** `v` with `n` decimals (0 to 20), rounded on the decimal it stands for, halves away from zero,
 *  as the program rounds money: a half fen goes up whether the binary value lies just above it
 *  (3.325) or just below it (5.225, which toFixed gives as 5.22). Never "-0.00". */
export function decimalFixed(v, n = 2) {
  const places = Math.min(Math.max(Math.trunc(Number(n)) || 0, 0), 20);
  const x = num(v);
  const shortest = String(Math.abs(x));
  let out;
  if (/e/i.test(shortest)) {
    out = Math.abs(x).toFixed(places);
  } else {
    const [whole, fraction = ''] = shortest.split('.');
    let q = BigInt(whole + fraction.padEnd(places, '0').slice(0, places));
    if ((fraction[places] || '0') >= '5') q += 1n;
    const digits = q.toString().padStart(places + 1, '0');
    out = places ? `${digits.slice(0, -places)}.${digits.slice(-places)}` : digits;
  }
  return x < 0 && /[1-9]/.test(out) ? `-${out}` : out;
}
