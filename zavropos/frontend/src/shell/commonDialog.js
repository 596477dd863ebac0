// The common dialog's queue. The program may open several dialogs at once from different threads;
// they are shown one after the other, and each is answered once with the button pressed, so no
// caller is left waiting behind a dialog that replaced its own.
import { answerOnce, cancelFormFor, expectAnswer, cancelAnswer } from './answers.js';
import { buttonNames, initialHighlight } from './dialogKeys.js';
import { useSalesStore } from '@/stores/sales.js';

const waitingCall = []; // dialogs of the program not shown yet
let pageResolve = null;

function showNext(sales) {
  const next = waitingCall.shift();
  sales.showDialogInfo = next
    ? { isShow: true, info: next, custom: false }
    : { isShow: false, info: null, custom: false };
}

function dialogInfo(data, callBackName) {
  const d = data && typeof data === 'object' ? data : { Msg: data === null ? '' : String(data ?? '') };
  let names = buttonNames(d.Buttons);
  // A dialog without any button could never be answered.
  if (names.length === 0) names = ['OK'];
  return {
    Msg: d.Msg === undefined || d.Msg === null ? '' : String(d.Msg),
    names,
    highlight: initialHighlight(names, d.Default),
    CallBackName: callBackName || '',
  };
}

/** Opens (or queues) the common dialog for a "ShowDialog" call record. */
export function openCallDialog(sales, rec) {
  const info = dialogInfo(rec.Data, rec.CallBackName);
  expectAnswer(info.CallBackName, cancelFormFor('ShowDialog'));
  if (sales.showDialogInfo.isShow) waitingCall.push(info);
  else sales.showDialogInfo = { isShow: true, info, custom: false };
}

/** Presses button `name` of the shown common dialog: answers the program and shows the next. */
export function pressCallDialog(sales, name) {
  const info = sales.showDialogInfo.info;
  if (!sales.showDialogInfo.isShow || !info) return;
  answerOnce(info.CallBackName, { Code: 200, Msg: '确定', Data: name });
  showNext(sales);
}

/** Answers every shown and queued dialog with its cancel form (the root layout goes away). */
export function dropCallDialogs(sales) {
  const all = [sales.showDialogInfo.info, ...waitingCall.splice(0)].filter(Boolean);
  for (const info of all) cancelAnswer(info.CallBackName);
  sales.showDialogInfo = { isShow: false, info: null, custom: false };
}

/**
 * Opens a page's own dialog ({Msg, Buttons, Default}); resolves with the pressed button's name.
 * A second page dialog replaces the first, which resolves with the empty text.
 */
export function openPageDialog(sales, data) {
  if (pageResolve) pageResolve('');
  const info = dialogInfo(data, '');
  sales.showPageDialogInfo = { isShow: true, info, custom: true };
  return new Promise((resolve) => {
    pageResolve = resolve;
  });
}

/** Presses button `name` of the page dialog (an empty name closes it without a choice). */
export function pressPageDialog(sales, name) {
  const resolve = pageResolve;
  pageResolve = null;
  sales.showPageDialogInfo = { isShow: false, info: null, custom: true };
  if (resolve) resolve(name);
}

/** For pages: a function opening the page's own dialog and resolving with the pressed name. */
export function usePageDialog() {
  const sales = useSalesStore();
  return (data) => openPageDialog(sales, data);
}
