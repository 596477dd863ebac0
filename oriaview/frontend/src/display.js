// The display's rules, free of the page: what each "CallFunc" event does to the page state, the
// settings taken from "initparam", the masks of the member box and the carousel speeds.

/** The settings the pages use, from pos.json and the start values. */
export const SETTING_KEYS = [
  'double_module', 'show_item_list', 'advert_pic_show', 'advert_pic', 'play_pic_speed', 'advert',
  'logo', 'show_vip', 'qr_code', 'fullpage_show_pic', 'fullpage_advert_pic',
  'fullpage_play_pic_speed', 'fullpage_to_show_time', 'product_type', 'product_id', 'user_name',
  'lock_no', 'branch_name', 'product_name',
];

/** The page state at start: no bill, payment, member or settings; sales view; no full page. */
export function initialState() {
  return { bill: null, pay: null, vip: null, settings: null, view: 'sale', fullPage: false };
}

/** The settings from the rows of "initparam": each key from the first row naming it with a
 *  value that is not empty, else "". */
export function settingsFromRows(rows) {
  const out = {};
  for (const key of SETTING_KEYS) {
    const row = rows.find((r) => r && r.SysVarId === key && r.SysVarValue !== '' && r.SysVarValue != null);
    out[key] = row ? String(row.SysVarValue) : '';
  }
  return out;
}

/** The state after the event `funcId` with its data (a new object; the old one is unchanged). */
export function applyEvent(state, funcId, data) {
  const next = { ...state, fullPage: funcId === 'fullscreen' };
  switch (funcId) {
    case 'sale':
      next.bill = data && typeof data === 'object' ? data : null;
      break;
    case 'pay':
      if (state.settings && state.settings.show_item_list === '1') {
        next.pay = data;
        next.view = 'pay';
      }
      break;
    case 'vip':
      next.vip = data;
      break;
    case 'initparam':
      if (Array.isArray(data) && data.length > 0) next.settings = settingsFromRows(data);
      break;
    case 'endpay':
      next.view = 'sale';
      break;
    case 'endsell':
      next.bill = null;
      next.vip = null;
      break;
    default:
      break;
  }
  return next;
}

/** The bill's rows, one per line and keyed by position, so two lines of one item stay two. */
export function billRows(bill) {
  const list = bill && Array.isArray(bill.SellList) ? bill.SellList : [];
  return list.map((line, i) => ({ key: i + 1, index: i + 1, ...line }));
}

const emoji = /\p{Extended_Pictographic}/u;

/** The member's name as the box shows it. */
export function maskName(name) {
  const text = name == null ? '' : String(name);
  if (emoji.test(text)) return text;
  const chars = Array.from(text);
  if (chars.length <= 1) return text;
  if (chars.length === 2) return `${chars[0]}*`;
  return chars[0] + '*'.repeat(chars.length - 2) + chars[chars.length - 1];
}

/** The card number as the box shows it: eleven digits masked in the middle. */
export function maskNumber(number) {
  const text = number == null ? '' : String(number);
  return /^\d{11}$/.test(text) ? `${text.slice(0, 3)}****${text.slice(7)}` : text;
}

/** Seconds per picture: the setting when a positive number, else the default. */
export function pictureSeconds(setting, fallback) {
  const n = Number(setting);
  return setting !== '' && setting != null && Number.isFinite(n) && n > 0 ? n : fallback;
}

/** Picture addresses of a comma-separated setting; a stored "\resource\a.png" is read with "/". */
export function pictureList(setting) {
  if (!setting) return [];
  return String(setting)
    .split(',')
    .map((p) => p.trim())
    .filter((p) => p !== '')
    .map(pictureUrl);
}

/** One picture address for the page: web addresses as they are, local paths from the root. */
export function pictureUrl(path) {
  const p = String(path || '');
  if (/^(https?:|data:|blob:)/i.test(p)) return p;
  const slashed = p.replace(/\\/g, '/');
  return slashed.startsWith('/') ? slashed : `/${slashed}`;
}

/** The scrolling texts of the header: one per line of the setting. */
export function advertItems(setting) {
  return String(setting || '')
    .split(/\r?\n/)
    .filter((line) => line.trim() !== '');
}

/** The header's scrolling speed in design pixels per second. */
export function advertSpeed(items) {
  return items.length > 1 ? 30 : 80;
}

/** Which built-in logo: the cloud edition's for product_type "3" with product_id "40". */
export function builtInLogo(settings) {
  return settings && settings.product_type === '3' && settings.product_id === '40' ? 'cloud' : 'maker';
}
