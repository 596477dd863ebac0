// Runs the end-to-end tests: the program named by ZAVRO_E2E_BINARY is started once in headless
// mode in a scratch folder, Chromium is launched, and every tests/e2e/*.test.mjs (or the files
// named on the command line) runs against them with node's test runner. Without a program the
// run is skipped. The tests drive the test build of the program (ZavroPOS-e2e, with the probes
// the program that ships never carries): named the program of a build tree, they take the test
// build beside it.
import { readdirSync, existsSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { after } from 'node:test';
import { freePort, launchBrowser, startProgram } from './harness.mjs';
import { setContext } from './context.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const named = process.env.ZAVRO_E2E_BINARY;
if (!named) {
  console.log('e2e: skipped (ZAVRO_E2E_BINARY is not set)');
  process.exit(0);
}
if (!existsSync(named)) {
  console.error(`e2e: ZAVRO_E2E_BINARY names no file: ${named}`);
  process.exit(1);
}
const binary = basename(named) === 'ZavroPOS' ? join(dirname(named), 'ZavroPOS-e2e') : named;
if (!existsSync(binary)) {
  console.error(`e2e: no test build beside ${named} (build the target ZavroPOS-e2e)`);
  process.exit(1);
}

const testFiles = process.argv.slice(2).length
  ? process.argv.slice(2).map((f) => resolve(f))
  : readdirSync(here).filter((f) => f.endsWith(".test.mjs")).sort().map((f) => join(here, f));

// The whole run is bounded too: a hung program or browser must not hold CI.
const watchdog = setTimeout(() => {
  console.error('e2e: the run took more than 10 minutes; stopping');
  process.exit(1);
}, 10 * 60 * 1000);
watchdog.unref();

let program;
let browser;
try {
  // A port of the run's own: a till already on the default port (another run's, a developer's)
  // would answer this run's pages with its own token.
  program = await startProgram(binary, { env: { ZAVRO_PORT: String(await freePort()) } });
  browser = await launchBrowser();
} catch (err) {
  if (program) await program.stop();
  console.error(`e2e: ${err.message}`);
  process.exit(1);
}
console.log(`e2e: program at ${program.origin}, working folder ${program.workdir}`);
setContext({ program, browser, binary });

after(async () => {
  await browser.close().catch(() => {});
  await program.stop();
});

for (const file of testFiles) await import(pathToFileURL(file).href);
