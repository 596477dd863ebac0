// The settings pages' rules: the preset keys, the picture limits and the rows a section saves.
import { describe, expect, it } from 'vitest';
import {
  PICTURE_KINDS,
  PRESET_KEY_BAD,
  PRESET_KEY_DUPLICATE,
  PRESET_KEY_HAS,
  addPictures,
  assignPresetKey,
  moveRow,
  presetKeyOf,
  presetRowsToSave,
  rowsToSave,
} from '@/shell/settingRules.js';

const rows = () => [
  { item_no: '100001', plu_key: '' },
  { item_no: '100002', plu_key: 'q' },
];
const saleFuncs = [{ FuncId: 'tot', HotKey: '+' }, { FuncId: 'vip', HotKey: 'F3' }, { FuncId: 'num', HotKey: 'X' }];

describe('preset keys', () => {
  it.each([
    ['a', 'a'],
    ['A', 'a'],
    ['`', '`'],
    ['-', '-'],
    ['=', '='],
    ['\\', '\\'],
    ['[', '['],
    [']', ']'],
    [';', ';'],
    ["'", "'"],
    [',', ','],
    ['.', '.'],
    ['/', '/'],
    ['*', '*'],
    ['Control', 'control'],
    ['Alt', 'alt'],
    ['Backspace', 'backspace'],
    ['Delete', 'delete'],
    ['1', ''],
    ['F5', ''],
    ['Enter', ''],
    ['ArrowUp', ''],
    [' ', ''],
  ])('the key %j is kept as %j', (key, want) => {
    expect(presetKeyOf(key)).toBe(want);
  });

  it.each([
    ['an allowed key on a row without one', 0, 'w', { ok: true, key: 'w' }],
    ['a key that is not allowed', 0, '1', { ok: false, msg: PRESET_KEY_BAD }],
    ['a row that has a key already', 1, 'w', { ok: false, msg: PRESET_KEY_HAS }],
    ['a key of another row', 0, 'q', { ok: false, msg: PRESET_KEY_DUPLICATE, key: 'q', clear: true }],
    ['a sale function key', 0, '+', { ok: false, msg: PRESET_KEY_DUPLICATE, key: '+', clear: true }],
    ['a sale function key written in capitals', 0, 'x', { ok: false, msg: PRESET_KEY_DUPLICATE, key: 'x', clear: true }],
  ])('%s', (_, index, key, want) => {
    expect(assignPresetKey(rows(), index, key, saleFuncs)).toEqual(want);
  });

  it('saves the rows in the page order as type "1"', () => {
    const moved = moveRow(rows(), 1, -1);
    expect(presetRowsToSave(moved).map((r) => [r.item_no, r.item_sort, r.item_type])).toEqual([
      ['100002', 1, '1'],
      ['100001', 2, '1'],
    ]);
    expect(moveRow(moved, 0, -1)).toBe(moved);
  });
});

describe('pictures', () => {
  const carousel = PICTURE_KINDS.find((k) => k.id === 'advert_pic');
  const logo = PICTURE_KINDS.find((k) => k.id === 'logo');
  const twenty = Array.from({ length: 20 }, (_, i) => `\\resource\\p${i}.jpg`);

  it.each([
    ['a carousel takes its twentieth picture', carousel, twenty.slice(1), ['\\resource\\x.jpg'], { ok: true, list: [...twenty.slice(1), '\\resource\\x.jpg'] }],
    ['a twenty-first carousel picture is refused', carousel, twenty, ['\\resource\\x.jpg'], { ok: false, msg: '销售轮播广告图最多只能添加20张图片' }],
    ['a second logo is refused', logo, ['\\resource\\a.png'], ['\\resource\\b.png'], { ok: false, msg: '最多只能添加1张图片' }],
    ['a cancelled dialog changes nothing', logo, ['\\resource\\a.png'], [''], { ok: true, list: ['\\resource\\a.png'] }],
  ])('%s', (_, kind, current, picked, want) => {
    expect(addPictures(kind, current, picked)).toEqual(want);
  });
});

describe('saving a section', () => {
  it('sends every field in order and marks the changed ones', () => {
    const fields = [{ id: 'double_module' }, { id: 'show_vip' }];
    expect(rowsToSave(fields, { double_module: '1', show_vip: '0' }, { double_module: '0', show_vip: '0' })).toEqual([
      { SysVarId: 'double_module', SysVarValue: '1', IsChanged: true },
      { SysVarId: 'show_vip', SysVarValue: '0', IsChanged: false },
    ]);
  });
});
