// The sample store's till of one test file whose receipt printer is a pseudo-terminal: the run
// command's printer program, named COM2 in the till's config.json, writing what it receives to a
// file of its own. Started before the file's tests and stopped after them.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { backofficeBinary, startFake, startStoreTill } from './fakes.mjs';

/**
 * `pos`: the till parameters of pos.json (the printer's are added). Returns {program, printed()}:
 * the running till (null until started) and the text the printer has received so far.
 */
export function printerTillForFile(pos = {}) {
  const till = { program: null, printed: () => '' };
  let printer;
  let dir;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'zavro-printer-'));
    const output = join(dir, 'printer-output.txt');
    till.printed = () => (existsSync(output) ? readFileSync(output, 'utf8') : '');
    const binary = resolve(dirname(backofficeBinary(context().binary)), 'printer_server');
    const fake = await startFake(binary, ['--output', output], /^printer: (\S+)/m, { name: 'printer fake', names: 'device' });
    printer = { device: fake.match[1], stop: fake.stop };
    const params = { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', PrinterName: 'POS58', PrinterPort: 'COM2', ...pos };
    till.program = await startStoreTill(context().binary, { 'pos.json': JSON.stringify({ pos: params }) }, { SerialPorts: { COM2: printer.device } });
  });
  after(async () => {
    if (till.program) await till.program.stop();
    if (printer) printer.stop();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });
  return till;
}
