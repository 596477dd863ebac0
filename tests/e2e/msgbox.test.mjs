// The program's message box in the pages: the program opens it and waits, the test's key press
// comes back as the program's answer, and a reload of the pages while it waits releases the
// program's call with 400. The program is reached through its end-to-end probe (e2e.Probe), which
// the harness binds; the test calls it through the page-side bridge script.
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';

const browser = () => context().browser;

// Every event stream a page opens, so that a test can wait until the program knows the page: an
// event emitted before that reaches no page.
function trackEventStreams(page) {
  return page.addInitScript(() => {
    const Native = window.EventSource;
    window.__streams = [];
    window.EventSource = class extends Native {
      constructor(...args) {
        super(...args);
        window.__streams.push(this);
      }
    };
  });
}

/** Opens the pages and waits until the root layout listens to the program and every stream is open. */
async function openPages(page) {
  await page.goto(context().program.url);
  await readyPages(page);
}

async function readyPages(page) {
  await page.locator('.root-layout').waitFor({ state: 'attached', timeout: limits.navigation });
  await outcomes(page); // opens the test's own stream too
  await page.waitForFunction(
    () => window.__streams.length >= 2 && window.__streams.every((s) => s.readyState === 1),
    null,
    { timeout: limits.action },
  );
}

/** Makes the program open its message box; resolves with the program's outcome {code, msg, data}. */
function programMsgBox(page, msg, buttons, def) {
  return page.evaluate(
    async ([m, b, d]) => {
      const bridge = await import('/webshell/bridge.js');
      return bridge.call('e2e.Probe.ShowDialog', m, b, d);
    },
    [msg, buttons, def],
  );
}

/** Every outcome of the program's message boxes so far. */
function outcomes(page) {
  return page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('e2e.Probe.Outcomes');
  });
}

pageTest('the program opens a message box and the pressed key comes back as its answer', browser, async (page) => {
  await trackEventStreams(page);
  await openPages(page);

  const yes = programMsgBox(page, '第一行\n\n第二行', 'Yes|No', 'Yes');
  const dialog = page.locator('.common-dialog');
  await dialog.waitFor();
  assert.deepEqual(await dialog.locator('.dialog-line').allTextContents(), ['第一行', '第二行']);
  const labels = (await dialog.locator('.dialog-buttons button').allTextContents()).map((t) => t.trim());
  assert.deepEqual(labels, ['是 Y', '否 N']);
  await page.keyboard.press('y');
  assert.deepEqual(await yes, { code: 200, msg: '确定', data: 'Yes' });
  await dialog.waitFor({ state: 'detached' });

  // Escape with exactly "Yes" and "No" answers "No"; "OK|Panic" shows one button.
  const no = programMsgBox(page, '确认退出?', 'Yes|No', 'Yes');
  await dialog.waitFor();
  await page.keyboard.press('Escape');
  assert.deepEqual(await no, { code: 200, msg: '确定', data: 'No' });

  const ok = programMsgBox(page, '发生严重错误', 'OK|Panic', 'OK');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.dialog-buttons button').count(), 1);
  await page.keyboard.press('Enter');
  assert.deepEqual(await ok, { code: 200, msg: '确定', data: 'OK' });
});

pageTest('a reload of the pages while the program waits releases its call with 400', browser, async (page) => {
  await trackEventStreams(page);
  await openPages(page);
  const before = (await outcomes(page)).length;

  // The call's own promise dies with the page; the program's outcome is read afterwards.
  programMsgBox(page, '等待中', 'OK|Cancel', 'Cancel').catch(() => {});
  await page.locator('.common-dialog').waitFor();
  await page.reload();
  await readyPages(page);

  // The pages that got the call count as gone once the program has noticed their closed stream
  // (at its next heartbeat, 10 s) and the grace period (3 s) has passed without it reopening.
  const deadline = Date.now() + 30000;
  let after = await outcomes(page);
  while (after.length === before && Date.now() < deadline) {
    await sleep(200);
    after = await outcomes(page);
  }
  assert.equal(after.length, before + 1, 'the waiting call was not released');
  assert.deepEqual(after[after.length - 1], { code: 400, msg: '返回结果错误', data: '' });
  // The reloaded pages never got the call, so no dialog waits for an answer there.
  assert.equal(await page.locator('.common-dialog').count(), 0);
});
