// The member shown on the sale screen and the member paying on the payment screen.
import { defineStore } from 'pinia';

export const useMemberStore = defineStore('member', {
  state: () => ({ memberInfo: null, payMemberInfo: null }),
  actions: {
    clear() {
      this.memberInfo = null;
      this.payMemberInfo = null;
    },
  },
});
