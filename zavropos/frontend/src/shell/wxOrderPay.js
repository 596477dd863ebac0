// The online order paid at the till: its settlement waits ("CallPayFunc" "WXOrderPay") until the
// payment screen it opened has closed, paid or not; the back end reads the outcome itself.
import { answerOnce } from './answers.js';
import { listenCalls } from './calls.js';

let pending = null;

// Listens for the settlement's wait for the whole run; returns the function that stops it.
export function listenOrderPay() {
  return listenCalls('CallPayFunc', {
    WXOrderPay: (rec) => {
      pending = rec.CallBackName || null;
    },
  });
}

// The payment screen has closed: the waiting settlement, if any, is answered.
export function payScreenClosed() {
  if (!pending) return;
  const name = pending;
  pending = null;
  answerOnce(name, { Code: 200, Msg: '', Data: '' });
}
