// The colour scheme ("default" or "dark") and the size of the pages, both kept across restarts.
import { defineStore } from 'pinia';

export const useThemeStore = defineStore('theme', {
  state: () => ({ scheme: 'default', styleType: 'default' }),
  persist: { scheme: 'theme', styleType: 'styleType' },
});
