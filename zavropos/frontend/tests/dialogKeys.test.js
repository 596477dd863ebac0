// The common dialog's and the page dialog's buttons and keys.
import { describe, expect, it } from 'vitest';
import {
  buttonNames,
  commonDialogKey,
  initialHighlight,
  messageLines,
  pageDialogKey,
  pageLabels,
  shownButtons,
} from '@/shell/dialogKeys.js';

describe('common dialog keys', () => {
  // [buttons, default, key, expected]
  const table = [
    ['OK', 'OK', 'Enter', { press: 'OK' }],
    ['OK', 'OK', 'y', { press: 'OK' }],
    ['OK', 'OK', 'Escape', null],
    ['Yes|No', 'No', 'Enter', { press: 'No' }],
    ['Yes|No', 'No', 'Escape', { press: 'No' }],
    ['Yes|No', 'Yes', 'Escape', { press: 'No' }],
    ['Yes|No', 'No', 'Y', { press: 'Yes' }],
    ['Yes|No', 'No', 'n', { press: 'No' }],
    ['Yes|No|Cancel', 'Yes', 'Escape', { press: 'Cancel' }],
    ['OK|Cancel', 'Cancel', 'Escape', { press: 'Cancel' }],
    ['OK|Cancel', 'Cancel', 'y', { press: 'OK' }],
    ['OK|Cancel', 'Cancel', 'c', { press: 'Cancel' }],
    ['Abort|Retry|Ignore', 'Retry', 'Escape', { press: 'Ignore' }],
    ['Abort|Retry|Ignore', 'Retry', 'a', { press: 'Abort' }],
    ['Abort|Retry|Ignore', 'Retry', 'r', { press: 'Retry' }],
    ['Abort|Retry|Ignore', 'Retry', 'i', { press: 'Ignore' }],
    ['Yes|No|SynchronizeNow', 'SynchronizeNow', 'Enter', { press: 'SynchronizeNow' }],
    ['Yes|No|SynchronizeNow', 'SynchronizeNow', 's', { press: 'SynchronizeNow' }],
    // Three names with a "No": Esc looks for Cancel, then Ignore; here neither.
    ['Yes|No|SynchronizeNow', 'Yes', 'Escape', null],
    ['OK|Panic', 'OK', 'Escape', null],
    ['OK|Panic', 'OK', 'y', { press: 'OK' }],
    ['OK|Panic', 'OK', 'Enter', { press: 'OK' }],
    ['OK', 'OK', 'n', null],
    ['OK', 'OK', 'c', null],
    ['Yes|No', 'Yes', 'x', null],
    ['Yes|No', 'Yes', 'F1', null],
  ];
  it.each(table)('%s (default %s), key %s', (buttons, def, key, expected) => {
    const names = buttonNames(buttons);
    expect(commonDialogKey(names, initialHighlight(names, def), key)).toEqual(expected);
  });

  it('Left and Right move the highlight along all names, not past the ends', () => {
    const names = buttonNames('Yes|No|Cancel');
    expect(commonDialogKey(names, 0, 'ArrowLeft')).toEqual({ highlight: 0 });
    expect(commonDialogKey(names, 0, 'ArrowRight')).toEqual({ highlight: 1 });
    expect(commonDialogKey(names, 2, 'ArrowRight')).toEqual({ highlight: 2 });
    // A "Panic" name is one of the names the keys work on.
    const panic = buttonNames('OK|Panic');
    expect(commonDialogKey(panic, 0, 'ArrowRight')).toEqual({ highlight: 1 });
  });

  it('shows every name but Panic, each as a word, a blank and its letter', () => {
    expect(shownButtons(buttonNames('Yes|No|Cancel|Abort|Retry|Ignore|SynchronizeNow|OK|Panic')).map((b) => b.label))
      .toEqual(['是 Y', '否 N', '取消 C', '中止 A', '重试 R', '跳过 I', '立即同步 S', '确定 Y']);
    expect(buttonNames('|OK||Cancel|')).toEqual(['OK', 'Cancel']);
  });

  it('highlights the default, else the first shown button', () => {
    expect(initialHighlight(['Yes', 'No'], 'No')).toBe(1);
    expect(initialHighlight(['Yes', 'No'], 'Maybe')).toBe(0);
    expect(initialHighlight(['Panic', 'OK'], '')).toBe(1);
  });

  it('splits the message into lines and drops the empty ones', () => {
    expect(messageLines('第一行\r\n\r\n第二行\n  \n第三行')).toEqual(['第一行', '第二行', '第三行']);
    expect(messageLines(null)).toEqual([]);
  });
});

describe('page dialog keys', () => {
  const table = [
    ['Cancel|Apply', 'Apply', 'Escape', { press: 'Cancel' }],
    ['Back|Apply', 'Apply', 'Escape', { press: 'Back' }],
    ['Yes|No', 'Yes', 'Escape', { press: 'No' }],
    ['No|Cancel', 'No', 'Escape', { press: 'No' }],
    ['OK|Cancel', 'OK', 'y', { press: 'OK' }],
    ['Yes|No', 'No', 'Y', { press: 'Yes' }],
    ['Yes|No', 'Yes', 'n', { press: 'No' }],
    ['Apply|Back', 'Apply', 'Enter', { press: 'Apply' }],
    ['Apply', 'Apply', 'Escape', null],
    ['Cancel|OK', 'OK', 'c', null],
  ];
  it.each(table)('%s (default %s), key %s', (buttons, def, key, expected) => {
    const names = buttonNames(buttons);
    expect(pageDialogKey(names, initialHighlight(names, def), key)).toEqual(expected);
  });

  it('labels its buttons', () => {
    expect(shownButtons(['Yes', 'No', 'OK', 'Cancel', 'Apply', 'Back'], pageLabels).map((b) => b.label))
      .toEqual(['是 Y', '否 N', '确定 Y', '取消', '应用', '返回']);
  });
});
