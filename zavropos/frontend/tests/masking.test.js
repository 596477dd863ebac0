import { describe, expect, it } from 'vitest';
import table from '../../app/common/gfunc/masking_cases.json';
import { hideMobileNum, hideVipName, shownIdentity } from '@/shell/masking.js';
import { billOf } from '@/shell/billQuery.js';

// The program's own masking helpers are tested against the same table, so a screen and a slip
// cannot come to mask a member differently.
describe('the masking the screens share with the program', () => {
  it.each(table.HideVipName)('masks the name %j as %j', (name, shown) => expect(hideVipName(name)).toBe(shown));

  it.each(table.HideMobileNum)('masks the number %j as %j', (n, shown) => expect(hideMobileNum(n)).toBe(shown));

  it('masks a member whatever the lengths, and shows nothing for what is missing', () => {
    expect(shownIdentity({ vip_name: '王小明', card_no: '8800000001', mobile: '13800000001' })).toEqual({
      name: '王**明',
      card: '88***',
      mobile: '138****0001',
    });
    expect(shownIdentity({ card_no: 8800 })).toEqual({ name: '', card: '88***', mobile: '' });
    expect(shownIdentity(null)).toEqual({ name: '', card: '', mobile: '' });
  });

  it('masks a recharge record the program left whole for its slip, and keeps one it masked', () => {
    const shown = (b) => billOf({ flow_no: 'R1', flow_label: 'recharge', ...b }).recharge;
    expect(shown({ vip_name: '王**明', card_no: '8800000001', mobile: '1380000' })).toMatchObject({
      vipName: '王**明',
      cardNo: '88***',
      mobile: '13***',
    });
    expect(shown({ card_no: '138****0001', mobile: '138****0001' })).toMatchObject({
      cardNo: '138****0001',
      mobile: '138****0001',
    });
  });
});
