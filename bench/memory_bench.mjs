// The till's memory after its first download of a large store: the program started headless in a
// fresh folder against the back-office fake serving 100,000 items (2,000 in the quick mode,
// ZAVRO_BENCH_QUICK=1), its login page opened in Chromium (which starts the download), and once
// the download is done, the program's peak and current resident memory (VmHWM, VmRSS) and the
// file-backed part (RssFile) from /proc, with the items item.db then holds. Figures are printed,
// not asserted; a download that does not finish within the limit is an error.
//   node bench/memory_bench.mjs [program]   (default: build/default/zavropos/ZavroPOS)
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { backofficeBinary, startBackoffice } from '../tests/e2e/fakes.mjs';
import { startSampleTill } from './sample_till.mjs';
import { launchBrowser, newPage, repoRoot } from '../tests/e2e/harness.mjs';

const quick = process.env.ZAVRO_BENCH_QUICK && process.env.ZAVRO_BENCH_QUICK !== '0';
const items = quick ? 2000 : 100000;
const binary = resolve(process.argv[2] || process.env.ZAVRO_E2E_BINARY || `${repoRoot}/build/default/zavropos/ZavroPOS`);
const limitMs = 120000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const status = (pid) => {
  const out = {};
  for (const line of readFileSync(`/proc/${pid}/status`, 'utf8').split('\n')) {
    const m = /^(VmHWM|VmRSS|RssFile|RssAnon):\s+(\d+) kB/.exec(line);
    if (m) out[m[1]] = Number(m[2]) / 1024;
  }
  return out;
};
// The download's end as the till logs it.
const downloaded = (workdir) => {
  const dir = join(workdir, 'Log');
  if (!existsSync(dir)) return false;
  return readdirSync(dir).some((f) => readFileSync(join(dir, f), 'utf8').includes('下载完成'));
};
const itemRows = (workdir) =>
  execFileSync('sqlite3', ['-readonly', join(workdir, 'item.db'), 'select count(*) from t_bd_item_info']).toString().trim();

const store = await startBackoffice(resolve(backofficeBinary(binary), '..', 'sample_backoffice'), ['--items', String(items)]);
const office = await startBackoffice(backofficeBinary(binary), ['--forward', store.url]);
const browser = await launchBrowser();
const runtimeDir = mkdtempSync(join(tmpdir(), 'zavro-bench-'));
let failed = false;
try {
  const t0 = performance.now();
  const program = await startSampleTill(binary, office.url, runtimeDir);
  const page = await newPage(browser);
  try {
    await page.goto(program.url);
    while (!downloaded(program.workdir) && performance.now() - t0 < limitMs) await sleep(200);
    if (!downloaded(program.workdir)) {
      console.error(`memory_bench: the download did not finish within ${limitMs / 1000} s`);
      failed = true;
    } else {
      const m = status(program.child.pid);
      console.log(`after the first download of ${itemRows(program.workdir)} items (${((performance.now() - t0) / 1000).toFixed(1)} s from the start):`);
      console.log(`  peak resident memory (VmHWM) ${m.VmHWM.toFixed(1)} MB (goal: under 80 MB)`);
      console.log(`  resident now (VmRSS) ${m.VmRSS.toFixed(1)} MB, of which file pages ${m.RssFile.toFixed(1)} MB, anonymous ${m.RssAnon.toFixed(1)} MB`);
    }
  } finally {
    await page.context().close();
    await program.stop();
  }
} finally {
  await browser.close();
  await office.stop();
  await store.stop();
  rmSync(runtimeDir, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
