// The AI recognition at the scale, on touch-mode tills of their own that downloaded the sample
// store, with a recognition program's stand-in in their folder (YY's "sdk", SF's "shifang/bin")
// and the program's test reader weighing the number in "e2e-scale-weight". A weight put on the
// scale is recognised: the candidates fill the "Ai识别" class, a tap sells the chosen one at the
// weight and the program is told which candidate was taken; the weight taken off empties the
// class, and a failed recognition is asked again. The learning page takes the program's study
// photo of a sold item (after a failed one), makes it the item's picture and saves it, and clears
// what was learned once the cashier agrees. The study data another till uploaded is fetched and
// handed to the program, merged or overwriting, its refusal shown. A download of the recognition
// program from the maker stops the running one before its files are replaced.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { context } from './context.mjs';
import { freePort, limits, pageTest } from './harness.mjs';
import { join, startMaker, startStoreTill } from './fakes.mjs';
import { idle, saleKey, saleScreenFor, until } from './saleScreen.mjs';
import {
  AI_PROGRAMS,
  aiAsked,
  aiProgramBinary,
  aiRequests,
  installAiProgram,
  openAiSettings,
  runningPrograms,
  setAiScript,
} from './aiProgram.mjs';

const browser = () => context().browser;
const SCALE_ITEM = '20001'; // 散装苹果, 12.80 a kilogram
const PIECE_ITEM = '100001'; // 样例商品1, sold by the piece

/** The program's answer to a recognition: `codes` found, under the recognition id `id`. */
const recognised = (id, codes) => ({
  status: { code: 1, msg: '' },
  identifyID: id,
  pluList: codes.map((code) => ({ code, name: '' })),
});

/** A till recognising through the stand-in of program `kind` on a port of its own, weighing `kg`
 *  at first. */
async function recognisingTill(kg, script, storeArgs = [], config = {}, kind = 'YY') {
  const port = await freePort();
  const link =
    kind === 'YY'
      ? { ai_yy_port: String(port) }
      : // The SF program needs no settling time here.
        { ai_sf_port: String(port), ai_sf_initwait: '0' };
  const till = await startStoreTill(
    context().binary,
    {
      'pos.json': JSON.stringify({
        pos: {
          pos_theme_mode: '2',
          touchmode: '1',
          login_qr_status: '0',
          weight_com_machine: 'ACS15',
          weight_com_port: 'COM1',
          // The weight on the scale goes on the line unasked.
          pos_is_showwgt: '0',
          ai_balance_type: AI_PROGRAMS[kind].type,
          ai_matchrange: '1:所有商品',
          ...link,
        },
      }),
      'e2e-scale-weight': `${kg}\n`,
    },
    config,
    storeArgs,
  );
  // In place before the login page opens: the start-up starts and initialises the program then.
  installAiProgram(context().binary, till.workdir, kind, kind === 'SF' ? { sfPort: port, ...script } : script);
  return till;
}

const weigh = (till, kg) => writeFileSync(join(till.workdir, 'e2e-scale-weight'), `${kg}\n`);

// Each program's words for the recognition, its init and the sale's mark.
const kinds = [
  {
    kind: 'YY',
    init: '/grpc/init',
    match: '/grpc/ai/matching',
    mark: '/grpc/ai/mark',
    replies: (id, codes) => ({ '/grpc/ai/matching': recognised(id, codes) }),
    marked: (b) => ({ id: b.identifyID, kind: b.markType, code: b.plu.code, name: b.plu.name }),
  },
  {
    kind: 'SF',
    init: 100,
    match: 200,
    mark: 201,
    replies: (id, codes) => ({
      200: { status: 0, requestId: id, data: JSON.stringify(codes.map((code) => ({ code, name: '' }))) },
    }),
    marked: (f) => ({ id: f.requestId, kind: 4, code: JSON.parse(f.data).code, name: JSON.parse(f.data).name }),
  },
];

