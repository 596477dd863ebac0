// The benchmarks' till: the program started on the sample store's settings (branch 0001, till
// 1001, the back-office fake at `officeUrl`) on a free port, with its lock in `runtimeDir`.
import { freePort, startProgram } from '../tests/e2e/harness.mjs';

export async function startSampleTill(binary, officeUrl, runtimeDir) {
  return startProgram(binary, {
    files: {
      'config.json': JSON.stringify({ ServiceUrl: officeUrl, BranchNo: '0001', BranchName: '样例门店', PosId: '1001', ProductType: '1' }),
      'pos.json': JSON.stringify({ pos: { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0' } }),
    },
    env: { ZAVRO_PORT: String(await freePort()), XDG_RUNTIME_DIR: runtimeDir },
  });
}
