// A moment as the cashier reads it: "2026-12-28T16:54:04Z" (a moment in UTC) is shown in the
// till's own zone as "2026-12-29 00:54:04"; a reading without a zone stays the clock reading it
// is; an empty or unreadable value is shown as it came.

export function localTimeText(t) {
  const s = typeof t === 'string' ? t.trim() : '';
  if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(:\d{2})?(\.\d+)?(Z|[+-]\d{2}:?\d{2})$/.test(s)) return s.replace('T', ' ');
  const d = new Date(s);
  if (Number.isNaN(d.getTime())) return s;
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
}
