// Which variant of some pages is shown: 0 the standard pages, 1 the touch-screen ones.
import { defineStore } from 'pinia';

export const useSoftwareStore = defineStore('software', {
  state: () => ({ softwareType: 0 }),
  persist: { softwareType: 'softwareType' },
  getters: {
    isTouch: (s) => Number(s.softwareType) === 1,
  },
});
