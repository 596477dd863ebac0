import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { localTimeText } from '@/shell/clock.js';

describe('a moment as the cashier reads it', () => {
  let zone;
  beforeAll(() => {
    zone = process.env.TZ;
    process.env.TZ = 'Asia/Shanghai';
  });
  afterAll(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it.each([
    ['a UTC moment is shown in the till\'s zone', '2026-12-28T16:54:04Z', '2026-12-29 00:54:04'],
    ['a moment with an offset likewise', '2026-12-28T08:00:00+08:00', '2026-12-28 08:00:00'],
    ['a clock reading without a zone stays as it is', '2026-12-28T16:54:04', '2026-12-28 16:54:04'],
    ['an empty value stays empty', '', ''],
    ['text that is no moment is shown as it came', '今天', '今天'],
  ])('%s', (_name, given, shown) => {
    expect(localTimeText(given)).toBe(shown);
  });
});
