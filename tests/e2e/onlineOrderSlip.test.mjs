// An online order's slips on a till whose receipt printer is a pseudo-terminal (the run command's
// printer program, named COM2): 打印 on an order of "/microOrder" puts the customer's copy and the
// shop's copy, each with the order's item, on the terminal.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { printerTillForFile } from './printerTill.mjs';
import { idle, saleKey, saleScreenFor, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = printerTillForFile();
const printed = () => till.printed();

pageTest('打印 prints both copies of an online order on the receipt printer', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [48]))) return;
  await idle(page);
  const opened = await saleKey(page, 'wrd');
  assert.equal(Number(opened.code), 200, opened.msg);
  await page.waitForURL(/\/microOrder/, { timeout: limits.navigation });
  const print = page.locator('.order-row[data-order="WD1001"] .order-action[data-action="打印"]');
  await print.waitFor({ timeout: limits.action });
  await print.click();

  await until('both copies on the printer', () => printed().includes('顾客联') && printed().includes('商家联'));
  const text = printed();
  assert.ok(text.indexOf('顾客联') < text.indexOf('商家联'), 'the customer copy comes first');
  const item = '样例商品';
  assert.ok(text.indexOf(item, text.indexOf('顾客联')) < text.indexOf('商家联'), 'the customer copy lists the item');
  assert.ok(text.indexOf(item, text.indexOf('商家联')) > 0, 'the shop copy lists the item');
});
