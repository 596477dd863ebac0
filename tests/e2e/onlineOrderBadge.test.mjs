// The count of new online orders on the sale screen's order key, on a till of its own that
// downloaded the sample store (two orders not yet taken to a till): an order that comes in at the
// back office shows in the key's badge when the counts are next refreshed, after a bill is held
// and on the sale screen's own refresh half a minute after it starts, without any key.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, saleScreenFor, scan } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();
// A till of its own for the refresh on its own, so that no earlier sale screen started its clock.
const quiet = storeTillForFile();

// A new order at the sample back office of `program`, not yet taken to a till.
async function newOrder(program, sheetNo) {
  const r = await fetch(`${program.officeUrl}fake/neworder?sheet_no=${sheetNo}`, { method: 'POST', body: '""' });
  assert.equal(r.status, 200, await r.text());
}

// The order key in the side bar (the logo shows it) and the hold key in the bottom bar.
const keys = { wrd: '.side-bar > .func-key[data-func="wrd"]', gdj: '.bottom-bar .func-key[data-func="gdj"]' };

async function showSideBar(page) {
  if (!(await page.locator('.side-bar').isVisible())) await page.locator('.logo-button').click();
  await page.locator(keys.wrd).waitFor({ timeout: limits.action });
}

async function badgeShows(page, funcId, text, timeout) {
  await page.waitForFunction(
    ([key, want]) => {
      const el = document.querySelector(`${key} .func-counter`);
      return el && el.textContent.trim() === want;
    },
    [keys[funcId], text],
    { timeout },
  );
}

pageTest('an order that comes in at the back office shows in the order key\'s badge once a bill is held', browser, async (page, t) => {
  // Holding a bill (8).
  if (!(await saleScreenFor(page, t, till.program, [8]))) return;
  await showSideBar(page);

  await newOrder(till.program, 'WD2001');
  await scan(page, '100002', 1);
  await idle(page);
  await page.keyboard.press('p');
  await page.waitForFunction(() => document.querySelectorAll('.bill-line').length === 0, null, { timeout: limits.action });
  // The two orders of the sample store waiting to be taken and the new one; one bill held.
  await badgeShows(page, 'wrd', '3', limits.action);
  await badgeShows(page, 'gdj', '1', limits.action);
});

pageTest('the order key\'s badge shows the back office\'s count on its own half a minute after the sale screen starts', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, quiet.program, []))) return;
  await showSideBar(page);
  await newOrder(quiet.program, 'WD2002');
  // No key is pressed: the refresh comes every 30 seconds from the sale screen's start.
  await badgeShows(page, 'wrd', '3', 35000);
  assert.equal(await page.locator(`${keys.gdj} .func-counter`).count(), 0, 'no bill is held');
});
