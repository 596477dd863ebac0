// The AI pages' own rules: the study photos kept per item (at most 50), the results the
// correction page sends (those the cashier did not strike), and the rows of the study-data list.

export const MAX_PHOTOS = 50;

/**
 * Adds a study photo ({Id, FileName, Base64Str}) to the item's list: {ok: true, photos} with the
 * new list, or {ok: false, msg} when the item has its 50 already (the list unchanged).
 */
export function addPhoto(photos, photo) {
  const list = Array.isArray(photos) ? photos : [];
  if (list.length >= MAX_PHOTOS) return { ok: false, msg: `最多添加${MAX_PHOTOS}张图片`, photos: list };
  if (!photo || !photo.Id) return { ok: false, msg: '拍照失败', photos: list };
  return { ok: true, photos: [...list, photo] };
}

/** The photo ids the save sends. */
export function photoIds(photos) {
  return (Array.isArray(photos) ? photos : []).map((p) => String(p.Id));
}

/** The recognised goods as the page lists them: [{code, name}] from item buttons or {code, name}. */
export function recognised(data) {
  const list = Array.isArray(data) ? data : [];
  return list
    .filter((g) => g && typeof g === 'object')
    .map((g) => ({ code: String(g.ItemNo ?? g.code ?? ''), name: String(g.ItemName ?? g.name ?? '') }));
}

/** What the correction sends the recognition program: the results marked wrong (by index). */
export function wrongResults(results, struck) {
  const marks = struck instanceof Set ? struck : new Set(struck || []);
  return (Array.isArray(results) ? results : []).filter((_, i) => marks.has(i));
}

/** Toggles the mark of result `i` (a digit key or a click): the new set. */
export function toggleMark(struck, i) {
  const next = new Set(struck);
  if (next.has(i)) next.delete(i);
  else next.add(i);
  return next;
}

/** The rows of the study-data list: branch, till, time, local file and checksum. */
export function studyRows(data) {
  return (Array.isArray(data) ? data : []).map((r) => ({
    branch: String(r.branch_name ?? ''),
    till: String(r.pos_desc || r.pos_id || ''),
    time: String(r.last_time ?? ''),
    file: String(r.studyData ?? ''),
    md5: String(r.studyDataMD5 ?? ''),
  }));
}
