// The root layout's handling of the program's common calls ("CallCommonFunc"): dialogs, notices,
// screen changes, progress and the online-payment popup. Every waiting call taken on here is
// answered once; one whose page is not built yet is refused at once.
import { answerOnce, cancelAnswer, cancelFormFor, expectAnswer, unsupportedAnswer } from './answers.js';
import { openCallDialog } from './commonDialog.js';
import { applyMobilePay } from './mobilePay.js';
import { isReturnBill } from './saleScreen.js';
import { pageIsBuilt } from '@/router/routes.js';

const HINT_MS = 3000;

/** Today as year-month-day. */
export function todayText(now = new Date()) {
  const p = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

/**
 * The handlers of "CallCommonFunc", by function id, for listenCalls. `notice` shows a notice;
 * `isBuilt(path)` tells whether a dialog page exists (tests replace it).
 */
export function createCommonCalls({ router, base, sales, member, notice, isBuilt = pageIsBuilt, setTimer = setTimeout }) {
  let hintTimer = null;

  const path = () => router.currentRoute.value.path;

  // A call that waits but whose id has no answer of its own is still released.
  const release = (rec) => answerOnce(rec.CallBackName, { Code: 200, Msg: '', Data: '' });

  // Opens the dialog page `target` for a waiting call; leaving that page without an answer
  // answers the call's cancel form.
  function openDialogRoute(target, rec, location) {
    if (!isBuilt(target)) {
      answerOnce(rec.CallBackName, unsupportedAnswer);
      return;
    }
    base.routeCall = { path: target, FuncId: rec.FuncId, CallBackName: rec.CallBackName, Data: rec.Data };
    expectAnswer(rec.CallBackName, cancelFormFor(rec.FuncId));
    let reached = false;
    const stop = router.afterEach((to) => {
      if (to.path === target) {
        reached = true;
        return;
      }
      if (reached) {
        stop();
        cancelAnswer(rec.CallBackName);
      }
    });
    router.push(location || { path: target }).then((failure) => {
      if (failure && router.currentRoute.value.path !== target) {
        stop();
        cancelAnswer(rec.CallBackName);
      }
    });
  }

  const handlers = {
    ShowDialog(rec) {
      openCallDialog(sales, rec);
    },
    ShowMsg(rec) {
      const text = rec.Data === null || rec.Data === undefined ? '' : String(rec.Data);
      notice(text, { type: 'info' });
      if (text.startsWith('商品') && text.endsWith('不存在!')) sales.clearInput += 1;
      release(rec);
    },
    Grant(rec) {
      const d = rec.Data && typeof rec.Data === 'object' ? rec.Data : {};
      openDialogRoute('/salesmanAuth', rec, {
        path: '/salesmanAuth',
        query: { grant: String(d.Grant ?? ''), grantName: String(d.grantName ?? '') },
      });
    },
    MobilePay(rec) {
      const r = applyMobilePay(sales.mobilePayInfo, rec.Data, {
        onPayScreen: path() === '/pay',
        previousBill: Number(sales.salesTotPrice && sales.salesTotPrice.Status) === 1,
        refund: isReturnBill(sales.saleData),
      });
      sales.mobilePayInfo = r.state;
      if (hintTimer) clearTimeout(hintTimer);
      hintTimer = null;
      if (r.hideHintLater) {
        hintTimer = setTimer(() => {
          hintTimer = null;
          sales.mobilePayInfo = { ...sales.mobilePayInfo, isShowRightHint: false };
        }, HINT_MS);
      }
      release(rec);
    },
    MobilePayHX(rec) {
      sales.mobilePayXHInfo = rec.Data;
      openDialogRoute('/mobilePayHX', rec);
    },
    OtherPay(rec) {
      sales.otherPay = rec.Data;
      openDialogRoute('/customPay', rec);
    },
    hxq(rec) {
      openDialogRoute('/voucherverification', rec);
    },
    Trans(rec) {
      base.downloadInfo = rec.Data;
      if (rec.Data && typeof rec.Data === 'object' && String(rec.Data.ExecCode) === '1' && path() !== '/download') {
        router.push('/download');
      }
      release(rec);
    },
    InputVip(rec) {
      const d = rec.Data && typeof rec.Data === 'object' ? rec.Data : {};
      member.memberInfo = d.trmvipInfo || null;
      sales.clearInput += 1;
      sales.hideInput = true;
      release(rec);
    },
    EmptyVip(rec) {
      member.clear();
      release(rec);
    },
    ReLogin(rec) {
      router.push('/login');
      release(rec);
    },
    DownloadFile(rec) {
      const d = rec.Data && typeof rec.Data === 'object' ? rec.Data : {};
      const popup = base.pageDownloadPopupInfo;
      const files = String(d.ExecCode) === '1' ? {} : { ...(popup.files || {}) };
      if (d.Id) files[d.Id] = String(d.ExecStatus ?? '');
      base.pageDownloadPopupInfo = {
        isShow: popup.isShow || String(d.ExecCode) === '1',
        info: d,
        callerId: String(d.CallerId ?? popup.callerId ?? ''),
        files,
      };
      release(rec);
    },
    studydate(rec) {
      const old = base.trainTimeInfo;
      if (old.isShow && old.callbackname && old.callbackname !== rec.CallBackName) cancelAnswer(old.callbackname);
      expectAnswer(rec.CallBackName, cancelFormFor('studydate'));
      base.trainTimeInfo = { isShow: true, date: todayText(), callbackname: rec.CallBackName };
    },
  };
  for (const id of ['GuideSale', 'GuidePay', 'GuideCRD', 'GuideOther']) {
    handlers[id] = (rec) => {
      base.requestGuide(id);
      release(rec);
    };
  }

  // Every call: the other-payment record is cleared before the call is handled.
  const wrapped = {};
  for (const [id, h] of Object.entries(handlers)) {
    wrapped[id] = (rec) => {
      sales.otherPay = null;
      return h(rec);
    };
  }
  return wrapped;
}
