// The customer display beside a till of the sample store with the display on and the bill list
// shown: the sale screen starts Oriaview from the till's folder; its page shows the header, the
// scanned lines with the till's total, and the amount due once the total key opens the payment.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { context } from './context.mjs';
import { freeFixedPort, limits, newPage, pageTest, screenshotDir } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, money, saleScreenFor, scan, until } from './saleScreen.mjs';

const browser = () => context().browser;
const store = storeTillForFile(
  {
    'pos.json': JSON.stringify({
      pos: {
        pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', double_module: '1', show_item_list: '1',
        show_vip: '1', qr_code: 'resource/qr.png',
      },
    }),
  },
  // The display binds its port only once the sale screen starts it.
  { OriaviewPort: String(await freeFixedPort()) },
);
const till = () => store.program;
// The member box's registration picture: a small black-and-white square, as a QR code is.
const qrPicture = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAABUAAAAVCAAAAACMfPpKAAAAH0lEQVR4nGNgYGD4//8/GslAiiimEIgkRXTUDVRyAwAyRNcpG6VgYwAAAABJRU5ErkJggg==',
  'base64',
);

/** The display's test build (it writes its pages' address down) beside the till's in the build tree. */
function displayBinary() {
  return resolve(dirname(context().binary), '..', 'oriaview', 'Oriaview-e2e');
}

pageTest('the display shows the header, the scanned lines with their total and the amount due', browser, async (page, t) => {
  const work = till().workdir;
  copyFileSync(displayBinary(), join(work, 'Oriaview'));
  chmodSync(join(work, 'Oriaview'), 0o755);
  mkdirSync(join(work, 'resource'), { recursive: true });
  writeFileSync(join(work, 'resource', 'qr.png'), qrPicture);
  if (!(await saleScreenFor(page, t, till(), [22]))) return;

  const probe = join(work, 'e2e-oriaview-url');
  await until('the display has started', () => existsSync(probe) && readFileSync(probe, 'utf8').includes('\n'));
  const display = await newPage(browser());
  try {
    await display.goto(readFileSync(probe, 'utf8').split('\n')[0]);
    await display.locator('[data-test=header]').waitFor({ timeout: limits.navigation });
    await display.locator('[data-test=sales]').waitFor({ timeout: limits.action });

    await display.setViewportSize({ width: 1366, height: 768 });
    mkdirSync(screenshotDir, { recursive: true });
    await display.locator('.empty').waitFor({ timeout: limits.action });
    const emptyHeight = await display.locator('.empty').evaluate((e) => e.getBoundingClientRect().height);
    assert.ok(emptyHeight < 120, `the idle text keeps to its row (${emptyHeight} px)`);
    await display.screenshot({ path: join(screenshotDir, 'display-idle.png') });

    for (let i = 1; i <= 12; i += 1) await scan(page, String(100000 + i), i);
    await display.waitForFunction(() => document.querySelectorAll('[data-test=row]').length === 12, null, {
      timeout: limits.action,
    });
    const inView = await display.evaluate(() => {
      const list = document.querySelector('.rows').getBoundingClientRect();
      return [...document.querySelectorAll('[data-test=row]')].filter((r) => {
        const b = r.getBoundingClientRect();
        return b.top >= list.top - 1 && b.bottom <= list.bottom + 1;
      }).length;
    });
    assert.ok(inView >= 8, `at least eight lines in view beside the member box, saw ${inView}`);
    assert.ok(await display.locator('[data-test=member]').isVisible(), 'the member box is shown');
    await display.waitForFunction(() => document.querySelector('[data-test=member-qr]')?.naturalWidth > 0, null, {
      timeout: limits.action,
    });
    await display.screenshot({ path: join(screenshotDir, 'display-twelve-lines.png') });
    const tillTotal = money((await page.locator('.total-amt').textContent()).replace(/[^\d.-]/g, ''));
    const totals = (await display.locator('[data-test=totals]').textContent()).trim();
    assert.match(totals, /合计：/);
    assert.equal(money(totals.match(/合计：￥([\d.-]+)/)[1]), tillTotal);

    await idle(page);
    await page.keyboard.press('+');
    await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
    await display.locator('[data-test=pay]', { hasText: '应收：' }).waitFor({ timeout: limits.action });
    const due = (await display.locator('[data-test=pay] .due').textContent()).trim();
    assert.equal(money(due.replace(/[^\d.-]/g, '')), tillTotal);
  } finally {
    await display.context().close();
  }
});
