// How the pages look at the till's 1366 x 768 on a till of the sample store with its member
// service: each page is opened the way the cashier opens it (or, for the pages a menu opens, by
// its route), in the light and the dark theme; every key button lies inside the screen, no
// selected row of a list, key or label fails axe-core's colour-contrast rule (4.5:1 for text
// below 18 px, 3:1 above), and each page is saved as a screenshot under build/e2e/pages/ to be
// looked at.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { before } from 'node:test';
import { AxeBuilder } from '@axe-core/playwright';
import { context } from './context.mjs';
import { limits, outDir, pageTest } from './harness.mjs';
import { memberStoreTillForFile } from './fakes.mjs';
import { idle, inEachTheme, logIn, memberOnBill, openBillQuery, openLogin, payInCash, payKey, saleKey, saleScreenFor, scan, toPayment } from './saleScreen.mjs';

const browser = () => context().browser;
const shots = join(outDir, 'pages');
const till = memberStoreTillForFile();

before(() => mkdirSync(shots, { recursive: true }));

const KEYS = '.page-key, .func-key, .pay-key, .shell-button, .el-button';
// The keys and the labels that name what the cashier reads: each must stand out of its ground.
const LEGIBLE = `${KEYS}, .total-key, .pay-cash, .menu-key, .last-payment, .page-panel-title, .money-figure, .page-field, .setting-field, .more-field`;
const SELECTED_ROWS = '.page-row.selected, .page-row.current, .page-row.chosen, .page-row[aria-selected="true"]';

/** The texts of the visible key buttons that reach outside the screen. */
function keysOutside(page) {
  return page.evaluate((selector) => {
    const out = [];
    for (const b of document.querySelectorAll(selector)) {
      const r = b.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      if (getComputedStyle(b).visibility === 'hidden') continue;
      if (r.left < 0 || r.top < 0 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
        out.push(`${b.textContent.trim()} at ${Math.round(r.left)},${Math.round(r.top)}`);
      }
    }
    return out;
  }, KEYS);
}

/** The texts of the elements of `selector` not wholly shown: outside the screen, or cut off by a
 *  part of the page that scrolls (below its fold). */
function unseen(page, selector) {
  return page.evaluate((sel) => {
    const out = [];
    for (const el of document.querySelectorAll(sel)) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      let hidden = r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5;
      for (let a = el.parentElement; a && !hidden; a = a.parentElement) {
        const style = getComputedStyle(a);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const box = a.getBoundingClientRect();
        hidden = r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5 || r.left < box.left - 0.5 || r.right > box.right + 0.5;
      }
      if (hidden) out.push(`${el.textContent.trim().slice(0, 24)} at ${Math.round(r.left)},${Math.round(r.top)}`);
    }
    return out;
  }, selector);
}

/** Looks at the page as `looked` does, and each element of `selector` wholly on the screen in
 *  both themes. */
async function lookedWhole(page, name, selector) {
  await inEachTheme(page, async (scheme) => {
    assert.deepEqual(await unseen(page, selector), [], `${name} (${scheme}): every ${selector} on the screen`);
  });
  await looked(page, name);
}

/** Sets `fields` of the pages' store `id`; resolves with the values they had. */
function setStore(page, id, fields) {
  return page.evaluate(
    ([storeId, values]) => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      const store = pinia._s.get(storeId);
      const was = {};
      for (const [k, v] of Object.entries(values)) {
        was[k] = store[k] === undefined ? null : JSON.parse(JSON.stringify(store[k]));
        store[k] = v;
      }
      return was;
    },
    [id, fields],
  );
}

/** What breaks the sale screen's "上一单" panel: its parts not on one line, its figures cut, or a
 *  part of the entry row outside it. */
