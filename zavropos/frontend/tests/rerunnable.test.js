import { describe, expect, it } from 'vitest';
import { rerunnable } from '../src/shell/rerunnable.js';

// A task whose runs end when the test says so.
function gatedTask() {
  const runs = [];
  const task = (superseded) =>
    new Promise((resolve, reject) => {
      runs.push({ resolve, reject, superseded });
    });
  return { runs, task };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('rerunnable', () => {
  it('runs once more after the running run, however often it was asked in between', async () => {
    const { runs, task } = gatedTask();
    const run = rerunnable(task);
    const first = run();
    await tick();
    run();
    run();
    expect(runs.length).toBe(1);
    expect(runs[0].superseded()).toBe(true);
    runs[0].resolve();
    await tick();
    expect(runs.length).toBe(2);
    expect(runs[1].superseded()).toBe(false);
    runs[1].resolve();
    await first;
    run();
    await tick();
    expect(runs.length).toBe(3);
    runs[2].resolve();
  });

  it('a run that throws gives way to the asked one, and a lone failure still reaches the caller', async () => {
    const { runs, task } = gatedTask();
    const run = rerunnable(task);
    const first = run();
    await tick();
    run();
    runs[0].reject(new Error('lost answer'));
    await tick();
    expect(runs.length).toBe(2);
    runs[1].reject(new Error('refused'));
    await expect(first).rejects.toThrow('refused');
    const next = run();
    await tick();
    expect(runs.length).toBe(3);
    runs[2].resolve();
    await next;
  });
});
