// The online mall's fake program for the end-to-end tests: the sample store's shop with its three
// coupons (512345678901 worth 10.00; 512345678902 worth 30.00 from a bill of 100.00; 512345678903
// worth 5.00 of member card 8800000001), and a till of the sample store whose back office gives
// it that shop and the gift certificate GC0001 (20.00).
import { startConfiguringFake, startStoreTill } from './fakes.mjs';

/**
 * Starts the mall's fake; resolves with {url, settings: the config.json keys that point a till at
 * it, ledger(): every write-off and give-back it applied ({op, coupon_code, order_no, id}), stop()}.
 */
export async function startMall(programBinary) {
  const mall = await startConfiguringFake(programBinary, 'mall_server');
  return {
    ...mall,
    async ledger() {
      const r = await fetch(`${mall.url}fake/ledger`);
      return r.json();
    },
  };
}

/** A till of the sample store with its shop at `mall` (and `config` added to its config.json). */
export function startMallTill(programBinary, mall, config = {}) {
  return startStoreTill(programBinary, {}, { ...mall.settings, ...config }, ['--mall']);
}