function lastBillBroken(page) {
  return page.evaluate(() => {
    const panel = document.querySelector('.last-payment');
    const row = panel.closest('.entry-row');
    const out = [];
    const boxes = [];
    for (const el of panel.children) {
      const range = document.createRange();
      range.selectNodeContents(el);
      for (const r of range.getClientRects()) boxes.push({ text: el.textContent.trim(), r });
    }
    const top = Math.max(...boxes.map((b) => b.r.top));
    const bottom = Math.min(...boxes.map((b) => b.r.bottom));
    if (top >= bottom) out.push(`not on one line: ${boxes.map((b) => `${b.text} at y ${Math.round(b.r.top)}`).join(', ')}`);
    if (panel.scrollWidth > panel.clientWidth + 1) out.push(`cut: ${panel.scrollWidth} in ${panel.clientWidth}`);
    const edge = row.getBoundingClientRect();
    for (const el of row.children) {
      const r = el.getBoundingClientRect();
      if (r.left < edge.left - 0.5 || r.right > edge.right + 0.5) out.push(`${el.className} outside the entry row`);
    }
    return out;
  });
}

/** The page as it is now, in both themes: its keys inside the screen, its selected rows legible,
 *  and a screenshot of each theme. */
async function looked(page, name) {
  await inEachTheme(page, async (scheme) => {
    assert.deepEqual(await keysOutside(page), [], `${name} (${scheme}): every key inside 1366 x 768`);
    if (await page.locator(SELECTED_ROWS).count()) {
      const r = await new AxeBuilder({ page }).include(SELECTED_ROWS).withRules(['color-contrast']).analyze();
      const failed = r.violations.flatMap((v) => v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary}`));
      assert.deepEqual(failed, [], `${name} (${scheme}): the selected row legible`);
    }
    if (await page.locator(LEGIBLE).count()) {
      const r = await new AxeBuilder({ page }).include(LEGIBLE).withRules(['color-contrast']).analyze();
      const failed = r.violations.flatMap((v) => v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary.split('\n').pop().trim()}`));
      assert.deepEqual(failed, [], `${name} (${scheme}): every key and label legible`);
    }
    await page.screenshot({ path: join(shots, `${name}-${scheme}.png`) });
  });
}

/** Opens `path` as the router does on the browser's back and forward. */
async function openRoute(page, path) {
  await page.evaluate((p) => {
    history.pushState(history.state, '', p);
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  }, path);
  await page.waitForURL((u) => u.pathname === path, { timeout: limits.navigation });
}

/** Opens the page of the sale screen's key `funcId`, waits for `ready`, looks at it (or runs
 *  `within` there instead), and leaves it with Esc, which answers the key. */
async function lookedFromKey(page, funcId, ready, name, within = () => looked(page, name)) {
  await idle(page);
  const key = saleKey(page, funcId).catch((e) => e);
  await page.locator(ready).first().waitFor({ timeout: limits.navigation });
  await within();
  await page.keyboard.press('Escape');
  await key;
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
}

