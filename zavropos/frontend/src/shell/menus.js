// The function menu ("/menus") as it arranges the sale screen's keys: the groups of the middle
// menu, a new order within a group, and the bottom bar that keys are dragged onto or off.
import { text } from './values.js';
import { saleKeyAreas } from './funcKeys.js';

export const ALREADY_ON_BAR = '菜单已存在';

function digits(location) {
  return text(location).match(/[0-9]/g) || [];
}

/** The groups of the menu ({head, keys}) and the bottom bar of the key list of LoadHotKey. */
export function menuLayout(list) {
  const a = saleKeyAreas(list);
  return { groups: a.middleGroups, bar: a.bottomBar };
}

/**
 * The keys after the key at `from` was moved to `to`, each with FuncIndex its new position;
 * `changed` holds the rows whose position moved (the rows to save).
 */
export function reordered(keys, from, to) {
  const list = [...keys];
  if (from < 0 || from >= list.length || to < 0 || to >= list.length || from === to) {
    return { keys: list, changed: [] };
  }
  const [moved] = list.splice(from, 1);
  list.splice(to, 0, moved);
  const changed = [];
  const out = list.map((f, i) => {
    if (Number(f.FuncIndex) === i) return f;
    const row = { ...f, FuncIndex: i, IsChanged: true };
    changed.push(row);
    return row;
  });
  return { keys: out, changed };
}

/** True when the key is on the bottom bar ("1" among the digits of its Location). */
export function onBar(f) {
  return digits(f && f.Location).includes('1');
}

/** The key put on the bottom bar: its Location gains "|1"; a key already there is refused. */
export function addedToBar(f) {
  if (onBar(f)) return { error: ALREADY_ON_BAR };
  const loc = text(f.Location);
  return { row: { ...f, Location: loc === '' ? '1' : `${loc}|1`, IsChanged: true } };
}

/** The key taken off the bottom bar: every "1" leaves its Location, the other places stay. */
export function removedFromBar(f) {
  const left = text(f.Location)
    .split('|')
    .filter((part) => part !== '1');
  return { ...f, Location: left.join('|'), IsChanged: true };
}

/** The function key a key press names (its hot key, compared without case), or null. */
export function keyOfPress(list, key) {
  const name = text(key).length > 1 ? text(key).toLowerCase() : text(key);
  if (!name) return null;
  return (list || []).find((f) => f && text(f.HotKey) !== '' && (text(f.HotKey).length > 1 ? text(f.HotKey).toLowerCase() : text(f.HotKey)) === name) || null;
}

/**
 * The tile the arrow key `key` moves to on the menu, whose areas (its groups, then the bottom
 * bar) hold `sizes[i]` tiles; `at` is the current tile {area, index} or null (none yet, the first
 * arrow takes the first tile). Left and Right go to the previous and next tile through every area,
 * Up and Down to the previous and next area, at the same place or its last tile; both wrap.
 * Returns the new tile, or `at` for another key or a menu without tiles.
 */
export function movedTile(sizes, at, key) {
  const areas = (sizes || []).map((n, area) => ({ area, n })).filter((a) => a.n > 0);
  if (!areas.length || !['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'].includes(key)) return at;
  let pos = at ? areas.findIndex((a) => a.area === at.area) : -1;
  if (pos < 0 || !(at.index >= 0 && at.index < areas[pos].n)) return { area: areas[0].area, index: 0 };
  let index = at.index;
  if (key === 'ArrowUp' || key === 'ArrowDown') {
    pos = (pos + (key === 'ArrowDown' ? 1 : -1) + areas.length) % areas.length;
    return { area: areas[pos].area, index: Math.min(index, areas[pos].n - 1) };
  }
  if (key === 'ArrowRight') {
    if (++index >= areas[pos].n) {
      pos = (pos + 1) % areas.length;
      index = 0;
    }
  } else if (--index < 0) {
    pos = (pos - 1 + areas.length) % areas.length;
    index = areas[pos].n - 1;
  }
  return { area: areas[pos].area, index };
}

/** The hot key as a tile shows it ("Esc" for Escape), or "" for a key without one. */
export function shownHotKey(f) {
  const k = text(f && f.HotKey);
  return k === 'Escape' ? 'Esc' : k;
}
