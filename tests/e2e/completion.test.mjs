// One bill paid in cash to its end on a till of the sample store: log in, scan two items, total,
// pay part in cash and the rest with change; the bill is finished with its change row, the next
// bill starts with the next flow number, sale.db holds the bill once, the hourly logs hold its
// lines and the journal of unfinished bills is empty. And a bill a crash left finished in the
// journal is saved into sale.db when the till starts again.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startStoreTill, storeTillForFile } from './fakes.mjs';
import { billNumbers, money, payKey, saleDbQuery, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

pageTest('a cash bill with change is finished, saved once and followed by the next bill', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [22]))) return;
  await scan(page, '6900000000001', 1); // 2.00
  await scan(page, '100002', 2); // 2.50
  await toPayment(page);
  const part = await payKey(page, 'rmb', '2');
  assert.equal(Number(part.code), 200, part.msg);
  const rest = await payKey(page, 'rmb', '5');
  assert.equal(Number(rest.code), 200, rest.msg);

  const rows = await until('the bill in sale.db', async () => {
    const r = saleDbQuery(till.program.workdir, 'select flow_no, sell_way, pay_way, pay_amount from t_rm_payflow order by flow_id');
    return r.length ? r : null;
  });
  const flowNo = rows[0].flow_no;
  assert.ok(rows.every((r) => r.flow_no === flowNo));
  t.diagnostic(JSON.stringify({ part, rest, rows }));
  const lines = saleDbQuery(
    till.program.workdir,
    `select item_no, flow_id, sale_money from t_rm_saleflow where flow_no = '${flowNo}' order by flow_id`,
  );
  assert.deepEqual(
    lines.map((l) => [l.item_no, l.flow_id]),
    [
      ['100001', 1],
      ['100002', 2],
    ],
  );
  const due = money(lines.reduce((s, l) => s + Number(l.sale_money), 0));
  assert.equal(money(rows.reduce((s, r) => s + Number(r.pay_amount), 0)), due);
  assert.equal(saleDbQuery(till.program.workdir, 'select count(distinct flow_no) as n from t_rm_payflow')[0].n, 1);

  const pending = join(till.program.workdir, 'pending');
  assert.ok(!existsSync(pending) || readdirSync(pending).length === 0, 'the journal is empty');
  const bak = join(till.program.workdir, 'databak');
  const sales = readdirSync(bak).filter((f) => f.endsWith(' saleflow.txt'));
  assert.ok(sales.some((f) => readFileSync(join(bak, f), 'utf8').includes(flowNo)));

  // The next bill: the sale screen again, empty, and its bill gets the next number.
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.bill-line').first().waitFor({ state: 'detached', timeout: limits.action });
  await scan(page, '100002', 1);
  await toPayment(page);
  const next = await payKey(page, 'rmb', '2.5');
  assert.equal(Number(next.code), 200, next.msg);
  const numbers = await billNumbers(till.program.workdir, 2, 'the second bill in sale.db');
  assert.equal(numbers[0], flowNo);
  assert.equal(Number(numbers[1].slice(-5)), Number(flowNo.slice(-5)) + 1);
});

pageTest('a finished bill left in the journal is saved when the till starts', browser, async (page, t) => {
  const flowNo = '00011001261219T0099';
  // As a till writes it: every row and line names its cashier, without whom no bill is saved.
  const line = (id, item) => ({ flow_no: flowNo, flow_id: id, branch_no: '0001', item_no: item, sale_qnty: 1, sale_money: 2, oper_id: '1001' });
  const record = {
    flow_no: flowNo,
    finished: true,
    marks: { logs_begun: true, logs_done: true },
    bill: { SaleList: [line(1, '100001'), line(2, '100002')] },
    pay: { PayList: [{ flow_no: flowNo, flow_id: 1, branch_no: '0001', sell_way: 'A', pay_way: 'RMB', pay_amount: 4, oper_id: '1001', cashier_no: '1001' }] },
  };
  const crashed = await startStoreTill(context().binary, { [`pending/${flowNo}.json`]: JSON.stringify(record) });
  try {
    if (!(await saleScreenFor(page, t, crashed, []))) return;
    const saved = await until('the replayed bill in sale.db', async () => {
      const r = saleDbQuery(crashed.workdir, `select count(*) as n from t_rm_saleflow where flow_no = '${flowNo}'`);
      return r.length && r[0].n === 2 ? r : null;
    });
    assert.equal(saved[0].n, 2);
    assert.equal(saleDbQuery(crashed.workdir, `select count(*) as n from t_rm_payflow where flow_no = '${flowNo}'`)[0].n, 1);
    assert.equal(readdirSync(join(crashed.workdir, 'pending')).length, 0);
  } finally {
    await crashed.stop();
  }
});
