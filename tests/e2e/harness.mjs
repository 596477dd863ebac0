// The end-to-end harness: starts the program in headless mode in a scratch working folder, reads
// the address it prints, and drives its pages in Debian's Chromium through playwright-core. Every
// wait is bounded; a failing test leaves a screenshot under build/e2e/screenshots/.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { createWriteStream, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, '..', '..');
export const outDir = process.env.ZAVRO_E2E_OUT || join(repoRoot, 'build', 'e2e');
export const screenshotDir = join(outDir, 'screenshots');

/** Bounds of every wait, in milliseconds. */
export const limits = {
  programStart: 30000,
  programStop: 5000,
  action: 10000,
  navigation: 15000,
  test: 60000,
};

// The programs of one run take their instance lock in a runtime folder of the run's own, so that a
// run beside another one (or beside a till of the developer's) starts its own programs; a test
// gives a program a folder of its own through `env`.
const runtimeDir = mkdtempSync(join(tmpdir(), 'zavro-run-'));
process.on('exit', () => rmSync(runtimeDir, { recursive: true, force: true }));

const URL_LINE = /(http:\/\/127\.0\.0\.1:\d+\/\?token=[^\s"']+)/;

/** The Chromium to drive: $ZAVRO_CHROMIUM, else `chromium` on PATH, else /usr/bin/chromium. */
export function chromiumPath() {
  if (process.env.ZAVRO_CHROMIUM) return process.env.ZAVRO_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = join(dir, 'chromium');
    if (dir && existsSync(p)) return p;
  }
  return '/usr/bin/chromium';
}

/**
 * Starts `binary` with ZAVRO_WINDOW=headless in a new scratch folder under build/e2e/, after
 * writing `files` ({relative name: text}) into it. Resolves with {url, origin, workdir, stop()}
 * once the program has printed its address; rejects when it does not within the bound.
 */
export function startProgram(binary, { files = {}, env = {}, workdir: again } = {}) {
  mkdirSync(outDir, { recursive: true });
  // `again`: the working folder of an earlier run, as a till starts after it was stopped.
  const workdir = again || mkdtempSync(join(outDir, 'work-'));
  for (const [name, text] of Object.entries(files)) {
    const p = join(workdir, name);
    mkdirSync(dirname(p), { recursive: true });
    writeFileSync(p, text);
  }
  const log = createWriteStream(join(workdir, 'program.log'), { flags: again ? 'a' : 'w' });
  const child = spawn(binary, [], {
    cwd: workdir,
    env: { ...process.env, XDG_RUNTIME_DIR: runtimeDir, ...env, ZAVRO_WINDOW: 'headless' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let exited = null;
  const exitedPromise = new Promise((r) => child.once('exit', (code, signal) => r((exited = { code, signal }))));
  child.stderr.pipe(log, { end: false });

  const stop = async () => {
    if (exited) return exited;
    child.kill('SIGTERM');
    const timer = setTimeout(() => {
      if (!exited) child.kill('SIGKILL');
    }, limits.programStop);
    const r = await exitedPromise;
    clearTimeout(timer);
    log.end();
    return r;
  };

  return new Promise((resolvePromise, reject) => {
    let buffered = '';
    let found = false;
    const timer = setTimeout(() => {
      if (found) return;
      stop();
      reject(new Error(`the program printed no address within ${limits.programStart} ms (log: ${workdir}/program.log)`));
    }, limits.programStart);
    child.stdout.on('data', (chunk) => {
      log.write(chunk);
      if (found) return;
      buffered += chunk.toString('utf8');
      const m = buffered.match(URL_LINE);
      if (m) {
        found = true;
        clearTimeout(timer);
        const url = m[1];
        resolvePromise({ url, origin: new URL(url).origin, workdir, stop, child });
      } else if (buffered.length > 1 << 20) {
        buffered = buffered.slice(-4096);
      }
    });
    child.once('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
    exitedPromise.then((r) => {
      if (found) return;
      clearTimeout(timer);
      reject(new Error(`the program ended before printing its address (${JSON.stringify(r)}); log: ${workdir}/program.log`));
    });
  });
}

/** A free loopback port, for a till that serves its pages beside the shared one. */
export function freePort() {
  return new Promise((r, reject) => {
    const s = createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => r(port));
    });
  });
}

/** Whether a loopback port can be listened on now. */
function canListen(port) {
  return new Promise((r) => {
    const s = createServer();
    s.once('error', () => r(false));
    s.listen(port, '127.0.0.1', () => s.close(() => r(true)));
  });
}

/** A free loopback port below the range the system hands out for port 0, for a program that
 *  binds it well after the choice: no server or connection of the run asking for any free port
 *  can take it meanwhile, as one can a port from freePort. */
export async function freeFixedPort(from = 21000, to = 32000) {
  const span = to - from;
  const first = process.pid % span;
  for (let i = 0; i < span; i += 1) {
    const port = from + ((first + i) % span);
    if (await canListen(port)) return port;
  }
  throw new Error(`no free port in ${from}-${to}`);
}

/** Launches headless Chromium. */
export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    timeout: limits.programStart,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/** A new page of `browser` at the till's screen size, with the bounded waits set. */
export async function newPage(browser) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  page.setDefaultTimeout(limits.action);
  page.setDefaultNavigationTimeout(limits.navigation);
  return page;
}

function fileName(name) {
  return name.replace(/[^\p{L}\p{N}_-]+/gu, '_').slice(0, 80) || 'test';
}

/** Records what the page went through that a failure may need explained: its moves between
 *  routes, its errors and warnings, and the requests that failed or were refused. */
function watchPage(page) {
  const seen = [];
  const note = (line) => {
    seen.push(`${new Date().toISOString().slice(11, 23)} ${line}`);
    if (seen.length > 60) seen.shift();
  };
  page.on('framenavigated', (f) => {
    if (f === page.mainFrame()) note(`route ${f.url()}`);
  });
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warning') note(`console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => note(`page error: ${e.message}`));
  page.on('requestfailed', (r) => note(`request failed: ${r.url()} ${r.failure()?.errorText ?? ''}`));
  page.on('response', (r) => {
    if (r.status() >= 400) note(`response ${r.status()}: ${r.url()}`);
  });
  return seen;
}

/**
 * A test that gets a fresh page (`getBrowser()` gives the browser); on failure the page is
 * saved as a screenshot named after the test, and what the page went through is listed, before
 * the failure is reported.
 */
export function pageTest(name, getBrowser, fn) {
  test(name, { timeout: limits.test }, async (t) => {
    const page = await newPage(getBrowser());
    const seen = watchPage(page);
    try {
      await fn(page, t);
    } catch (err) {
      mkdirSync(screenshotDir, { recursive: true });
      const shot = join(screenshotDir, `${fileName(name)}.png`);
      await page.screenshot({ path: shot, fullPage: true }).catch(() => {});
      t.diagnostic(`screenshot: ${shot}`);
      for (const line of seen) t.diagnostic(line);
      throw err;
    } finally {
      await page.context().close().catch(() => {});
    }
  });
}

/**
 * Resolves once the login page has taken the program's "ChangeStatus" (it answers with the call
 * SetStatus): the agreement box may be ticked only after it, since the event sets the box to the
 * till's stored agreement state. Call before the navigation that opens the login.
 */
export function loginStatusTaken(page) {
  return page.waitForRequest(
    (r) => r.url().endsWith('/bridge/call') && (r.postData() || '').includes('"initialize.App.SetStatus"'),
    { timeout: limits.navigation },
  );
}
