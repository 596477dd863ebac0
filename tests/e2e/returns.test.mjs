// A free return on the sample store's till: the return key asks whether the return goes by an
// earlier bill, "No" puts the screen in return mode, an item scanned then is a returned line, and
// at the total key the payment core receives a return bill with that line. The return by bill is
// bound too (its cases run against the sale core's own tests).
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { billInPayment, idle, money, saleScreenFor, scan } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

pageTest('a free return reaches the payment core as a return bill', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [1, 22]))) return;
  // The return by bill is the program's own: without lines it gives nothing back.
  const empty = await page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('sale.Sale.RetBySheet', { source: '', flow_no: 'F001', goods_list: [] });
  });
  assert.deepEqual([Number(empty.code), empty.msg], [400, '当前无退货商品或退货数量为0']);

  await idle(page);
  await page.keyboard.press('a'); // the return key
  const dialog = page.locator('.common-dialog');
  await dialog.waitFor();
  assert.deepEqual(await dialog.locator('.dialog-line').allTextContents(), ['是否按单退货?']);
  await page.keyboard.press('n');
  await dialog.waitFor({ state: 'detached' });
  await page.locator('.sale-screen.return-mode .mode-label', { hasText: '退货' }).waitFor();

  await scan(page, '100001', 1); // sold at 2.00
  await idle(page);
  await page.keyboard.press('+');
  const bill = await billInPayment(page);
  assert.equal(bill.CurSaleWay, 'B');
  assert.equal(bill.IsReturnBySheet, false);
  const lines = bill.SaleList.map((l) => [l.item_no, l.sell_way, money(l.sale_qnty), money(l.sale_price), money(l.sale_money)]);
  assert.deepEqual(lines, [['100001', 'B', 1, 2, 2]]);
  assert.equal(money(bill.TotalAmt), 2);
});
