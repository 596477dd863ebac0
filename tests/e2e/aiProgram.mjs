// The recognition program's stand-in in a till's folder: the fake program copied to the file name
// the till starts ("sdk/yutooaisdk.exe"), its script of answers and the journal of what it was
// asked (see tests/fakes/aiprograms/fake_aiprogram.cpp); and the settings' AI tab.
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { limits } from './harness.mjs';
import { openLogin } from './saleScreen.mjs';

/** <build>/zavropos/ZavroPOS -> <build>/zavropos/app/initialize/ai/fake_aiprogram */
export function aiProgramBinary(programBinary) {
  return resolve(dirname(programBinary), 'app', 'initialize', 'ai', 'fake_aiprogram');
}

/** Puts the fake as the YY program into the till's folder `workdir`, answering from `script`. */
export function installYyProgram(programBinary, workdir, script = {}) {
  const sdk = join(workdir, 'sdk');
  mkdirSync(sdk, { recursive: true });
  setAiScript(workdir, script);
  const exe = join(sdk, 'yutooaisdk.exe');
  copyFileSync(aiProgramBinary(programBinary), exe);
  chmodSync(exe, 0o755);
  return exe;
}

/** Replaces the program's script whole (it is read again for every request). */
export function setAiScript(workdir, script) {
  const file = join(workdir, 'sdk', 'aiscript.json');
  writeFileSync(`${file}.new`, JSON.stringify(script));
  // A rename, so the program never reads a half-written script.
  renameSync(`${file}.new`, file);
}

/** The requests the program journalled, oldest first: [{method, path, body}] (and its starts). */
export function aiJournal(workdir) {
  const file = join(workdir, 'sdk', 'aijournal.jsonl');
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter((l) => l.trim())
    .map((l) => {
      try {
        return JSON.parse(l);
      } catch {
        return null;
      }
    })
    .filter(Boolean);
}

/** The journalled requests to `path`. */
export const aiRequests = (workdir, path) => aiJournal(workdir).filter((j) => j.path === path);

/** Logs in to the settings from the login page of `till` and shows the AI recognition tab. */
export async function openAiSettings(page, till) {
  await openLogin(page, till);
  if (!(await page.locator('.account-field').isVisible())) await page.keyboard.press('F2');
  await page.locator('.account-field').fill('1001');
  await page.locator('.password-field').fill('1234');
  const box = page.locator('.agreement-box');
  if (!(await box.isChecked())) await box.check();
  await page.keyboard.press('F1');
  await page.waitForURL(/\/setting$/, { timeout: limits.navigation });
  await page.locator('[data-section="scale"]').click();
  await page.locator('[data-tab="ai"]').click();
}

/** The running processes (not ended, not yet reaped) of the executable `exe`: their pids. */
export function runningPrograms(exe) {
  const pids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`).replace(/ \(deleted\)$/, '') !== exe) continue;
      // A zombie has ended; "State:" is its third field's letter.
      if (/^State:\s+Z/m.test(readFileSync(`/proc/${name}/status`, 'utf8'))) continue;
      pids.push(Number(name));
    } catch {
      // Ended meanwhile, or another user's.
    }
  }
  return pids;
}
