// The settings pages' rules free of the pages: which keys a preset good may take and when a key
// is refused, how many pictures each customer-display kind holds, the rows a section saves, and
// the local-storage marks by which the sale screen learns that its keys changed.
import { text } from './values.js';
import { keyName } from './saleScreen.js';

export const PRESET_KEY_BAD = '快捷键不符合规范,请重新输入';
export const PRESET_KEY_HAS = '已存在快捷键';
export const PRESET_KEY_DUPLICATE = '快捷键不能重复输入';
/** A refused duplicate stays shown this long before it is cleared. */
export const DUPLICATE_CLEAR_MS = 300;

/** The local-storage key that makes the sale screen reload its function keys. */
export const HOTKEY_CHANGED = 'hotkeyIsupdate';
/** The dual-screen values being edited while "/addPic" is open. */
export const TEMP_PAGE_DATA = 'tempPageData';

const PRESET_CHARS = new Set(['`', '-', '=', '\\', '[', ']', ';', "'", ',', '.', '/', '*', '+']);
const PRESET_NAMES = new Map([
  ['Control', 'control'],
  ['Alt', 'alt'],
  ['Backspace', 'backspace'],
  ['Delete', 'delete'],
]);

/**
 * The key of a keyboard event as a preset good's key, written as the sale screen matches it
 * (a letter in lower case, a named key in lower case), or '' when the key is not allowed.
 */
export function presetKeyOf(key) {
  const k = text(key);
  if (/^[A-Za-z]$/.test(k)) return k.toLowerCase();
  if (PRESET_CHARS.has(k)) return k;
  if (PRESET_NAMES.has(k)) return PRESET_NAMES.get(k);
  return '';
}

/**
 * What pressing `key` on row `index` of the preset list does:
 *   {ok: true, key}                         the row takes the key;
 *   {ok: false, msg}                        refused, nothing changes;
 *   {ok: false, msg, key, clear: true}      a duplicate: shown, then cleared after 300 ms.
 * `saleFuncs` are the sale screen's function keys (their HotKey texts).
 */
export function assignPresetKey(rows, index, key, saleFuncs = []) {
  const row = rows[index];
  if (!row) return { ok: false, msg: '' };
  const name = presetKeyOf(key);
  if (name === '') return { ok: false, msg: PRESET_KEY_BAD };
  if (text(row.plu_key) !== '') return { ok: false, msg: PRESET_KEY_HAS };
  const usedByRow = rows.some((r, i) => i !== index && text(r.plu_key) === name);
  const usedByFunc = (saleFuncs || []).some((f) => f && text(f.HotKey) !== '' && text(f.HotKey).toLowerCase() === keyName(name));
  if (usedByRow || usedByFunc) return { ok: false, msg: PRESET_KEY_DUPLICATE, key: name, clear: true };
  return { ok: true, key: name };
}

/** The preset rows as SavePLUKey takes them: in the page's order, sorted by that order. */
export function presetRowsToSave(rows) {
  return rows.map((r, i) => ({
    item_no: text(r.item_no),
    item_name: text(r.item_name),
    item_type: '1',
    item_sort: i + 1,
    plu_key: text(r.plu_key),
    memo: text(r.memo),
  }));
}

/** Moves row `index` by `step` (-1 up, +1 down); the list unchanged at the ends. */
export function moveRow(rows, index, step) {
  const to = index + step;
  if (index < 0 || index >= rows.length || to < 0 || to >= rows.length) return rows;
  const out = [...rows];
  [out[index], out[to]] = [out[to], out[index]];
  return out;
}

// ---- customer-display pictures -----------------------------------------------------------------

/** The four kinds of pictures of "/addPic": parameter, name, how many it holds, several at once. */
export const PICTURE_KINDS = [
  { id: 'advert_pic', name: '销售轮播广告图', max: 20, multiple: true },
  { id: 'fullpage_advert_pic', name: '闲时全屏广告图', max: 20, multiple: true },
  { id: 'logo', name: '品牌Logo', max: 1, multiple: false },
  { id: 'qr_code', name: '会员/二维码', max: 1, multiple: false },
];

/** The pictures of a parameter value ("a.jpg,b.jpg"), without empty names. */
export function picturesOf(value) {
  return text(value)
    .split(',')
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

/**
 * The pictures of a kind after adding `picked` (paths answered by OpenFileDialog): {ok, list}
 * or {ok: false, msg} when the kind would hold more than it may; nothing is added then.
 */
export function addPictures(kind, current, picked) {
  const added = (picked || []).map(text).filter((p) => p !== '');
  if (added.length === 0) return { ok: true, list: current };
  if (current.length + added.length > kind.max) {
    const msg = kind.max > 1 ? `${kind.name}最多只能添加${kind.max}张图片` : `最多只能添加${kind.max}张图片`;
    return { ok: false, msg };
  }
  return { ok: true, list: [...current, ...added] };
}

// ---- saving ------------------------------------------------------------------------------------

/** A switch's value as the parameters hold it. */
export function switchValue(on) {
  return on ? '1' : '0';
}

/**
 * The rows a section saves: every field of the section in its order (so a switch named first
 * stays first), marked changed where its value differs from the loaded one.
 */
export function rowsToSave(fields, values, loaded) {
  return fields
    .filter((f) => f.id)
    .map((f) => ({
      SysVarId: f.id,
      SysVarValue: text(values[f.id]),
      IsChanged: text(values[f.id]) !== text(loaded[f.id]),
    }));
}

/** The values of the parameter rows by id (lower-cased as the till keeps them). */
export function valuesOf(rows) {
  const out = {};
  for (const r of Array.isArray(rows) ? rows : []) {
    if (r && typeof r === 'object' && text(r.SysVarId) !== '') out[text(r.SysVarId).toLowerCase()] = text(r.SysVarValue);
  }
  return out;
}

/** Marks the sale screen's function keys as changed (the text "true"): it reloads them the next
 *  time it shows. */
export function markHotKeysChanged() {
  try {
    window.localStorage.setItem(HOTKEY_CHANGED, 'true');
  } catch {
    // A refused storage only means the sale screen keeps the keys it has until its next start.
  }
}
