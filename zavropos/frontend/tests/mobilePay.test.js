// The online-payment popup and hint after each "MobilePay" status, and the pay-way pictures.
import { describe, expect, it } from 'vitest';
import { applyMobilePay, moveToHint, payFailureText, payWayIcon } from '@/shell/mobilePay.js';

const closed = { isShow: false, toMove: false, isShowRightHint: false, errorBorder: 0, info: null };
const moved = moveToHint({ ...closed, isShow: true });

describe('online-payment status', () => {
  // [name, state before, status, context, popup, hint, error border, hide hint later]
  const table = [
    ['paying opens the popup', closed, 1, { onPayScreen: true }, true, false, 0, false],
    ['waiting for the password opens the popup', closed, 2, { onPayScreen: false }, true, false, 0, false],
    ['paid closes the popup and shows the hint', { ...closed, isShow: true }, 3, { onPayScreen: true }, false, true, 0, true],
    ['failed shows hint and popup', closed, 0, { onPayScreen: false }, true, true, 0, false],
    ['failed on the payment screen for the previous bill marks the field once', closed, 0,
      { onPayScreen: true, previousBill: true }, true, true, 1, false],
    ['failed on the payment screen for this bill marks nothing', closed, 0,
      { onPayScreen: true, previousBill: false }, true, true, 0, false],
    ['paying, moved into the hint on the sale screen: stays in the hint', moved, 1,
      { onPayScreen: false }, false, true, 0, false],
    ['password, moved into the hint on the sale screen: stays in the hint', moved, 2,
      { onPayScreen: false }, false, true, 0, false],
    ['paying with the hint shown on the payment screen: the popup opens', moved, 1,
      { onPayScreen: true }, true, true, 0, false],
    ['failed while in the hint on the sale screen: the popup opens', moved, 0,
      { onPayScreen: false }, true, true, 0, false],
    ['paid while in the hint: hint only, closing after 3 seconds', moved, 3,
      { onPayScreen: false }, false, true, 0, true],
  ];
  it.each(table)('%s', (_n, before, status, ctx, popup, hint, border, later) => {
    const param = { PayWay: 'WX', PayStatus: status, CancelTime: 30, CanChangeUI: true, ErrMsg: '' };
    const r = applyMobilePay(before, param, ctx);
    expect(r.state.isShow).toBe(popup);
    expect(r.state.isShowRightHint).toBe(hint);
    expect(r.state.errorBorder).toBe(border);
    expect(r.hideHintLater).toBe(later);
    expect(r.state.info).toEqual(param);
  });

  it('the failure text names the previous bill', () => {
    expect(payFailureText(false)).toBe('支付失败，请重新支付！ ');
    expect(payFailureText(true)).toBe('上一单支付失败，请重新支付！ ');
  });
});

describe('pay-way picture', () => {
  it.each([
    ['WX', 'wx', ['wx'], ''],
    ['ZFB', 'zfb', ['zfb'], ''],
    ['ZVP', 'own', ['own'], ''],
    ['ZVPWX', 'own', ['wx'], ''],
    ['ZVPALI', 'own', ['zfb'], ''],
    ['ZVPZFB', 'own', ['zfb'], ''],
    ['ZVPQUP', 'own', ['qup'], ''],
    ['CRD', 'own', ['own'], '其它扫码付'],
    ['CRDWX', 'own', ['wx'], '其它扫码付'],
    ['', 'own', ['own'], ''],
  ])('%s', (way, kind, marks, caption) => {
    expect(payWayIcon(way)).toEqual({ kind, marks, caption });
  });
});