for (const k of kinds) {
  pageTest(`${k.kind}: a weighed item is recognised, a tap on a candidate sells it at the weight and the program learns it`, browser, async (page, t) => {
    const till = await recognisingTill('0.000', { replies: k.replies('R-apple', [SCALE_ITEM, PIECE_ITEM]) }, [], {}, k.kind);
    try {
      if (!(await saleScreenFor(page, t, till, []))) return;
      // The recognition's class leads the class bar and is empty before anything was weighed.
      await page.locator('.class-tab.current[data-cls="aimatch"]').waitFor({ timeout: limits.action });
      assert.equal(await page.locator('.good').count(), 0);
      await until('the program initialised', () => aiAsked(till.workdir, k.kind, k.init).length > 0);

      weigh(till, '0.750');
      await page.locator('.scale-weight', { hasText: '0.750' }).waitFor({ timeout: limits.action });
      const apple = page.locator('.good[data-item="20001"]');
      await apple.waitFor({ timeout: limits.action });
      // Both candidates are shown, in item-number order, with the till's own names and prices.
      assert.deepEqual(
        await page.locator('.good').evaluateAll((els) => els.map((e) => e.dataset.item)),
        [PIECE_ITEM, SCALE_ITEM],
      );
      assert.match(await apple.textContent(), /散装苹果/);
      assert.match(await apple.textContent(), /12\.80/);
      assert.ok(aiAsked(till.workdir, k.kind, k.match).length >= 1);

      await idle(page);
      await apple.click();
      const line = page.locator('.bill-line').nth(0);
      await line.waitFor({ timeout: limits.action });
      assert.ok((await line.textContent()).includes(SCALE_ITEM));
      assert.equal((await line.locator('.qty-value').textContent()).trim(), '0.750');
      assert.equal((await line.locator('.col-money').textContent()).trim(), '9.60');
      assert.equal(await page.locator('.bill-line').count(), 1);

      // The program is told which candidate of its recognition was sold.
      const marks = await until('the sale marked', () => {
        const m = aiAsked(till.workdir, k.kind, k.mark);
        return m.length ? m : null;
      });
      assert.deepEqual(k.marked(marks[0]), { id: 'R-apple', kind: 4, code: SCALE_ITEM, name: '散装苹果' });

      // The weight taken off the scale empties the class.
      weigh(till, '0.000');
      await page.locator('.good').first().waitFor({ state: 'detached', timeout: limits.action });
    } finally {
      await till.stop();
    }
  });
}

pageTest('a failed recognition leaves the class empty and the next weighing is recognised', browser, async (page, t) => {
  const till = await recognisingTill('0.000', { fail: ['/grpc/ai/matching'] });
  try {
    if (!(await saleScreenFor(page, t, till, []))) return;
    await page.locator('.class-tab.current[data-cls="aimatch"]').waitFor({ timeout: limits.action });
    await until('the program initialised', () => aiRequests(till.workdir, '/grpc/init').length > 0);

    weigh(till, '0.500');
    await until('a recognition asked', () => aiRequests(till.workdir, '/grpc/ai/matching').length > 0);
    await page.locator('.scale-weight', { hasText: '0.500' }).waitFor({ timeout: limits.action });
    assert.equal(await page.locator('.good').count(), 0);

    // The program answers again; the next rise of the weight is recognised.
    setAiScript(till.workdir, { replies: { '/grpc/ai/matching': recognised('R-2', [SCALE_ITEM]) } });
    weigh(till, '0.900');
    await page.locator('.scale-weight', { hasText: '0.900' }).waitFor({ timeout: limits.action });
    await page.locator('.good[data-item="20001"]').waitFor({ timeout: limits.action });
    await idle(page);
    await page.locator('.good[data-item="20001"]').click();
    const line = page.locator('.bill-line').nth(0);
    await line.waitFor({ timeout: limits.action });
    assert.equal((await line.locator('.qty-value').textContent()).trim(), '0.900');
  } finally {
    await till.stop();
  }
});

