// The keys of a page that answers them itself, listened to on the window while it is mounted: a
// key named in the map is the page's own (its default is prevented) and runs its action.
import { onBeforeUnmount, onMounted } from 'vue';

/** Listens while mounted for the keys of `keys`, an object from key name to action (given the event). */
export function usePageKeys(keys) {
  function onKey(e) {
    if (!Object.prototype.hasOwnProperty.call(keys, e.key)) return;
    e.preventDefault();
    keys[e.key](e);
  }
  onMounted(() => window.addEventListener('keydown', onKey));
  onBeforeUnmount(() => window.removeEventListener('keydown', onKey));
}