pageTest('every page shows its keys inside the screen and a legible selected row in both themes', browser, async (page, t) => {
  // The goods query (17), the recharge (25), the bill query (12), the reconciliation (7), the
  // password change (19).
  if (!(await saleScreenFor(page, t, till.program, [17, 25, 12, 7, 19]))) return;
  await scan(page, '6900000000001', 1);
  await looked(page, 'sales');

  await idle(page);
  assert.equal(Number((await saleKey(page, 'itq')).code), 200);
  await page.locator('.goods-row').nth(1).waitFor({ timeout: limits.action });
  await page.keyboard.press('ArrowDown');
  await looked(page, 'search');
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });

  await memberOnBill(page, '13800000001', { keepPage: true });
  await looked(page, 'member');
  await page.keyboard.press('F8');
  await page.locator('.recharge-offer').first().waitFor({ timeout: limits.navigation });
  await page.keyboard.press('ArrowRight');
  await looked(page, 'recharge');
  await page.keyboard.press('Escape');
  await page.locator('.member-query').waitFor({ timeout: limits.navigation });
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });

  await toPayment(page);
  await looked(page, 'pay');
  // The bill's member pays: the member key goes to the card payment at once.
  const paying = payKey(page, 'hyf', '').catch((e) => e);
  await page.locator('.member-pay').waitFor({ timeout: limits.navigation });
  await looked(page, 'memberPay');
  await page.keyboard.press('Escape');
  await paying;
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });

  const coupon = payKey(page, 'hxq', '').catch((e) => e);
  await page.locator('.voucher-page').waitFor({ timeout: limits.navigation });
  await looked(page, 'voucherverification');
  await page.keyboard.press('Escape');
  await coupon;
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });

  // The bill paid in cash, then found by the bill query and in the reconciliation.
  await payInCash(page);
  // The paid bill's "上一单" on one line; then with the longest figures a bill reaches and the
  // scale's reading beside it, set in the sale store where the payment and the scale put them.
  await page.locator('.last-payment').waitFor({ timeout: limits.action });
  assert.deepEqual(await lastBillBroken(page), [], 'the paid bill: 上一单');
  const was = await setStore(page, 'sales', {
    salesLastPrice: { PayFinished: true, TotalRemainAmt: 99999.99, PaedAmt: 199999.99, ChgAmt: 100000 },
    balance: { weight: 99.999, stable: true },
  });
  await page.locator('.last-change', { hasText: '100000.00' }).waitFor({ timeout: limits.action });
  await page.locator('.scale-weight').waitFor({ timeout: limits.action });
  for (const scheme of ['default', 'dark']) {
    await setStore(page, 'theme', { scheme });
    assert.deepEqual(await lastBillBroken(page), [], `the longest figures (${scheme}): 上一单`);
  }
  await looked(page, 'lastBill');
  // Touch mode puts the goods beside the bill: the row is narrower still.
  const mode = await setStore(page, 'software', { softwareType: 1 });
  await page.locator('.sale-screen.touch-mode .goods-column').waitFor({ timeout: limits.action });
  assert.deepEqual(await lastBillBroken(page), [], 'the longest figures beside the goods: 上一单');
  await looked(page, 'lastBillTouch');
  await setStore(page, 'software', mode);
  await page.locator('.sale-screen:not(.touch-mode)').waitFor({ timeout: limits.action });
  await setStore(page, 'sales', was);
  await page.locator('.scale-weight').waitFor({ state: 'detached', timeout: limits.action });
  await openBillQuery(page);
  await page.locator('.inquiry-line').first().waitFor({ timeout: limits.action });
  await looked(page, 'salesInquiry');
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
  await idle(page);
  await page.keyboard.press('F8');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('.detail-link').first().waitFor({ timeout: limits.action });
  await looked(page, 'cashierRecord');
  await page.locator('.detail-link').first().click();
  await page.waitForURL(/\/cashierRecordDetail$/, { timeout: limits.navigation });
  await page.locator('.detail-bill').first().click();
  await looked(page, 'cashierRecordDetail');
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
});

/** Logs in again as the cashier whose first visit, with its tour, was the first test's. */
async function loggedInAgain(page) {
  await openLogin(page, till.program);
  await logIn(page);
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
}

pageTest('the held bills, the queries and the pages of the sale screen\'s keys show their keys inside the screen and legible in both themes', browser, async (page) => {
  await loggedInAgain(page);

  // A held bill, listed by the hold key on the empty bill; before it is held, its line edited
  // on the page of its own that touch mode opens.
  await scan(page, '6900000000002', 1);
  const touch = await setStore(page, 'software', { softwareType: 1 });
  await page.locator('.sale-screen.touch-mode').waitFor({ timeout: limits.action });
  await lookedFromKey(page, 'num', '.change-info .line-editor', 'changeInfo');
  await setStore(page, 'software', touch);
  await page.locator('.sale-screen:not(.touch-mode)').waitFor({ timeout: limits.action });
  await idle(page);
  await page.keyboard.press('p');
  await page.locator('.bill-line').first().waitFor({ state: 'detached', timeout: limits.action });
  await idle(page);
  await page.keyboard.press('p');
  await page.locator('.held-bill').first().waitFor({ timeout: limits.navigation });
  await looked(page, 'pendingOrder');
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });

  // The stock of an item, the serial number of the phone, a new member, the salespersons and
  // the online orders.
  await idle(page);
  await page.keyboard.press('F6');
  await page.locator('#stock-input').fill('100001');
  await page.locator('#stock-input').press('Enter');
  await page.locator('.stock-row').first().waitFor({ timeout: limits.action });
  await looked(page, 'stock');
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
  await idle(page);
  await page.locator('.sale-input').fill('300001');
  await page.locator('.sale-input').press('Enter');
  await page.locator('.serial-field').waitFor({ timeout: limits.navigation });
  await looked(page, 'serialnumber');
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
  await lookedFromKey(page, 'vip', '.member-query', 'addMember', async () => {
    await page.keyboard.press('F6');
    await page.locator('.add-member').waitFor({ timeout: limits.navigation });
    await looked(page, 'addMember');
    await page.keyboard.press('Escape');
    await page.locator('.member-query').waitFor({ timeout: limits.navigation });
  });
  await lookedFromKey(page, 'dou', '.salesman-row', 'searchSalesman');
  await lookedFromKey(page, 'chp', '.change-password', 'changePassword');
  await lookedFromKey(page, 'wrd', '.order-row', 'microOrder');

  // The function menu (j).
  await idle(page);
  await page.keyboard.press('j');
  await page.locator('.menu-key').first().waitFor({ timeout: limits.navigation });
  // A key marked by the arrows reads as well as the others.
  await page.keyboard.press('ArrowRight');
  await page.locator('.menu-key.current').waitFor({ timeout: limits.action });
  await lookedWhole(page, 'menus', '.menu-key, .bar-key');
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
});

