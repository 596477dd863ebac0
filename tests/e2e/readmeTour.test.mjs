// The README's guided tour, step by step, on a new till of each flavour set up as the run command
// sets it up (no till parameters yet): the look asked first, the account login with the QR login
// behind F2, the shift list of the back-office store, the first-visit tour, the first sale with
// the codes, amounts, payment and change the README's table states, a browser reload keeping the
// bill, and Esc leaving for the login page. The figures are read from README.md itself, so the
// README cannot tell a newcomer what the program does not do.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, loginStatusTaken, pageTest, repoRoot } from './harness.mjs';
import { startCloudTill, startStoreTill } from './fakes.mjs';
import { goodsStored, idle } from './saleScreen.mjs';

const browser = () => context().browser;
const readme = readFileSync(join(repoRoot, 'README.md'), 'utf8');

/** The rows of the Markdown table that follows the heading `heading`, as arrays of cells. */
function tableAfter(heading) {
  const lines = readme.split('\n');
  const start = lines.findIndex((l) => l.trim() === heading);
  assert.ok(start >= 0, `README.md has no heading "${heading}"`);
  const rows = [];
  for (const line of lines.slice(start + 1)) {
    if (!line.startsWith('|')) {
      if (rows.length) break;
      continue;
    }
    rows.push(line.split('|').slice(1, -1).map((c) => c.trim()));
  }
  return rows.slice(2); // past the header and its rule
}

const sampleRow = (name) => {
  const row = tableAfter('## Sample data').find((r) => r[0] === name);
  assert.ok(row, `the sample data name no "${name}"`);
  return row;
};

// The first sale per flavour: {lines: [{code, amount}], total, paid, change}.
function firstSale(column) {
  const rows = tableAfter('### The first sale');
  const sale = { lines: [] };
  for (const r of rows) {
    if (r[0]) sale.lines.push({ code: r[0], amount: r[column] });
    else if (r[1] === 'total') sale.total = r[column];
    else if (r[1] === 'paid in cash') sale.paid = r[column];
    else if (r[1] === 'change') sale.change = r[column];
  }
  assert.ok(sale.lines.length && sale.total && sale.paid && sale.change, JSON.stringify(rows));
  return sale;
}

const cashierCell = sampleRow('Cashiers')[1];
const [, cashier, password] = cashierCell.match(/\*\*(\d+)\*\*[^,]*, password \*\*(\d+)\*\*/) ?? [];
const [, merchant] = sampleRow('Store')[2].match(/merchant \*\*(\d+)\*\*/) ?? [];

const flavours = [
  { name: 'back office', column: 2, start: (b) => startStoreTill(b, { 'pos.json': '{}' }), shift: true },
  { name: 'cloud', column: 3, start: (b) => startCloudTill(b, { 'pos.json': '{}' }), merchant, shift: false },
];

