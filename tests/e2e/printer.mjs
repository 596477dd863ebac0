// The receipt printer's fake program for the end-to-end tests: a pseudo-terminal that writes
// what the till sends it to a file, which the tests read back.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { backofficeBinary, startFake } from './fakes.mjs';

/**
 * Starts the printer program; resolves with {device (its terminal), printed(): all it received so
 * far, pos: the pos.json values that print on it as COM2, serialPorts: the config.json value that
 * names the terminal COM2, stop()}.
 */
export async function startPrinter(programBinary) {
  const dir = mkdtempSync(join(tmpdir(), 'zavro-printer-'));
  const output = join(dir, 'printer-output.txt');
  const binary = resolve(dirname(backofficeBinary(programBinary)), 'printer_server');
  const fake = await startFake(binary, ['--output', output], /^printer: (\S+)/m, { name: 'printer fake', names: 'device' });
  const device = fake.match[1];
  return {
    device,
    printed: () => (existsSync(output) ? readFileSync(output, 'utf8') : ''),
    pos: { PrinterName: 'POS58', PrinterPort: 'COM2', drawer: 'COM2' },
    serialPorts: { COM2: device },
    async stop() {
      await fake.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
