// The stored-value payment's figures: the amount it starts at.

/** The remaining amount of the payment core's figures, as text with two decimals; 0 when it is
 *  negative or missing. */
export function memberPayStart(figures) {
  const v = Number(figures && figures.RemainAmt);
  if (!Number.isFinite(v) || v <= 0) return '0';
  return v.toFixed(2);
}
