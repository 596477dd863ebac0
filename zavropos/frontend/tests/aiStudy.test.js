import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill } from './helpers.js';
import { useSalesStore } from '@/stores/sales.js';
import { MAX_PHOTOS, addPhoto, photoIds, recognised, studyRows, toggleMark, wrongResults } from '@/shell/aiStudy.js';

describe('the study photos of an item', () => {
  it('keeps fifty and refuses the fifty-first', () => {
    let photos = [];
    for (let i = 0; i < MAX_PHOTOS; i += 1) {
      const r = addPhoto(photos, { Id: `p${i}`, FileName: `f${i}`, Base64Str: '' });
      expect(r.ok).toBe(true);
      photos = r.photos;
    }
    const refused = addPhoto(photos, { Id: 'p50' });
    expect(refused.ok).toBe(false);
    expect(refused.msg).toBe('最多添加50张图片');
    expect(refused.photos).toHaveLength(50);
    expect(photoIds(photos).slice(0, 2)).toEqual(['p0', 'p1']);
  });
});

describe('the correction', () => {
  it('sends the results the cashier marked wrong', () => {
    const results = recognised([
      { ItemNo: '1', ItemName: '苹果' },
      { ItemNo: '2', ItemName: '梨' },
      { ItemNo: '3', ItemName: '桃' },
    ]);
    let struck = toggleMark(new Set(), 1);
    expect(wrongResults(results, struck)).toEqual([{ code: '2', name: '梨' }]);
    struck = toggleMark(struck, 1);
    expect(wrongResults(results, struck)).toHaveLength(0);
  });
});

describe('the study-data list', () => {
  it('shows each till with its local file', () => {
    expect(studyRows([{ branch_name: '一店', pos_id: '02', pos_desc: '2号机', last_time: 't', studyData: '/a', studyDataMD5: 'm' }]))
      .toEqual([{ branch: '一店', till: '2号机', time: 't', file: '/a', md5: 'm' }]);
  });
});

describe('the AI pages', () => {
  let shell;
  afterEach(() => {
    if (shell) shell.wrapper.unmount();
    shell = null;
  });
  const ok = (data = null) => ({ code: 200, msg: '', data });

  it('the correction sends the results a digit marked wrong', async () => {
    const bridge = installFakeBridge(readyTill({
      'initialize.App.AiMatching': () => ok([
        { ItemNo: '1', ItemName: '苹果' },
        { ItemNo: '2', ItemName: '梨' },
      ]),
      'initialize.App.AiCorrectStudyData': () => ok([]),
    }));
    shell = await mountShell('/AiRectify');
    document.querySelector('.recognise-button').click();
    await flushPromises();
    expect(document.querySelectorAll('.ai-result')).toHaveLength(2);
    pressKey('1');
    await flushPromises();
    expect(document.querySelector('.ai-result').textContent).toContain('待删除');
    document.querySelector('.save-button').click();
    await flushPromises();
    expect(bridge.callsOf('initialize.App.AiCorrectStudyData')[0].args[0]).toEqual([{ code: '1', name: '苹果' }]);
  });

  it('the learning page takes photos and saves their ids for the chosen goods', async () => {
    let n = 0;
    const bridge = installFakeBridge(readyTill({
      'initialize.App.AiStudyModeMatching': () => {
        n += 1;
        return ok({ Id: `SF${n}`, FileName: `/temp/${n}.jpg`, Base64Str: 'AA==' });
      },
      'initialize.App.AiStudyModeMark': () => ok(),
    }));
    shell = await mountShell('/help');
    useSalesStore().aiLearnGoods = [{ ItemNo: '1001', ItemName: '苹果' }];
    await shell.router.push('/AiLearn');
    await flushPromises();
    document.querySelector('.photo-button').click();
    await flushPromises();
    expect(document.querySelectorAll('.ai-photo')).toHaveLength(1);
    document.querySelector('.save-button').click();
    await flushPromises();
    expect(bridge.callsOf('initialize.App.AiStudyModeMark')[0].args).toEqual(['1001', '苹果', ['SF1']]);
  });
});
