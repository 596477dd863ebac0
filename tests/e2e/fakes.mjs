// Fakes of the outside services for the end-to-end tests: the back-office fake program, started
// on a free loopback port, its address read from its first line of output, stopped at the end.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { freePort, limits, startProgram } from './harness.mjs';

/** The back-office fake: $ZAVRO_E2E_FAKE_BACKOFFICE, else the one built beside the program. */
export function backofficeBinary(programBinary) {
  if (process.env.ZAVRO_E2E_FAKE_BACKOFFICE) return process.env.ZAVRO_E2E_FAKE_BACKOFFICE;
  // <build>/zavropos/ZavroPOS -> <build>/tests/fakes/backoffice_server
  return resolve(dirname(programBinary), '..', 'tests', 'fakes', 'backoffice_server');
}

/**
 * Starts the fake program `binary` with `args`; resolves with {match, stop()} once its output
 * matches `pattern`, the line that names where it listens ({name} and {names} word the failure).
 * stop() ends it and resolves once it has exited.
 */
export function startFake(binary, args, pattern, { name, names }) {
  if (!existsSync(binary)) return Promise.reject(new Error(`no ${name} at ${binary}`));
  const child = spawn(binary, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  let exited = false;
  child.once('exit', () => (exited = true));
  const stop = () =>
    new Promise((r) => {
      if (exited) return r();
      child.once('exit', () => r());
      child.kill('SIGTERM');
    });
  return new Promise((resolvePromise, reject) => {
    let out = '';
    const timer = setTimeout(() => {
      stop();
      reject(new Error(`the ${name} printed no ${names}`));
    }, limits.programStart);
    child.stdout.on('data', (chunk) => {
      out += chunk.toString('utf8');
      const m = out.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolvePromise({ match: m, stop });
      }
    });
    child.once('error', (err) => {
      clearTimeout(timer);
      reject(err);
    });
  });
}

/** Starts the fake; resolves with {url, stop()} once it has printed its address. */
export async function startBackoffice(binary, args = []) {
  const fake = await startFake(binary, args, /(http:\/\/127\.0\.0\.1:\d+\/)/, { name: 'back-office fake', names: 'address' });
  return { url: fake.match[1], stop: fake.stop };
}