// A few bytes standing for the camera's photo (the page shows it, the till stores it as sent).
const PHOTO = Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0xff, 0xd9]);

pageTest('the learning page takes a photo of a sold item after a failed one, makes it the picture, saves it and clears what was learned', browser, async (page, t) => {
  // The camera fails first.
  const till = await recognisingTill('0.000', { fail: ['/grpc/study/mode/matching'] });
  try {
    if (!(await saleScreenFor(page, t, till, []))) return;
    await until('the program initialised', () => aiRequests(till.workdir, '/grpc/init').length > 0);
    await page.locator('.class-tab[data-cls="01"]').click();
    await page.locator('.good[data-item="100001"]').waitFor({ timeout: limits.action });
    await idle(page);
    await page.locator('.good[data-item="100001"]').click();
    await page.locator('.bill-line').nth(0).waitFor({ timeout: limits.action });

    await idle(page);
    void saleKey(page, 'AiStudy');
    await page.waitForURL(/\/AiLearn$/, { timeout: limits.navigation });
    await page.locator('.ai-good.chosen', { hasText: '100001' }).waitFor({ timeout: limits.action });
    await page.locator('.photo-button').click();
    await page.locator('.el-notification__content', { hasText: '配置学习数据出错' }).first().waitFor({ timeout: limits.action });
    assert.equal(await page.locator('.ai-photo').count(), 0);

    // Taken again once the camera answers.
    setAiScript(till.workdir, {
      replies: {
        '/grpc/study/mode/matching': { status: { code: 1, msg: '' }, identifyID: 'P-1', imgData: PHOTO.toString('base64') },
      },
    });
    await page.locator('.photo-button').click();
    const photo = page.locator('.ai-photo[data-id="P-1"]');
    await photo.waitFor({ timeout: limits.action });
    assert.match(await page.locator('.ai-good.chosen').textContent(), /\(1\)/);

    // A double click makes the photo the item's picture.
    await photo.dblclick();
    const picture = join(till.workdir, 'ItemImage', '100001.jpg');
    await until('the picture stored', () => existsSync(picture) && readFileSync(picture).equals(PHOTO));

    await page.locator('.save-button').click();
    await page.getByText('保存成功').first().waitFor({ timeout: limits.action });
    const saved = aiRequests(till.workdir, '/grpc/study/mode/mark');
    assert.equal(saved.length, 1);
    const body = JSON.parse(saved[0].body);
    assert.deepEqual(body.identifyIDList, ['P-1']);
    assert.equal(body.plu.code, '100001');
    // The saved photos leave the list.
    await photo.waitFor({ state: 'detached', timeout: limits.action });

    // Clearing what was learned asks first: Yes clears the item's study data, No sends nothing.
    const cleared = () => aiRequests(till.workdir, '/grpc/delete/plu/study/data');
    for (const c of [
      { key: 'y', sent: 1 },
      { key: 'n', sent: 1 },
    ]) {
      await page.locator('.clear-button').click();
      const dialog = page.locator('.common-dialog', { hasText: '确认是否要清除学习该商品？' });
      await dialog.waitFor({ timeout: limits.action });
      await page.keyboard.press(c.key);
      await dialog.waitFor({ state: 'detached', timeout: limits.action });
      if (c.key === 'y') await page.getByText('删除成功!').first().waitFor({ timeout: limits.action });
    }
    await page.keyboard.press('Escape');
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
    assert.equal(cleared().length, 1);
    assert.match(cleared()[0].body, /"code":"100001"/);
  } finally {
    await till.stop();
  }
});

