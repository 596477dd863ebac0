// The member shown on the sale screen, the member paying on the payment screen and the card the
// recharge page is opened for.
import { defineStore } from 'pinia';

export const useMemberStore = defineStore('member', {
  state: () => ({ memberInfo: null, payMemberInfo: null, rechargeCard: '' }),
  actions: {
    clear() {
      this.memberInfo = null;
      this.payMemberInfo = null;
    },
  },
});
