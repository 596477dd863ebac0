// How every screen shows a member: the name and the card or mobile number masked exactly as the
// program masks them on its slips (the same first and last characters kept), so that a cashier
// and a customer see one form of a member everywhere. Screens always mask; only the calls keep
// the full card number.

import { text } from './values.js';

const utf8 = new TextEncoder();
const bytes = (s) => utf8.encode(s).length;

/** A name of three or more characters keeps its first and last; a shorter one its first. */
export function hideVipName(name) {
  const chars = Array.from(text(name));
  if (chars.length === 0) return '';
  return chars[0] + '**' + (chars.length > 2 ? chars[chars.length - 1] : '');
}

/**
 * By the number's length in bytes: over 10, the first three characters, "****" and the rest from
 * the eighth character (an 11-digit mobile keeps its last four); 2 to 10, the first two bytes
 * ("***" behind), never half a character (at least the first character); one byte, "**" behind.
 */
export function hideMobileNum(number) {
  const s = text(number);
  const n = bytes(s);
  if (n === 0) return '';
  const chars = Array.from(s);
  if (n > 10) return chars.slice(0, 3).join('') + '****' + chars.slice(7).join('');
  if (n === 1) return s + '**';
  let head = '';
  for (const c of chars) {
    if (bytes(head + c) > 2) break;
    head += c;
  }
  return (head || chars[0]) + '***';
}

/** A member's name, card and mobile as a screen shows them. */
export function shownIdentity(m) {
  const r = m && typeof m === 'object' ? m : {};
  return { name: hideVipName(r.vip_name), card: hideMobileNum(r.card_no), mobile: hideMobileNum(r.mobile) };
}
