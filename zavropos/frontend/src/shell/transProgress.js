// The progress of a data exchange as the "/download" page shows it, folded from the program's
// "Trans" records: the percentage, the direction's caption and one line per step.

/** The empty progress, before any record. */
export function emptyProgress() {
  return { percent: 0, caption: '数据下载中', lines: [], canClose: false, finished: false };
}

/** Current divided by Count as a whole percentage, 0 without steps, never beyond 0..100. */
export function progressPercent(rec) {
  const count = Number(rec && rec.Count) || 0;
  const current = Number(rec && rec.Current) || 0;
  if (count <= 0) return 0;
  return Math.max(0, Math.min(100, Math.floor((current * 100) / count)));
}

/** A step's message split at its first blank: the line's name, then its status. */
export function splitMessage(msg) {
  const text = String(msg ?? '');
  const at = text.indexOf(' ');
  if (at < 0) return { name: text, status: '' };
  return { name: text.slice(0, at), status: text.slice(at + 1).trim() };
}

/**
 * The progress after one record. A start record ("1") begins anew; a record with a message adds
 * its line, or replaces the line of the same item code; "2" marks the exchange as finished.
 */
export function applyTrans(state, rec) {
  if (!rec || typeof rec !== 'object') return state;
  const exec = String(rec.ExecCode ?? '');
  const next = exec === '1' ? emptyProgress() : { ...state, lines: [...state.lines] };
  next.caption = String(rec.TransType) === '1' ? '数据下载中' : '数据上传中';
  if (Number(rec.Count) > 0) next.percent = progressPercent(rec);
  next.canClose = rec.CanClose === true;
  if (exec === '2') next.finished = true;
  if (rec.Msg) {
    const { name, status } = splitMessage(rec.Msg);
    const line = { code: String(rec.ItemCode ?? ''), name, status, error: String(rec.MsgType) === '1' };
    const at = line.code ? next.lines.findIndex((l) => l.code === line.code) : -1;
    if (at >= 0) next.lines[at] = line;
    else next.lines.push(line);
  }
  return next;
}
