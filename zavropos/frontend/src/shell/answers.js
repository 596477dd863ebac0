// Answers to the program's waiting calls. The program blocks a thread until the pages answer, so
// every call the pages take on is answered exactly once, whichever way its dialog is left: a
// confirmation, Esc, a change of route or the page going away all end in one answer, by default
// the cancel form of the call's answer record.
import { onBeforeUnmount, onDeactivated } from 'vue';
import { onBeforeRouteLeave } from 'vue-router';
import { emit } from '@bridge';

const open = new Map(); // answer name -> cancel form still owed
const answered = new Set(); // answer names already used
const ANSWERED_KEPT = 500; // answer names are unique per call; remember the recent ones only

// What a dialog answers when it is left without a choice, per function id: the answer record's
// own "Cancel" outcome where it has one, else a refusal the sender treats as not done.
const cancelForms = {
  ShowDialog: { Code: 400, Msg: '取消', Data: '' },
  Grant: { Code: 400, Msg: '收银员授权', Data: { OperId: '', DialogResult: 'Cancel' } },
  MobilePayHX: { Code: 200, Msg: '支付核销', Data: '' },
  OtherPay: { Code: 200, Msg: '付款', Data: { pay_way: '', amount: 0, dialog_result: 'Cancel' } },
  hxq: { Code: 200, Msg: '券核销', Data: { DialogResult: 'Cancel', DvrList: [] } },
  studydate: { Code: 400, Msg: '选择培训日期', Data: '' },
  vip: { Code: 400, Msg: '取消', Data: { dialogResult: 'Cancel' } },
  SavInput: { Code: 400, Msg: '取消', Data: { dialogResult: 'Cancel' } },
  SAV: { Code: 200, Msg: '确定', Data: { dialogResult: 'Cancel' } },
  ShowPayUI: { Code: 400, Msg: '取消', Data: '' },
  num: { Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } },
  prc: { Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } },
  dct: { Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } },
  amt: { Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } },
  weight: { Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } },
  dou: { Code: 200, Msg: '确定', Data: { DialogResult: 'Cancel', SaleMan: '', SaleName: '' } },
  gdj: { Code: 400, Msg: '取消', Data: { dialogResult: 'Cancel', hungInfoFlow: '' } },
  AddGoods: { Code: 400, Msg: '新增商品档案', Data: '' },
  SetItemSn: { Code: 200, Msg: '序列号', Data: { DialogResult: 'Cancel', ItemSn: '' } },
  pcxg: { Code: 200, Msg: '批次修改', Data: { DialogResult: 'Cancel', item_barcode: '', produce_date: '', valid_date: '' } },
  dct_pay: { Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } },
  prc_pay: { Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } },
  BankInput: { Code: 200, Msg: '银联扫码', Data: '' },
};

/** The answer given to a waiting call that no page handles. */
export const unsupportedAnswer = Object.freeze({ Code: 400, Msg: '不支持', Data: null });

/** The cancel form of `funcId`'s answer (a fresh copy); a plain refusal for an unknown id. */
export function cancelFormFor(funcId) {
  const form = cancelForms[funcId] || { Code: 400, Msg: '取消', Data: '' };
  return JSON.parse(JSON.stringify(form));
}

/** True while `name` is still owed an answer. */
export function isOpen(name) {
  return open.has(name);
}

/** True once `name` has been answered. */
export function wasAnswered(name) {
  return answered.has(name);
}

/**
 * Emits `result` ({Code, Msg, Data}) on the answer name `name` unless that name was answered
 * before; returns whether it was sent. An empty name (a call that does not wait) sends nothing.
 */
export function answerOnce(name, result) {
  if (!name || answered.has(name)) return false;
  answered.add(name);
  if (answered.size > ANSWERED_KEPT) answered.delete(answered.values().next().value);
  open.delete(name);
  const r = result || {};
  const out = { Code: Number(r.Code) || 0, Msg: r.Msg === undefined ? '' : String(r.Msg), Data: r.Data };
  if (out.Data === undefined) out.Data = null;
  Promise.resolve()
    .then(() => emit(name, out))
    .catch((err) => console.error(`answer ${name} not delivered`, err));
  return true;
}

/** Notes that `name` is owed an answer and what to answer when its dialog is left without one. */
export function expectAnswer(name, cancelForm) {
  if (!name || answered.has(name)) return;
  open.set(name, cancelForm || { Code: 400, Msg: '取消', Data: '' });
}

/** Answers `name` with its cancel form if it is still owed one. */
export function cancelAnswer(name) {
  if (!open.has(name)) return false;
  return answerOnce(name, open.get(name));
}

/** Answers every call still owed an answer with its cancel form (the pages are going away). */
export function cancelAllAnswers() {
  for (const name of [...open.keys()]) cancelAnswer(name);
}

/**
 * For a dialog page opened for a waiting call: `call()` gives the call record
 * {FuncId, CallBackName}. Returns {answer(result), cancel()}; leaving the route, the page being
 * deactivated (kept pages) or unmounted answers with the cancel form unless the page answered.
 */
export function useWaitingCall(call, cancelForm) {
  let current = '';
  const take = () => {
    const rec = typeof call === 'function' ? call() : call;
    const name = rec && rec.CallBackName ? rec.CallBackName : '';
    if (name && name !== current) {
      current = name;
      expectAnswer(name, cancelForm || cancelFormFor(rec.FuncId));
    }
    return name;
  };
  take();
  const cancel = () => {
    const name = take();
    if (name) cancelAnswer(name);
  };
  const answer = (result) => answerOnce(take(), result);
  onBeforeRouteLeave(() => {
    cancel();
  });
  onDeactivated(cancel);
  onBeforeUnmount(cancel);
  return { answer, cancel };
}
