import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { grantAnswer, grantRight } from '@/shell/salesmanAuth.js';
import { flushPromises, installFakeBridge, openForCall, pressKey, readyTill, waitingCall } from './helpers.js';

vi.mock('@/shell/notice.js', () => ({ notice: vi.fn() }));
import { notice } from '@/shell/notice.js';

describe('the supervisor authorisation', () => {
  it.each([
    ['3', 3],
    ['x', 0],
    [undefined, 0],
    ['-1', 0],
    ['2.5', 0],
  ])('reads the right %s as %i', (q, n) => {
    expect(grantRight(q)).toBe(n);
  });

  it('names the supervisor in its answer', () => {
    expect(grantAnswer('1001')).toEqual({ Code: 200, Msg: '', Data: { DialogResult: 'OK', OperId: '1001' } });
  });
});

describe('the supervisor authorisation page', () => {
  let bridge;
  let shell;
  let rec;
  let accepted;
  beforeEach(async () => {
    accepted = true;
    bridge = installFakeBridge(
      readyTill({
        'sale.Sale.CheckGrantParams': () =>
          accepted ? { code: 200, msg: '', data: null } : { code: 400, msg: '密码错误', data: null },
      }),
    );
    rec = waitingCall('Grant', { Grant: 3, grantName: '单笔议价/折扣' });
    shell = await openForCall({ path: '/salesmanAuth', query: { grant: '3', grantName: '单笔议价/折扣' } }, rec);
  });
  afterEach(() => shell.wrapper.unmount());

  async function type(account, password) {
    await shell.wrapper.find('.auth-account').setValue(account);
    await shell.wrapper.find('.auth-password').setValue(password);
    pressKey('Enter');
    await flushPromises();
  }

  it('answers with the supervisor once the program accepted the password', async () => {
    await type('1001', '1234');
    expect(bridge.callsOf('sale.Sale.CheckGrantParams').map((c) => c.args)).toEqual([['1001', 3, '1234']]);
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '', Data: { DialogResult: 'OK', OperId: '1001' } }]);
  });

  it('stays open on a refused password and answers nothing yet', async () => {
    accepted = false;
    await type('1001', 'bad');
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect(shell.router.currentRoute.value.path).toBe('/salesmanAuth');
  });

  it('moves on to the password with Enter in the account field, checking nothing yet', async () => {
    notice.mockClear();
    const accountField = shell.wrapper.find('.auth-account').element;
    await shell.wrapper.find('.auth-account').setValue('1001');
    accountField.focus();
    accountField.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await flushPromises();
    expect(document.activeElement).toBe(shell.wrapper.find('.auth-password').element);
    expect(notice).not.toHaveBeenCalled();
    expect(bridge.callsOf('sale.Sale.CheckGrantParams')).toEqual([]);
  });

  it('answers the cancel form when left with Esc', async () => {
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '收银员授权', Data: { OperId: '', DialogResult: 'Cancel' } }]);
  });
});
