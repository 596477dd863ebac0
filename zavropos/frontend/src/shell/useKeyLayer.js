// The key layer of a component (see keyLayers.js), held for as long as the component is mounted,
// or only while it is shown.
import { onBeforeUnmount, watch } from 'vue';
import { pushKeyLayer } from './keyLayers.js';

/** Adds the key layer now and removes it when the component unmounts. */
export function useKeyLayer(layer) {
  const remove = pushKeyLayer(layer);
  onBeforeUnmount(remove);
}

/**
 * Holds the key layer while `shown()` is true: added when it turns true (also at once), removed
 * when it turns false and when the component unmounts.
 */
export function useKeyLayerWhile(shown, layer) {
  let remove = null;
  const drop = () => {
    if (remove) remove();
    remove = null;
  };
  const stop = watch(
    shown,
    (on) => {
      if (on && !remove) remove = pushKeyLayer(layer);
      else if (!on) drop();
    },
    { immediate: true },
  );
  onBeforeUnmount(() => {
    stop();
    drop();
  });
}