pageTest('the study data of another till is fetched and handed to the program, merged or overwriting, a refusal shown', browser, async (page) => {
  const till = await recognisingTill('0.000', {}, ['--study']);
  try {
    await openAiSettings(page, till);
    await until('the program initialised', () => aiRequests(till.workdir, '/grpc/init').length > 0);
    // The tab as the cashier reads it: its name, its fields and its tools.
    assert.equal((await page.locator('[data-tab="ai"]').textContent()).trim(), 'AI设置');
    const form = page.locator('[data-form="ai"]');
    for (const label of ['识别个数', '类别范围']) await form.locator('.field-label', { hasText: label }).waitFor();
    const range = page.locator('[data-field="ai_clsrange"] input');
    assert.ok(await range.isVisible(), 'the class range is an input');
    assert.equal(await range.getAttribute('placeholder'), '示例：01/02/03，空为全部类别');
    for (const tool of ['下载SDK', '下载图片库', '调整识别区域', '查看日志', '学习同步']) {
      await page.locator('.ai-tools').getByText(tool, { exact: true }).waitFor();
    }
    await page.locator('.ai-study').click();
    await page.waitForURL(/\/aiStudyData$/, { timeout: limits.navigation });
    const row = page.locator('.ai-study-row', { hasText: '二号收银台' });
    await row.waitFor({ timeout: limits.action });
    assert.match(await row.textContent(), /样例门店/);
    // The other till's file is fetched into the study folder under the till's own name for it.
    assert.equal(readFileSync(join(till.workdir, 'AiStudyData', '0001_1002.txt'), 'utf8'), 'hello');

    // The program refusing the data first, then taking it merged and overwriting.
    const cases = [
      { button: '.merge-button', mode: 0, notice: '学习数据校验失败', refused: true },
      { button: '.merge-button', mode: 0, notice: '合并成功' },
      { button: '.replace-button', mode: 1, notice: '覆盖成功' },
    ];
    for (const [i, c] of cases.entries()) {
      setAiScript(till.workdir, c.refused ? { replies: { '/grpc/study/data': { code: 0, msg: c.notice } } } : {});
      await row.locator(c.button).click();
      await page.locator('.el-notification__content', { hasText: c.notice }).first().waitFor({ timeout: limits.action });
      if (c.refused) assert.equal(await page.locator('.el-notification__content', { hasText: '成功' }).count(), 0);
      const sent = aiRequests(till.workdir, '/grpc/study/data').filter((j) => j.method === 'POST');
      assert.equal(sent.length, i + 1, c.notice);
      assert.deepEqual(JSON.parse(sent[i].body), {
        mode: c.mode,
        studyData: 'hello',
        studyDataMd5: '5d41402abc4b2a76b9719d911017c592',
      });
    }
  } finally {
    await till.stop();
  }
});

pageTest('a download of the recognition program stops the running one before replacing its files', browser, async (page) => {
  const maker = await startMaker(context().binary, ['--ai-program', aiProgramBinary(context().binary)]);
  let till;
  try {
    till = await recognisingTill('0.000', {}, [], maker.settings);
    const exe = join(till.workdir, 'sdk', 'yutooaisdk.exe');
    await openAiSettings(page, till);
    await until('the program initialised', () => aiRequests(till.workdir, '/grpc/init').length > 0);
    const before = await until('the program running', () => {
      const pids = runningPrograms(exe);
      return pids.length ? pids : null;
    });
    assert.equal(before.length, 1);

    await page.locator('.ai-download').click();
    // The package is kept beside the program under its listed name once installed.
    await until('the package installed', () => existsSync(join(till.workdir, 'sdk', 'yy.pkg')));
    assert.equal(aiRequests(till.workdir, '/grpc/uninit').length, 1, 'the program was told to end');
    // Stopped before the unpacking began, so gone by the time the package is in place.
    assert.ok(!runningPrograms(exe).includes(before[0]), 'the old program still runs');
    // The new program file is in place and runnable.
    assert.ok(readFileSync(exe).equals(readFileSync(aiProgramBinary(context().binary))));
  } finally {
    if (till) await till.stop();
    await maker.stop();
  }
});