for (const flavour of flavours) {
  let till;
  before(async () => {
    till = await flavour.start(context().binary);
  });
  after(async () => {
    if (till) await till.stop();
  });

  pageTest(`the README's tour of the ${flavour.name} till goes as the README says`, browser, async (page) => {
    assert.ok(cashier && password && merchant, 'the README names no cashier, password or merchant');
    const sale = firstSale(flavour.column);

    // 1. A new till asks for its look first; Enter confirms.
    const statusTaken = loginStatusTaken(page);
    await page.goto(till.url);
    await page.waitForURL(/\/login$/, { timeout: limits.navigation });
    await statusTaken;
    const look = page.locator('.first-use-panel');
    await look.waitFor({ timeout: limits.action });
    assert.match(await look.innerText(), /欢迎使用，请先选择界面/);
    await page.keyboard.press('Enter');
    await look.waitFor({ state: 'detached', timeout: limits.action });

    // 2. The account login, the QR login behind F2, and the login itself.
    await page.locator('.account-field').waitFor({ timeout: limits.action });
    assert.equal(await page.locator('.qr-area').count(), 0);
    await page.keyboard.press('F2');
    await page.locator('.qr-area').waitFor({ timeout: limits.action });
    await page.keyboard.press('F2');
    await page.locator('.account-field').waitFor({ timeout: limits.action });
    if (flavour.merchant) await page.locator('.merchant-field').fill(flavour.merchant);
    await page.locator('.account-field').fill(cashier);
    await page.locator('.password-field').fill(password);
    await page.keyboard.press('F3');
    await page.locator('.agreement-box:checked').waitFor({ timeout: limits.action });
    await page.keyboard.press('Enter');

    // 3. The shift list of the back-office store; the cloud till asks for none.
    const reached = await Promise.race([
      page.waitForURL(/\/sales$/, { timeout: limits.navigation }).then(() => 'sales', () => null),
      page.locator('.shift-chooser').waitFor({ timeout: limits.navigation }).then(() => 'shift', () => null),
    ]);
    assert.equal(reached, flavour.shift ? 'shift' : 'sales');
    if (reached === 'shift') {
      assert.match(await page.locator('.shift-chooser').innerText(), /请选择班次/);
      await page.keyboard.press('Enter');
      await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
    }
    await goodsStored(page);

    // 4. The first-visit tour of three steps; Esc ends it.
    const tour = page.locator('.guide-tour');
    await tour.waitFor({ timeout: limits.action });
    assert.match(await tour.innerText(), /1 \/ 3/);
    await page.keyboard.press('Escape');
    await tour.waitFor({ state: 'detached', timeout: limits.action });

    // 5. The first sale's codes, each line at the README's amount.
    for (const [i, line] of sale.lines.entries()) {
      await idle(page);
      await page.locator('.sale-input').fill(line.code);
      await page.locator('.sale-input').press('Enter');
      const row = page.locator('.bill-line').nth(i);
      await row.waitFor({ timeout: limits.action });
      await row.locator('.col-money', { hasText: line.amount }).waitFor({ timeout: limits.action });
      // The line's amount comes first; a promotion's saving may follow it.
      const [amount] = (await row.locator('.col-money').innerText()).trim().split(/\s+/);
      assert.equal(amount, line.amount, line.code);
    }
    await idle(page);
    await page.locator('.total-amt', { hasText: sale.total }).waitFor({ timeout: limits.action });
    assert.equal((await page.locator('.total-amt').innerText()).trim(), `¥${sale.total}`);

    // A browser reload shows the same bill.
    await page.reload();
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
    await page.locator('.bill-line').nth(sale.lines.length - 1).waitFor({ timeout: limits.navigation });
    assert.equal(await page.locator('.bill-line').count(), sale.lines.length);
    await page.locator('.total-amt', { hasText: sale.total }).waitFor({ timeout: limits.action });

    // 6. The total key, the amount paid in cash, and the change on the "上一单" panel.
    await idle(page);
    await page.keyboard.press('+');
    await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
    await page.locator('.pay-remain', { hasText: sale.total }).waitFor({ timeout: limits.action });
    await page.locator('.pay-screen[aria-busy="false"]').waitFor({ timeout: limits.action });
    await page.locator('.pay-input').fill(sale.paid);
    await page.locator('.pay-input').press('Enter');
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
    const last = page.locator('.last-payment');
    await last.waitFor({ timeout: limits.action });
    assert.equal((await last.locator('.last-due').innerText()).trim(), sale.total);
    assert.equal((await last.locator('.last-paid').innerText()).trim(), sale.paid);
    assert.equal((await last.locator('.last-change').innerText()).trim(), sale.change);
    assert.equal(await page.locator('.bill-line').count(), 0);

    // 7. Esc asks whether to leave; Y logs out to the login page.
    await idle(page);
    await page.keyboard.press('Escape');
    const ask = page.locator('.common-dialog');
    await ask.waitFor({ timeout: limits.action });
    assert.match(await ask.innerText(), /请确认是否退出？/);
    await page.keyboard.press('y');
    await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  });
}
