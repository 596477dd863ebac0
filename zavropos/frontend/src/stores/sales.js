// State of the sale and payment screens that the shell and several pages share: totals shown at
// start, the function-key lists, the open dialogs and the online-payment popup, and the bill the
// sale screen shows.
import { defineStore } from 'pinia';
import { emptyBill } from '@/shell/saleScreen.js';

export const useSalesStore = defineStore('sales', {
  state: () => ({
    showInitCalc: false,
    totalNum: 0,
    totalPrice: 0,
    couponPrice: 0,
    isRefund: false,
    isExchange: false,
    saleFuncList: [],
    payFuncList: [],
    saleAndPayFuncList: [],
    salesTotPrice: null,
    salesLastPrice: null,
    touchModelCol: 5,
    showDialogInfo: { isShow: false, info: null, custom: false },
    showPageDialogInfo: { isShow: false, info: null, custom: true },
    mobilePayInfo: {
      isShow: false,
      toMove: false,
      isShowRightHint: false,
      clearPayInput: 0,
      info: null,
      errorBorder: 0,
    },
    mobilePayXHInfo: null,
    otherPay: null,
    saleManInfo: null,
    aiStudyGoods: [],
    // Bumped to ask the sale screen to clear its input.
    clearInput: 0,
    hideInput: false,
    stylechg: false,
    isZjm: false,
    showOperMenus: false,
    showLeftbar: false,
    orderNumber: { BillNum: 0, WxOrderNum: 0, WmOrderNum: 0 },
    totKey: { keyArr: [], isToPay: false },
    otherPaySelect: null,
    toUpdateYusheGoods: false,
    isDelGood: false,
    // The line operation ("giv" or "can") the last function key started.
    lineOperation: '',
    // The goods shown on the sale screen (PLU key buttons), for keys bound to an item.
    goodsList: [],
    // The scale's last reading ("RefreshBalance", the record of balanceOf); null before any.
    balance: null,
    // The goods the AI recognition last found (the class "aimatch").
    aiMatchList: [],
    // The bill's goods handed to the AI learning page.
    aiLearnGoods: [],
    // The bill as the sale core last sent it ("RefreshSaleData").
    saleData: emptyBill(),
  }),
});
