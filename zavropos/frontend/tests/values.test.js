// The number texts the pages show: money rounded as its decimal value, as the program rounds it.
import { describe, expect, it } from 'vitest';
import { money } from '@/shell/payScreen.js';
import { fixed } from '@/shell/saleScreen.js';
import { decimalFixed } from '@/shell/values.js';

describe('decimalFixed', () => {
  it.each([
    // half fen held above and below the half in binary: both go up
    [3.325, 2, '3.33'],
    [5.225, 2, '5.23'],
    [1.005, 2, '1.01'],
    [-5.225, 2, '-5.23'],
    [2.5, 0, '3'],
    [9.995, 2, '10.00'],
    [4.994999, 2, '4.99'],
    [19.99, 2, '19.99'],
    [0, 2, '0.00'],
    [-0.001, 2, '0.00'],
    [1.25, 3, '1.250'],
    [1e-7, 2, '0.00'],
    [123456.785, 2, '123456.79'],
    ['5.225', 2, '5.23'],
    ['x', 2, '0.00'],
    [null, 2, '0.00'],
    [Number.NaN, 2, '0.00'],
  ])('%s to %i decimals is %s', (v, n, want) => {
    expect(decimalFixed(v, n)).toBe(want);
  });

  it('serves the figures of the goods query, the payment screen and the sale screen', () => {
    // 95 % member prices of 3.50 and 5.50
    expect(money(3.325)).toBe('3.33');
    expect(money(5.225)).toBe('5.23');
    expect(fixed(5.225, 2)).toBe('5.23');
    expect(fixed(-0.004, 2)).toBe('0.00');
  });
});
