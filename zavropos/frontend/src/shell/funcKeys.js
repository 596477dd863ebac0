// Where the function keys (rows of LoadHotKey) are shown: a key is shown when it is visible or
// placed in the middle menu ("7"); each digit of its Location names an area; keys are ordered by
// FuncIndex.

function sorted(list) {
  return [...list].sort((a, b) => Number(a.FuncIndex || 0) - Number(b.FuncIndex || 0));
}

/** True when the key is shown at all. */
export function isShownKey(f) {
  return !!f && (f.IsVisible === true || f.IsVisible === 1 || f.IsVisible === '1' || String(f.Location || '').includes('7'));
}

/** The shown keys grouped by area digit: {"1": [...], "2": [...], ...}, each ordered by FuncIndex. */
export function keysByArea(list) {
  const areas = {};
  for (const f of sorted((list || []).filter(isShownKey))) {
    const digits = new Set(String(f.Location || '').match(/[0-9]/g) || []);
    for (const d of digits) (areas[d] ||= []).push(f);
  }
  return areas;
}

/**
 * The areas of the sale screen: bottom bar, top menu, total button, full menu list, member
 * button, middle menu groups (each key at "7" with the keys of its FuncGroup that are not at
 * "7", "qt" left out), operation menu and side bar.
 */
export function saleKeyAreas(list) {
  const a = keysByArea(list);
  const shown = sorted((list || []).filter(isShownKey));
  const middle = (a['7'] || []).map((head) => ({
    head,
    keys: shown.filter(
      (f) => f !== head && f.FuncId !== 'qt' && String(f.FuncGroup || '') === String(head.FuncGroup || '') &&
        !String(f.Location || '').includes('7'),
    ),
  }));
  return {
    bottomBar: a['1'] || [],
    topMenu: a['2'] || [],
    totalKey: (a['3'] || [])[0] || null,
    menuList: a['4'] || [],
    memberKey: (a['6'] || [])[0] || null,
    middleGroups: middle,
    operationMenu: a['8'] || [],
    sideBar: a['9'] || [],
  };
}

/** The areas of the payment screen: the fixed tender buttons ("1") and the further tenders ("0"). */
export function payKeyAreas(list) {
  const a = keysByArea(list);
  return { fixed: a['1'] || [], further: a['0'] || [] };
}

/** The pictures of a fixed tender button: a PicCode holding "|" names several. */
export function keyPictures(f) {
  return String((f && f.PicCode) || '')
    .split('|')
    .filter((s) => s !== '');
}
