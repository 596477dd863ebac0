// What the runner started, for the test files: {program: {url, origin, workdir, stop}, browser,
// binary}.
let current = null;

export function setContext(c) {
  current = c;
}

/** The running program and browser; a test file run outside run.mjs has none. */
export function context() {
  if (!current) throw new Error('run the end-to-end tests through tests/e2e/run.mjs');
  return current;
}
