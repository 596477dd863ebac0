// The recognition programs' stand-in in a till's folder: the fake program copied to the file name
// the till starts ("sdk/yutooaisdk.exe" for YY, "shifang/bin/SFScalePlugin.exe" for SF), its
// script of answers and the journal of what it was asked (see
// tests/fakes/aiprograms/fake_aiprogram.cpp); and the settings' AI tab.
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { limits } from './harness.mjs';
import { openLogin } from './saleScreen.mjs';

/** <build>/zavropos/ZavroPOS -> <build>/zavropos/app/initialize/ai/fake_aiprogram */
export function aiProgramBinary(programBinary) {
  return resolve(dirname(programBinary), 'app', 'initialize', 'ai', 'fake_aiprogram');
}

/** The two recognition programs: where a till keeps each and the type that picks it. */
export const AI_PROGRAMS = {
  YY: { folder: 'sdk', file: 'yutooaisdk.exe', type: 'YY:由图智能识别' },
  SF: { folder: join('shifang', 'bin'), file: 'SFScalePlugin.exe', type: 'SF:食方智能识别' },
};

const folderOf = (workdir, kind) => join(workdir, AI_PROGRAMS[kind].folder);

/** Puts the fake as program `kind` ("YY", "SF") into the till's folder, answering from `script`. */
export function installAiProgram(programBinary, workdir, kind, script = {}) {
  mkdirSync(folderOf(workdir, kind), { recursive: true });
  setAiScript(workdir, script, kind);
  const exe = join(folderOf(workdir, kind), AI_PROGRAMS[kind].file);
  copyFileSync(aiProgramBinary(programBinary), exe);
  chmodSync(exe, 0o755);
  return exe;
}

/** Replaces the program's script whole (it is read again for every request). */
export function setAiScript(workdir, script, kind = 'YY') {
  const file = join(folderOf(workdir, kind), 'aiscript.json');
  writeFileSync(`${file}.new`, JSON.stringify(script));
  // A rename, so the program never reads a half-written script.
  renameSync(`${file}.new`, file);
}

/** The requests the program journalled, oldest first: [{method, path, body}] (and its starts). */
export function aiJournal(workdir, kind = 'YY') {
  const file = join(folderOf(workdir, kind), 'aijournal.jsonl');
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

/** What program `kind` was asked for `what` (a YY path, an SF command number): the request
 *  bodies, or the frames, as JSON. */
export function aiAsked(workdir, kind, what) {
  const journal = aiJournal(workdir, kind);
  if (kind === 'YY') return journal.filter((j) => j.path === what).map((j) => (j.body ? JSON.parse(j.body) : null));
  return journal
    .filter((j) => typeof j.frame === 'string')
    .map((j) => JSON.parse(j.frame))
    .filter((f) => f && f.cmd === what);
}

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