// One of the fake programs that write the config.json keys pointing a till at them: `name` in the
// back-office fake's folder, started with `args`; resolves with {url, settings, stop()}.
export async function startConfiguringFake(programBinary, name, args = []) {
  const dir = mkdtempSync(join(tmpdir(), `zavro-${name}-`));
  const configPath = join(dir, 'config.json');
  const binary = resolve(dirname(backofficeBinary(programBinary)), name);
  const fake = await startBackoffice(binary, ['--config', configPath, ...args]);
  const settings = JSON.parse(readFileSync(configPath, 'utf8'));
  return {
    url: fake.url,
    settings,
    async stop() {
      await fake.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The maker's service fake (settings templates; with `args` a release): resolves with {url,
// settings: the config.json keys that point a till at it, stop()}.
export function startMaker(programBinary, args = []) {
  return startConfiguringFake(programBinary, 'maker_server', args);
}

// The pay gateways' fakes (buyers as `args` say, by default on the test's word): resolves with
// {url of the aggregated gateway, settings: the config.json keys that point a till at them,
// posParams: the till parameters that make the bank fake's merchant account the till's choice,
// confirm(): the aggregated gateway's waiting buyers confirm, ledger(): its {charged, refunded,
// trades} in cents, stop()}.
export async function startPaygate(programBinary, args = ['--buyer', 'onword']) {
  const dir = mkdtempSync(join(tmpdir(), 'zavro-paygate-'));
  const configPath = join(dir, 'config.json');
  const posPath = join(dir, 'pos.json');
  const binary = resolve(dirname(backofficeBinary(programBinary)), 'paygate_server');
  const fake = await startBackoffice(binary, ['--config', configPath, '--pos', posPath, ...args]);
  const settings = JSON.parse(readFileSync(configPath, 'utf8'));
  const posParams = JSON.parse(readFileSync(posPath, 'utf8')).pos;
  return {
    url: fake.url,
    settings,
    posParams,
    async confirm() {
      const r = await fetch(`${fake.url}fake/confirm`, { method: 'POST' });
      return Number(await r.text());
    },
    async ledger() {
      const r = await fetch(`${fake.url}fake/ledger`);
      return r.json();
    },
    async stop() {
      await fake.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// One relay of a started pay-gateway fake (`base` the config key of its address, "WxRelayBase" or
// "AliRelayBase"): its buyers confirm on the test's word, its ledger is in cents, and late(path,
// ms) holds the next answer of a path back after its request took effect.
export function relayOf(gate, base = 'WxRelayBase') {
  const url = (path) => new URL(path, gate.settings[base].replace(/\/?$/, '/')).href;
  return {
    url,
    async confirm() {
      return Number(await (await fetch(url('fake/confirm'), { method: 'POST' })).text());
    },
    async ledger() {
      return (await fetch(url('fake/ledger'))).json();
    },
    async late(path, ms) {
      const r = await fetch(url(`fake/late?path=${encodeURIComponent(path)}&ms=${ms}`), { method: 'POST' });
      if (r.status !== 200) throw new Error(`fake/late: ${r.status}`);
    },
  };
}

// The cloud member service's fake with the sample store's two members (13800000001 with a
// password, stored value and points; 13800000002): resolves with {url, settings: the config.json
// keys that point a till at it, stop()}.
export function startMembers(programBinary) {
  return startConfiguringFake(programBinary, 'member_server');
}

// A till set up before (connection, theme, password page) against a back office of its own that
// serves the sample store, with pages on a port of its own and its own instance lock, beside the
// till the other tests share. `files` adds files to its working folder, `config` keys to its
// config.json, `storeArgs` are the sample back office's options (as "--relays" or "--mall").
// stop() ends all three.
export async function startStoreTill(programBinary, files = {}, config = {}, storeArgs = []) {
  const store = await startBackoffice(resolve(dirname(backofficeBinary(programBinary)), 'sample_backoffice'), storeArgs);
  const office = await startBackoffice(backofficeBinary(programBinary), ['--forward', store.url]);
  const runtimeDir = mkdtempSync(join(tmpdir(), 'zavro-e2e-'));
  const env = { ZAVRO_PORT: String(await freePort()), XDG_RUNTIME_DIR: runtimeDir };
  let program = await startProgram(programBinary, {
    files: {
      'config.json': JSON.stringify({
        ServiceUrl: office.url,
        BranchNo: '0001',
        BranchName: '样例门店',
        PosId: '1001',
        ProductType: '1',
        ...config,
      }),
      'pos.json': JSON.stringify({ pos: { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0' } }),
      ...files,
    },
    env,
  });
  return {
    get url() {
      return program.url;
    },
    get origin() {
      return new URL(program.url).origin;
    },
    workdir: program.workdir,
    // The till's back office (its other paths reach the sample store's fake).
    officeUrl: office.url,
    get child() {
      return program.child;
    },
    // Kills the till at once (SIGKILL, as a power cut) and starts it again on its folder.
    async killAndRestart() {
      program.child.kill('SIGKILL');
      await program.stop();
      program = await startProgram(programBinary, { env, workdir: program.workdir });
    },
    async stop() {
      await program.stop();
      await office.stop();
      await store.stop();
      rmSync(runtimeDir, { recursive: true, force: true });
    },
  };
}

// A cloud till of the sample store as `ZAVRO_FLAVOUR=cloud scripts/run` sets it up: the cloud
// platform's fake program writes its config.json (platform address and key, the merchant 860001
// and the till's identity) and serves the sample store's base data, which the new till downloads
// at its first login (no item.db is seeded); `config` adds keys to its config.json. Resolves with the till ({url, origin, workdir, platformUrl, child,
// stop()}); stop() ends both.
export async function startCloudTill(programBinary, files = {}, config = {}) {
  const workdir = mkdtempSync(join(tmpdir(), 'zavro-cloud-'));
  const binary = resolve(dirname(backofficeBinary(programBinary)), 'cloud_platform_server');
  const platform = await startBackoffice(binary, ['--config', join(workdir, 'config.json')]);
  const written = JSON.parse(readFileSync(join(workdir, 'config.json'), 'utf8'));
  writeFileSync(join(workdir, 'config.json'), JSON.stringify({ ...written, ...config }));
  writeFileSync(join(workdir, 'pos.json'), JSON.stringify({ pos: { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0' } }));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(workdir, name), text);
  const runtimeDir = mkdtempSync(join(tmpdir(), 'zavro-e2e-'));
  const env = { ZAVRO_PORT: String(await freePort()), XDG_RUNTIME_DIR: runtimeDir };
  const program = await startProgram(programBinary, { env, workdir });
  return {
    url: program.url,
    origin: new URL(program.url).origin,
    workdir,
    platformUrl: platform.url,
    child: program.child,
    async stop() {
      await program.stop();
      await platform.stop();
      rmSync(runtimeDir, { recursive: true, force: true });
      rmSync(workdir, { recursive: true, force: true });
    },
  };
}

/**
 * The cloud till of one test file: started before the file's tests, stopped after them; the
 * object holds what `startCloudTill` gives once the till has started.
 */
export function cloudTillForFile(files = {}, config = {}) {
  const till = {};
  before(async () => {
    Object.assign(till, await startCloudTill(context().binary, files, config));
  });
  after(async () => {
    if (till.stop) await till.stop();
  });
  return till;
}

/**
 * The sample store's till of one test file: started before the file's tests, stopped after them;
 * `till.program` is the running till (null until it has started).
 */
export function storeTillForFile(files = {}, config = {}) {
  const till = { program: null };
  before(async () => {
    till.program = await startStoreTill(context().binary, files, config);
  });
  after(async () => {
    if (till.program) await till.program.stop();
  });
  return till;
}

/**
 * The sample store's till of one test file with the cloud member service's fake (the sample
 * members): both started before the file's tests, stopped after them; `till.program` is the
 * running till and `till.members` the fake (null until started).
 */
export function memberStoreTillForFile(files = {}, config = {}) {
  const till = { program: null, members: null };
  before(async () => {
    till.members = await startMembers(context().binary);
    till.program = await startStoreTill(context().binary, files, { ...till.members.settings, ...config });
  });
  after(async () => {
    if (till.program) await till.program.stop();
    if (till.members) await till.members.stop();
  });
  return till;
}

export { join };
