#!/usr/bin/env node
// Fails when a test run's output reports a test that did not run, or ran without its result
// counting, unless tests/allowed-skips.txt lists that test with the reason it may.
//
//   scripts/check-skips.mjs ctest LOG   the output of a CTest run: GoogleTest's GTEST_SKIP shows as
//                                   "***Skipped", a disabled test or one CTest could not start as
//                                   "***Not Run", and both in the list of tests that did not run
//   scripts/check-skips.mjs e2e LOG     the TAP output of node's test runner: "ok … # SKIP" and
//                                   "ok … # TODO" lines, and the "# skipped"/"# todo" counts
//
// A skipped test passed nothing: a run that counts it green hides a broken precondition.
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
export const allowedFile = join(root, 'tests', 'allowed-skips.txt');

/**
 * The allowed skips of `text`: lines "KIND NAME | REASON" (KIND "ctest" or "e2e"), "#" lines
 * and blank lines ignored. Returns {allowed: Map("kind name" -> reason), errors}.
 */
export function readAllowed(text) {
  const allowed = new Map();
  const errors = [];
  text.split('\n').forEach((raw, i) => {
    const line = raw.trim();
    if (!line || line.startsWith('#')) return;
    const m = line.match(/^(ctest|e2e)\s+(.+?)\s+\|\s*(.*)$/);
    if (!m) {
      errors.push(`line ${i + 1}: not "ctest|e2e NAME | REASON": ${line}`);
    } else if (!m[3].trim()) {
      errors.push(`line ${i + 1}: says no reason why ${m[2]} may skip`);
    } else {
      allowed.set(`${m[1]} ${m[2]}`, m[3].trim());
    }
  });
  return { allowed, errors };
}

/** The tests a CTest log reports as not run: [{name, why}], one entry a test. */
export function ctestSkips(log) {
  const found = new Map();
  let inList = false;
  for (const line of log.split('\n')) {
    // "  3/15 Test #1186: Suite.Name ......***Skipped   0.06 sec"
    const result = line.match(/^\s*\d+\/\d+ Test\s+#\d+: (\S+) \.*\s*\*\*\*(Skipped|Not Run.*?)\s+[\d.]+ sec/);
    if (result) found.set(result[1], result[2].trim());
    if (/^The following tests did not run:/.test(line)) {
      inList = true;
      continue;
    }
    if (inList) {
      // "\t1186 - Suite.Name (Skipped)"
      const entry = line.match(/^\s+\d+ - (\S+) \((.+)\)\s*$/);
      if (entry) {
        if (!found.has(entry[1])) found.set(entry[1], entry[2]);
        continue;
      }
      inList = false;
    }
  }
  return [...found].map(([name, why]) => ({ name, why }));
}

/** The tests a TAP log reports as skipped or to do: {skips: [{name, why}], counted}, where
 *  `counted` is the sum of the summary's "# skipped"/"# skip" and "# todo" counts. */
export function tapSkips(log) {
  const skips = [];
  let counted = 0;
  for (const line of log.split('\n')) {
    // "ok 3 - a name with \# escaped # SKIP the reason", at any depth of subtests.
    const m = line.match(/^\s*ok \d+ - (.*?) # (SKIP|TODO)\b\s*(.*)$/i);
    if (m) skips.push({ name: m[1].replace(/\\#/g, '#').replace(/\\\\/g, '\\'), why: `${m[2].toUpperCase()} ${m[3]}`.trim() });
    const c = line.match(/^# (skipped|skip|todo) (\d+)\s*$/);
    if (c) counted += Number(c[2]);
  }
  return { skips, counted };
}

function main(argv) {
  const [kind, logPath] = argv;
  if (!['ctest', 'e2e'].includes(kind) || !logPath) {
    console.error('usage: scripts/check-skips.mjs ctest|e2e LOG');
    return 2;
  }
  if (!existsSync(logPath)) {
    console.error(`check-skips: no log at ${logPath}`);
    return 1;
  }
  const log = readFileSync(logPath, 'utf8');
  const { allowed, errors } = readAllowed(existsSync(allowedFile) ? readFileSync(allowedFile, 'utf8') : '');
  let skips;
  const problems = errors.map((e) => `${allowedFile}: ${e}`);
  if (kind === 'ctest') {
    skips = ctestSkips(log);
  } else {
    const tap = tapSkips(log);
    skips = tap.skips;
    // A skip whose line this reader did not recognise is still one.
    if (tap.counted > skips.length)
      problems.push(`the run counts ${tap.counted} skipped or to-do tests, ${skips.length} of them named`);
  }
  for (const s of skips) {
    if (!allowed.has(`${kind} ${s.name}`)) problems.push(`${s.name}: ${s.why}`);
  }
  if (problems.length) {
    console.error(`check-skips: ${kind} tests that did not run, not listed in tests/allowed-skips.txt:`);
    for (const p of problems) console.error(`  ${p}`);
    return 1;
  }
  const kept = skips.length ? ` (${skips.length} allowed)` : '';
  console.log(`check-skips: every ${kind} test ran${kept}`);
  return 0;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) process.exitCode = main(process.argv.slice(2));
