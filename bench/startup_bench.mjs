// The start as a new user sees it: the program started headless in a fresh folder against the
// back-office fake's sample store, Chromium opening the address it prints, timed until the login
// page is drawn; median and maximum over five starts, beside the same Chromium drawing a static
// page from a plain local server (the floor). Also the slowest of the page's scripts fetched again
// with Brotli accepted. The page itself notes the frame in which the login title first shows (the
// locator's polling would round a late draw up by up to half a second), and the time the pages
// spent waiting for the program's start-up checks is shown apart from their own.
//   node bench/startup_bench.mjs [program]   (default: build/default/zavropos/ZavroPOS)
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer, get } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { backofficeBinary, startBackoffice } from '../tests/e2e/fakes.mjs';
import { startSampleTill } from './sample_till.mjs';
import { launchBrowser, limits, newPage, repoRoot } from '../tests/e2e/harness.mjs';

// The quick mode (ZAVRO_BENCH_QUICK=1, as CI runs every benchmark) starts once.
const runs = process.env.ZAVRO_BENCH_QUICK && process.env.ZAVRO_BENCH_QUICK !== "0" ? 1 : 5;
const binary = resolve(process.argv[2] || process.env.ZAVRO_E2E_BINARY || `${repoRoot}/build/default/zavropos/ZavroPOS`);

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};
const ms = (x) => `${x.toFixed(0)} ms`;

// Runs in every page before its own scripts: window.__titleDrawn becomes the page's time (ms
// from the start of its navigation) of the first frame showing a ".page-title" of "登录".
const noteTitle = () => {
  const seen = () => [...document.querySelectorAll('.page-title')].some((e) => e.textContent.includes('登录'));
  const watch = () => {
    const check = () => {
      if (window.__titleDrawn !== undefined || !seen()) return;
      observer.disconnect();
      requestAnimationFrame(() => { window.__titleDrawn = performance.now(); });
    };
    const observer = new MutationObserver(check);
    observer.observe(document, { childList: true, subtree: true, characterData: true });
    check();
  };
  if (document.readyState === 'loading') document.addEventListener('readystatechange', watch, { once: true });
  else watch();
};
const titleDrawn = async (page) => {
  await page.waitForFunction(() => window.__titleDrawn !== undefined, null, { timeout: limits.navigation });
  return page.evaluate(() => window.__titleDrawn);
};

const store = await startBackoffice(resolve(backofficeBinary(binary), '..', 'sample_backoffice'));
const office = await startBackoffice(backofficeBinary(binary), ['--forward', store.url]);
const browser = await launchBrowser();
// The instance lock of these starts is their own, apart from any till running on this machine.
const runtimeDir = mkdtempSync(join(tmpdir(), 'zavro-bench-'));
const starts = [];
const drawn = [];
const slowestFile = [];
const waited = [];
try {
  for (let i = 0; i < runs; ++i) {
    const t0 = performance.now();
    const program = await startSampleTill(binary, office.url, runtimeDir);
    const page = await newPage(browser);
    await page.addInitScript(noteTitle);
    // The start-up checks the pages wait for: from the first call out to the last answer in.
    const calls = new Map();
    page.on('request', (r) => {
      const m = /"method":"initialize\.App\.(CheckUpdate|AppInit)"/.exec(r.postData() || '');
      if (m && !calls.has(m[1])) calls.set(m[1], performance.now());
    });
    try {
      await page.goto(program.url);
      const inPage = await titleDrawn(page);
      // The page's clock starts with its navigation, a moment after goto was called.
      const navStart = await page.evaluate(() => performance.timeOrigin);
      const t2 = navStart - performance.timeOrigin + inPage;
      starts.push(t2 - t0);
      drawn.push(inPage);
      if (calls.has('CheckUpdate') && calls.has('AppInit')) waited.push(calls.get('AppInit') - calls.get('CheckUpdate'));
      // The page's scripts fetched again with Brotli accepted, as the server alone answers them.
      const scripts = await page.evaluate(() =>
        performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname).filter((p) => p.endsWith('.js')));
      const cookie = (await page.context().cookies()).map((c) => `${c.name}=${c.value}`).join('; ');
      let slowest = 0;
      for (const path of scripts) {
        const t = performance.now();
        await new Promise((done, fail) => {
          const req = get(new URL(path, program.url), { headers: { cookie, 'accept-encoding': 'br' } }, (res) => {
            res.on('data', () => {}).on('end', done);
          });
          req.on('error', fail);
        });
        slowest = Math.max(slowest, performance.now() - t);
      }
      slowestFile.push(slowest);
    } finally {
      await page.context().close();
      await program.stop();
    }
  }

  // The floor: a static page of the same kind of title from a plain local server.
  const html = '<!doctype html><meta charset="utf-8"><title>floor</title><div class="page-title">登录</div>';
  const server = createServer((req, res) => res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(html));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const floor = [];
  for (let i = 0; i < runs; ++i) {
    const page = await newPage(browser);
    await page.addInitScript(noteTitle);
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    floor.push(await titleDrawn(page));
    await page.context().close();
  }
  server.close();

  const s = stats(starts), d = stats(drawn), f = stats(floor), r = stats(slowestFile), w = stats(waited.length ? waited : [0]);
  console.log(`start to login drawn: median ${ms(s.median)}, max ${ms(s.max)} (goal: under 1000 ms)`);
  console.log(`address opened to login drawn: median ${ms(d.median)}, max ${ms(d.max)}`);
  console.log(`static page (the floor): median ${ms(f.median)}, max ${ms(f.max)}; ratio ${(d.median / f.median).toFixed(1)} (goal: at most 2)`);
  console.log(`of which waiting for the update check's answer: median ${ms(w.median)}, max ${ms(w.max)}; the pages' own ${ms(d.median - w.median)}, ratio ${((d.median - w.median) / f.median).toFixed(1)}`);
  console.log(`slowest script fetched with br: median ${ms(r.median)}, max ${ms(r.max)} (goal: under 20 ms)`);
} finally {
  await browser.close();
  await office.stop();
  await store.stop();
  rmSync(runtimeDir, { recursive: true, force: true });
}
