// The online-payment popup and its small status hint, driven by the payment core's "MobilePay"
// records {PayWay, PayStatus, PayUIStatus, CancelTime, CanChangeUI, ErrMsg}.

export const PayStatus = { failed: 0, paying: 1, password: 2, paid: 3 };

/**
 * The popup state after a "MobilePay" record. `state` is {isShow, toMove, isShowRightHint,
 * errorBorder, info, refund}; `ctx` is {onPayScreen, previousBill, refund} (previousBill: the bill
 * being paid is the previous one; refund: the money goes back to the buyer, a return's). Returns
 * the new state and whether the hint is to close after 3 seconds.
 */
export function applyMobilePay(state, param, ctx) {
  const p = param && typeof param === 'object' ? param : {};
  const status = Number(p.PayStatus);
  const next = { ...state, info: p, refund: !!ctx.refund };
  let hideHintLater = false;
  if (status === PayStatus.paid) {
    next.isShow = false;
    next.toMove = false;
    next.isShowRightHint = true;
    hideHintLater = true;
  } else {
    const hintElsewhere = state.isShowRightHint && !ctx.onPayScreen;
    if (status === PayStatus.failed) {
      next.isShowRightHint = true;
      if (ctx.onPayScreen && ctx.previousBill) next.errorBorder = (state.errorBorder || 0) + 1;
    }
    if (!(hintElsewhere && status !== PayStatus.failed)) {
      next.isShow = true;
      next.toMove = false;
    }
  }
  return { state: next, hideHintLater };
}

/**
 * The status text of a record. A payment still waiting with an error named (no gateway has
 * answered yet) shows that error, not the buyer's state. A refund (a return's) is told as one.
 */
export function payStatusText(status, errMsg, refund = false) {
  const s = Number(status);
  const waitingOn = String(errMsg || '');
  if (waitingOn && (s === PayStatus.paying || s === PayStatus.password)) return waitingOn;
  switch (s) {
    case PayStatus.paying:
      return refund ? '退款中' : '支付中';
    case PayStatus.password:
      return '正在输入密码';
    case PayStatus.paid:
      return refund ? '退款成功' : '支付成功';
    default:
      return refund ? '退款失败' : '支付失败';
  }
}

/** The failure line: "支付失败，请重新支付！ ", after "上一单" when it concerns the previous bill. */
export function payFailureText(previousBill) {
  return `${previousBill ? '上一单' : ''}支付失败，请重新支付！ `;
}

/**
 * Which marks the pay-way icon shows: {kind: "wx" | "zfb" | "own", marks: [...], caption}.
 * "WX" and "ZFB" alone are those channels; any other way is the maker's channel with the marks of
 * the wallets its name contains.
 */
export function payWayIcon(payWay) {
  const way = String(payWay || '').toUpperCase();
  const caption = way.startsWith('CRD') ? '其它扫码付' : '';
  if (way === 'WX') return { kind: 'wx', marks: ['wx'], caption };
  if (way === 'ZFB') return { kind: 'zfb', marks: ['zfb'], caption };
  const marks = [];
  if (way.includes('WX')) marks.push('wx');
  if (way.includes('ALI') || way.includes('ZFB')) marks.push('zfb');
  if (way.includes('QUP')) marks.push('qup');
  if (marks.length === 0) marks.push('own');
  return { kind: 'own', marks, caption };
}

/** True when the status is final (paid or failed): the seconds counter stops. */
export function isFinalStatus(status) {
  const s = Number(status);
  return s === PayStatus.paid || s === PayStatus.failed;
}

/** The popup moved into the small status hint (a click on the sale screen when allowed). */
export function moveToHint(state) {
  return { ...state, isShow: false, toMove: true, isShowRightHint: true };
}