pageTest('the settings and the pages opened by their route show their keys inside the screen and legible in both themes', browser, async (page) => {
  await loggedInAgain(page);

  // The settings (F10) and their further parameters.
  await idle(page);
  await page.keyboard.press('F10');
  await page.locator('.setting-field').first().waitFor({ timeout: limits.navigation });
  await looked(page, 'setting');
  for (const section of ['hotkey', 'print', 'device', 'scale', 'bank', 'theme']) {
    await page.locator(`.menu-item[data-section="${section}"]`).click();
    await page.locator(`.menu-item.current[data-section="${section}"]`).waitFor({ timeout: limits.action });
    await page.locator('.setting-loading').waitFor({ state: 'detached', timeout: limits.action });
    if (section === 'hotkey') {
      await page.locator('.hotkey-row').first().waitFor({ timeout: limits.action });
      await lookedWhole(page, 'setting-hotkey', '.hotkey-row');
    } else {
      await looked(page, `setting-${section}`);
    }
  }
  await page.locator('.menu-item[data-section="pos"]').click();
  await page.locator('.setting-link', { hasText: '预设商品' }).click();
  await page.locator('.preset-page').waitFor({ timeout: limits.navigation });
  await looked(page, 'goodsPreset');
  await openRoute(page, '/settingmore');
  await page.locator('.more-field').first().waitFor({ timeout: limits.navigation });
  await lookedWhole(page, 'settingmore', '.more-field');

  // The pages a menu or the payment core opens, by their route.
  for (const [path, shown] of [
    ['/customPay', '.custom-pay'],
    ['/mobilePayHX', '.mobile-pay-hx'],
    ['/salesmanAuth', '.salesman-auth'],
    ['/template', '.template-page'],
    ['/templateAdd', '.template-add-name'],
    ['/aiStudyData', '.ai-study-data'],
    ['/addPic', '.pic-page'],
    ['/addGood', '.add-good'],
    ['/AiLearn', '.ai-learn'],
    ['/AiRectify', '.ai-rectify'],
    ['/help', '.help-row'],
    ['/test', '.page-frame'],
    // Last: its opening look-up answers with a message box that stays over the page.
    ['/integralexchange', '.integral-exchange'],
  ]) {
    await openRoute(page, path);
    await page.locator(shown).first().waitFor({ timeout: limits.navigation });
    await looked(page, path.slice(1));
  }
});

pageTest('the login shows its keys inside the screen and legible in both themes', browser, async (page) => {
  await openLogin(page, till.program);
  if (!(await page.locator('.account-field').isVisible())) await page.keyboard.press('F2');
  await page.locator('.agreement-box').waitFor({ timeout: limits.action });
  await looked(page, 'login');
});

pageTest('the pages answer the browser\'s icon request with the till\'s icon', browser, async (page) => {
  await page.goto(till.program.url);
  const r = await page.request.get(`${till.program.origin}/favicon.ico`);
  assert.equal(r.status(), 200);
  assert.equal(r.headers()['content-type'], 'image/x-icon');
  assert.ok((await r.body()).length > 0);
});
