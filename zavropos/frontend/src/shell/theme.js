// Themes: the colour scheme is the class of the page's root element ("default" or "dark"; the
// latter also switches the UI kit's dark colours), the size a second class.
import { call } from '@bridge';

const SCHEMES = ['default', 'dark'];

/** Applies `scheme` and `styleType` to the root element. */
export function applyTheme(scheme, styleType, doc = document) {
  const el = doc.documentElement;
  for (const c of [...el.classList]) {
    if (SCHEMES.includes(c) || c.startsWith('size-')) el.classList.remove(c);
  }
  el.classList.add(scheme === 'dark' ? 'dark' : 'default');
  el.classList.add(`size-${styleType || 'default'}`);
}

function paramValue(rows, id) {
  if (!Array.isArray(rows)) return undefined;
  const row = rows.find((r) => r && String(r.SysVarId || '').toLowerCase() === id);
  return row ? String(row.SysVarValue ?? '') : undefined;
}

/**
 * Reads the till parameters "pos_theme_mode" and "touchmode": "1" selects the dark scheme,
 * anything else the default one; without "pos_theme_mode" the first-use settings are prepared.
 * A failed read keeps the scheme kept from the last run.
 */
export async function loadTheme(theme, base, invoke = call) {
  let r;
  try {
    r = await invoke('initialize.App.GetPosParams', ['pos_theme_mode', 'touchmode']);
  } catch (err) {
    console.error('GetPosParams failed', err);
    return;
  }
  if (!r || Number(r.code) !== 200) return;
  const mode = paramValue(r.data, 'pos_theme_mode');
  const touch = paramValue(r.data, 'touchmode');
  theme.scheme = mode === '1' ? 'dark' : 'default';
  if (mode === undefined) {
    base.firstUseInfo = { firstUse: true, pos_theme_mode: '2', touchmode: touch === undefined ? '0' : touch };
  }
}
