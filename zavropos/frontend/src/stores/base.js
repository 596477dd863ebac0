// State shared by every page: the last login, the till's identity, the cached start-up answers,
// the lock and exit marks, and the state of the shell's popups (tour, downloads, training date).
import { defineStore } from 'pinia';

export const useBaseStore = defineStore('base', {
  state: () => ({
    loginInfo: null,
    lockInfo: { isShow: false, info: null },
    appInitInfo: null,
    checkUpdateInfo: null,
    // The update answer's 300 sends the pages to the update screen only once.
    checkUpdateActed: false,
    isLock: false,
    isExit: false,
    isOnline: true,
    showSelectList: false,
    studyDisplay: false,
    downloadInfo: null,
    openSetting: { isToSetting: false, fromPage: '' },
    firstUseInfo: { firstUse: false, pos_theme_mode: '', touchmode: '' },
    newUserInfo: {
      show: false,
      payShowType: '',
      needPage: [],
      step: 0,
      defaultBtn: 0,
      buttons: [],
      callBack: null,
      pageCallBack: null,
      menusEdit: false,
    },
    downloadPopupInfo: { isShow: false, info: null },
    pageDownloadPopupInfo: { isShow: false, info: null, callerId: '', files: {} },
    trainTimeInfo: { isShow: false, date: '', callbackname: '' },
    currentRouteName: '',
    // The waiting call a dialog page was opened for: {path, FuncId, CallBackName, Data}.
    routeCall: null,
    // The mobile number the member query hands to the new-member page.
    newMemberMobile: '',
  }),
  persist: { loginInfo: 'loginInfo' },
  actions: {
    /** Adds a guided-tour page request (GuideSale, GuidePay, GuideCRD, GuideOther) once. */
    requestGuide(funcId) {
      if (!this.newUserInfo.needPage.includes(funcId)) this.newUserInfo.needPage.push(funcId);
    },
  },
});
