// Progress of a long run as the progress pages show it.

/**
 * Current divided by total as a whole percentage, 0 to 100 (cut, so 100 only at the end); 0 for
 * a total of 0 or anything that is not a number, so the first record of a run never divides by
 * zero.
 */
export function wholePercent(current, total) {
  const t = Number(total);
  const c = Number(current);
  if (!Number.isFinite(t) || !Number.isFinite(c) || t <= 0) return 0;
  return Math.max(0, Math.min(100, Math.floor((c / t) * 100)));
}
