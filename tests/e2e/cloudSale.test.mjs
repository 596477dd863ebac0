// A new cloud till as the run command starts it, without item.db, against the cloud platform's
// fake program: the first login downloads the store while the login page shows the download's
// steps, the sale screen opens and stays; an item sold in cash reaches the platform once, right
// after its save, and the arrival check marks it "2"; the data-exchange key shows one progress
// of 18 steps that ends well.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';
import { platformOpened } from './cloudTill.mjs';
import { idle, payKey, saleDbQuery, saleKey, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = cloudTillForFile();

const opened = () => platformOpened(till);

// Records in the page what the login's download dialog showed and every exchange record.
async function watchPage(page) {
  await page.evaluate(async () => {
    window.__seen = { dialog: 0, lines: 0, trans: [] };
    new MutationObserver(() => {
      const d = document.querySelector('.login-download');
      if (!d) return;
      window.__seen.dialog += 1;
      window.__seen.lines = Math.max(window.__seen.lines, d.querySelectorAll('.download-lines li').length);
    }).observe(document.body, { childList: true, subtree: true });
    const bridge = await import('/webshell/bridge.js');
    bridge.on('CallCommonFunc', (rec) => {
      if (rec && rec.FuncId === 'Trans') window.__seen.trans.push(rec.Data);
    });
  });
}
const seen = (page) => page.evaluate(() => window.__seen);

pageTest('a new till downloads at its first login, sells in cash and the platform gets the bill once', browser, async (page, t) => {
  await page.goto(till.url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await page.locator('.merchant-field').waitFor({ timeout: limits.action });
  await watchPage(page);
  await page.locator('.merchant-field').fill('860001');
  await page.locator('.account-field').fill('1001');
  await page.locator('.password-field').fill('1234');
  const box = page.locator('.agreement-box');
  if (!(await box.isChecked())) await box.check();
  await page.keyboard.press('Enter');
  const reached = await Promise.race([
    page.waitForURL(/\/sales$/, { timeout: limits.navigation }).then(() => 'sales', () => null),
    page.locator('.shift-chooser').waitFor({ timeout: limits.navigation }).then(() => 'shift', () => null),
  ]);
  if (reached === 'shift') {
    if (!(await page.locator('.shift-entry.selected').count())) await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  } else {
    assert.equal(reached, 'sales', 'the login reached neither the sale screen nor the shift list');
  }
  const login = await seen(page);
  assert.ok(login.dialog > 0, 'the login showed no download dialog');
  assert.ok(login.lines > 0, 'the download dialog listed no step');
  const steps = login.trans.filter((r) => r.TransType === '1');
  assert.ok(steps.some((r) => r.ItemCode === 'Attach' && r.ExecCode === '5'), JSON.stringify(steps.map((r) => r.Msg)));
  assert.ok(steps.every((r) => Number(r.Count) === 15));
  // The sale screen stays: nothing goes back a page after the download. Every move of the page
  // from here on is recorded and checked once the bill below is paid: a move the download's end
  // still had on its way arrives before the payment's own messages.
  const routes = [];
  page.on('framenavigated', (f) => {
    if (f === page.mainFrame()) routes.push(new URL(f.url()).pathname);
  });
  assert.match(page.url(), /\/sales$/);
  assert.equal(await page.locator('.login-download').count(), 0);
  const tour = page.locator('.guide-tour');
  if (await tour.isVisible().catch(() => false)) {
    await page.keyboard.press('Escape');
    await tour.waitFor({ state: 'detached' });
  }

  // One item sold in cash.
  await scan(page, '100002', 1);
  await toPayment(page);
  const paid = await payKey(page, 'rmb', '100');
  assert.equal(Number(paid.code), 200, paid.msg);
  const flowNo = (
    await until('the bill in sale.db', async () => {
      const r = saleDbQuery(till.workdir, 'select distinct flow_no from t_rm_payflow');
      return r.length ? r : null;
    })
  )[0].flow_no;
  const commits = () =>
    opened().then((all) =>
      all.filter((r) => r.action === 'bill/commit' && (r.body?.BillList ?? []).some((b) => b.BillNo === flowNo)),
    );
  await until('the bill at the platform', async () => (await commits()).length > 0);
  await until('the arrival check marking the bill 2', async () => {
    const flags = saleDbQuery(till.workdir, `select distinct com_flag from t_rm_payflow where flow_no = '${flowNo}'`);
    return flags.length === 1 && flags[0].com_flag === '2';
  });
  assert.equal((await commits()).length, 1, 'the bill was sent more than once');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  assert.deepEqual(
    routes.filter((r, i) => r !== (i ? routes[i - 1] : '/sales')),
    ['/pay', '/sales'],
    'the page went only to the payment screen and back after the download',
  );

  // The data-exchange key: one progress of 18 steps, opened and closed by the exchange.
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await idle(page);
  await page.evaluate(() => {
    window.__seen.trans = [];
  });
  const down = await saleKey(page, 'down');
  assert.equal(Number(down.code), 200, down.msg);
  const records = await until('the end of the exchange', async () => {
    const t = (await seen(page)).trans;
    return t.some((r) => String(r.ExecCode) === '2') ? t : null;
  });
  const counted = records.filter((r) => r.ExecCode === '3' || r.ExecCode === '5');
  assert.ok(counted.length >= 36, `${counted.length} step records`);
  assert.ok(counted.every((r) => Number(r.Count) === 18), JSON.stringify(counted.map((r) => r.Count)));
  assert.equal(Math.max(...counted.map((r) => Number(r.Current))), 18);
  assert.ok(counted.filter((r) => r.ExecCode === '5').every((r) => r.MsgType === '0'), JSON.stringify(counted.map((r) => r.Msg)));
  assert.equal(records.filter((r) => String(r.ExecCode) === '1').length, 1);
  t.diagnostic(JSON.stringify({ dialog: login.dialog, lines: login.lines, flowNo, steps: counted.length }));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  // The exchange sent the bill no second time.
  assert.equal((await commits()).length, 1);
});
