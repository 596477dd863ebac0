// The guided tour the program asks for ("GuideSale", "GuidePay", "GuideCRD", "GuideOther"): a
// page whose ids are pending shows its steps over itself when it is shown.

export const NEXT = '下一步';
export const FINISH = '完成';
export const QUIT = '退出教程';

const saleSteps = [
  { text: '点击Logo展开侧导航', action: 'openLeftbar' },
  { text: '点击Logo隐藏侧导航', action: 'closeLeftbarShowSample' },
  { text: '点击进入结算界面' },
];
const paySteps = [
  { text: '点击查看整单议价、整单折扣' },
  { text: '点击可扫电子优惠券' },
  { text: '其它支付接口扫码（如银行接口）' },
];
const menuSteps = [
  { text: '点编辑可调整图标位置' },
  { text: '图标可调整到快捷功能栏' },
  { text: '拖动图标可调整左右顺序' },
];

/** The tour ids each page shows. */
export const guidePages = {
  sales: ['GuideSale'],
  pay: ['GuidePay', 'GuideCRD'],
  menus: ['GuideOther'],
};

/** The steps of `page` for the pending ids `needPage`, and whether "退出教程" is the only button. */
export function guideSteps(page, needPage) {
  const has = (id) => needPage.includes(id);
  if (page === 'sales') return { steps: has('GuideSale') ? saleSteps : [], quitOnly: false };
  if (page === 'menus') return { steps: has('GuideOther') ? menuSteps : [], quitOnly: false };
  if (page === 'pay') {
    if (has('GuidePay') && has('GuideCRD')) return { steps: paySteps, quitOnly: false };
    if (has('GuidePay')) return { steps: paySteps.slice(0, 2), quitOnly: false };
    if (has('GuideCRD')) return { steps: paySteps.slice(2), quitOnly: true };
  }
  return { steps: [], quitOnly: false };
}

/** The buttons of step `step` (0-based) of `count` steps. */
export function guideButtons(step, count, quitOnly) {
  if (quitOnly) return [QUIT];
  return [step >= count - 1 ? FINISH : NEXT, QUIT];
}

/**
 * The tour controller over the base and sales stores. start(page, {onStep, onFinish}) shows the
 * tour when the page has pending ids and returns whether it did; press(label), next() and quit()
 * drive it; key(name, typed) handles Enter, Esc, Left and Right and says whether it took the key
 * (Enter only while `typed`, the text of the code input, is empty: a scanned or typed code is
 * entered as usual under the tour);
 * leave(page) ends the tour of a page that is left.
 */
export function createGuide(base, sales) {
  let steps = [];
  let page = '';
  let saved = null;
  let hooks = {};

  const info = () => base.newUserInfo;

  function show(step) {
    const n = info();
    n.step = step;
    n.buttons = guideButtons(step, steps.length, n.payShowType === 'crd');
    n.defaultBtn = 0;
  }

  function runAction(action) {
    if (action === 'openLeftbar') sales.showLeftbar = true;
    if (action === 'closeLeftbarShowSample') {
      sales.showLeftbar = false;
      sales.showInitCalc = true;
      sales.totalNum = 8;
      sales.totalPrice = 88.8;
    }
  }

  function end() {
    const n = info();
    if (!n.show) return;
    const ids = guidePages[page] || [];
    n.needPage = n.needPage.filter((id) => !ids.includes(id));
    n.show = false;
    n.buttons = [];
    n.step = 0;
    if (saved) {
      sales.showInitCalc = saved.showInitCalc;
      sales.totalNum = saved.totalNum;
      sales.totalPrice = saved.totalPrice;
      sales.showLeftbar = saved.showLeftbar;
    }
    saved = null;
    const finish = hooks.onFinish;
    hooks = {};
    if (finish) finish();
  }

  function next() {
    const n = info();
    if (!n.show) return;
    const current = steps[n.step];
    if (current) runAction(current.action);
    if (hooks.onStep) hooks.onStep(n.step);
    if (n.step >= steps.length - 1) end();
    else show(n.step + 1);
  }

  return {
    start(pageName, h = {}) {
      const n = info();
      const { steps: s, quitOnly } = guideSteps(pageName, n.needPage);
      if (s.length === 0) return false;
      steps = s;
      page = pageName;
      hooks = h;
      saved = {
        showInitCalc: sales.showInitCalc,
        totalNum: sales.totalNum,
        totalPrice: sales.totalPrice,
        showLeftbar: sales.showLeftbar,
      };
      n.payShowType = pageName === 'pay' ? (quitOnly ? 'crd' : s.length === 3 ? 'both' : 'pay') : '';
      n.show = true;
      n.callBack = null;
      n.pageCallBack = h.onFinish || null;
      show(0);
      return true;
    },
    steps: () => steps,
    text: () => (steps[info().step] ? steps[info().step].text : ''),
    next,
    quit: end,
    /** Ends the tour when it is `pageName`'s: a page that is left takes its tour with it. */
    leave(pageName) {
      if (info().show && page === pageName) end();
    },
    press(label) {
      if (label === QUIT) end();
      else next();
    },
    key(name, typed = '') {
      const n = info();
      if (!n.show) return false;
      if (name === 'Enter' || name === 'NumpadEnter') {
        if (String(typed ?? '') !== '') return false;
        this.press(n.buttons[n.defaultBtn]);
      } else if (name === 'Escape') {
        end();
      } else if (name === 'ArrowLeft') {
        n.defaultBtn = Math.max(0, n.defaultBtn - 1);
      } else if (name === 'ArrowRight') {
        n.defaultBtn = Math.min(n.buttons.length - 1, n.defaultBtn + 1);
      } else {
        return false;
      }
      return true;
    },
  };
}
