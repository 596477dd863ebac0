// The program update end to end, on a copy of the program in a folder of its own: the maker's
// service fake offers ZavroPOS-next (the same program with a later stamp) as a forced release;
// the update screen shows the download, the old process ends once the new copy has started, and
// the new copy serves the pages with its version. A release that cannot start is undone: the old
// program is back byte for byte, the page says "升级失败" and goes on, and the program runs on.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after } from 'node:test';
import { context } from './context.mjs';
import { freePort, limits, pageTest, startProgram } from './harness.mjs';
import { startMaker } from './fakes.mjs';

const browser = () => context().browser;
const NEXT_VERSION_TEXT = '991231';
const cleanups = [];
after(async () => {
  for (const c of cleanups.reverse()) await c();
});

/** A copy of the program in a folder of its own, and its process cleanup. */
function programCopy() {
  const dir = mkdtempSync(join(tmpdir(), 'zavro-update-'));
  const exe = join(dir, 'ZavroPOS');
  copyFileSync(context().binary, exe);
  chmodSync(exe, 0o755);
  cleanups.push(async () => {
    spawnSync('pkill', ['-f', exe]);
    rmSync(dir, { recursive: true, force: true });
  });
  return { dir, exe };
}

async function startCopy(exe, maker, extraConfig = {}) {
  const runtime = mkdtempSync(join(tmpdir(), 'zavro-e2e-rt-'));
  cleanups.push(async () => rmSync(runtime, { recursive: true, force: true }));
  const program = await startProgram(exe, {
    files: { 'config.json': JSON.stringify({ ...maker.settings, ...extraConfig }) },
    env: { ZAVRO_PORT: String(await freePort()), XDG_RUNTIME_DIR: runtime },
  });
  cleanups.push(() => program.stop());
  return program;
}

const exited = (child) =>
  new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', () => r())));

/** The addresses the program and the copies it started have printed so far. */
function printedUrls(workdir) {
  const log = readFileSync(join(workdir, 'program.log'), 'utf8');
  return [...log.matchAll(/(http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/g)].map((m) => m[1]);
}

async function waitFor(check, what) {
  const end = Date.now() + limits.navigation * 3;
  for (;;) {
    const v = check();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

pageTest('the update screen installs the forced release and the new copy takes over', browser, async (page) => {
  const next = join(dirname(context().binary), 'ZavroPOS-next');
  assert.ok(existsSync(next), 'the build links ZavroPOS-next');
  const maker = await startMaker(context().binary, ['--release', next, '--version', '2099123101']);
  cleanups.push(() => maker.stop());
  const { dir, exe } = programCopy();
  const program = await startCopy(exe, maker);

  await page.goto(program.url);
  await page.waitForURL(/\/downloadUpdate$/, { timeout: limits.navigation });
  await page.locator('.update-msg', { hasText: '正在下载版本' }).waitFor({ timeout: limits.action });
  await exited(program.child);
  const url = await waitFor(() => printedUrls(program.workdir).slice(1)[0], 'the new copy to print its address');

  await page.goto(url);
  await page.locator(`text=${NEXT_VERSION_TEXT}`).first().waitFor({ timeout: limits.navigation });
  assert.deepEqual(readFileSync(exe), readFileSync(next), 'the program is the release');
  assert.deepEqual(readdirSync(dir).filter((f) => f.endsWith('.bak')), []);
});

pageTest('a release that cannot start is undone and the till goes on', browser, async (page) => {
  const tmp = mkdtempSync(join(tmpdir(), 'zavro-standin-'));
  cleanups.push(async () => rmSync(tmp, { recursive: true, force: true }));
  const standIn = join(tmp, 'standin');
  writeFileSync(standIn, '#!/bin/sh\nexit 0\n');
  chmodSync(standIn, 0o755);
  const maker = await startMaker(context().binary, ['--release', standIn, '--version', '2099123101']);
  cleanups.push(() => maker.stop());
  const { exe } = programCopy();
  const before = readFileSync(exe);
  const program = await startCopy(exe, maker, { RestartWaitSeconds: '2' });

  await page.goto(program.url);
  await page.waitForURL(/\/downloadUpdate$/, { timeout: limits.navigation });
  await page.locator('.update-failed', { hasText: '升级失败' }).waitFor({ timeout: limits.navigation });
  await page.waitForURL((u) => !u.pathname.endsWith('/downloadUpdate'), { timeout: limits.navigation });
  assert.equal(program.child.exitCode, null, 'the program runs on');
  assert.ok(readFileSync(exe).equals(before), 'the old program is back byte for byte');
});
