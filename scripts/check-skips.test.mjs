// The skip checker's readers, on the output CTest and node's test runner give.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ctestSkips, readAllowed, tapSkips } from './check-skips.mjs';

test('a CTest log names each skipped or disabled test once, from its line and the closing list', () => {
  const log = [
    '      Start 1186: Pay.RunsTheBill',
    ' 3/15 Test #1186: Pay.RunsTheBill ............................***Skipped   0.06 sec',
    ' 6/15 Test   #64: Gtk.DISABLED_Opens ..........................***Not Run (Disabled)   0.00 sec',
    ' 7/15 Test   #65: Gtk.Passes ..................................   Passed    1.20 sec',
    '100% tests passed, 0 tests failed out of 14',
    'The following tests did not run:',
    '\t 64 - Gtk.DISABLED_Opens (Disabled)',
    '\t1186 - Pay.RunsTheBill (Skipped)',
    '\t1190 - Pay.OnlyInTheList (Skipped)',
    '',
    'Label Time Summary:',
  ].join('\n');
  assert.deepEqual(ctestSkips(log), [
    { name: 'Pay.RunsTheBill', why: 'Skipped' },
    { name: 'Gtk.DISABLED_Opens', why: 'Not Run (Disabled)' },
    { name: 'Pay.OnlyInTheList', why: 'Skipped' },
  ]);
  assert.deepEqual(ctestSkips(' 7/15 Test   #65: Gtk.Passes ....   Passed    1.20 sec\n'), []);
});

test('a TAP log names its skipped and to-do tests at any depth, and counts them from its summary', () => {
  const log = [
    'TAP version 13',
    '# Subtest: one \\# with a hash',
    'ok 1 - one \\# with a hash # SKIP the program binds no LoginProcess',
    '    ok 1 - a subtest # TODO later',
    'ok 2 - two',
    'not ok 3 - three',
    '1..3',
    '# tests 4',
    '# skipped 1',
    '# todo 1',
  ].join('\n');
  const { skips, counted } = tapSkips(log);
  assert.deepEqual(skips, [
    { name: 'one # with a hash', why: 'SKIP the program binds no LoginProcess' },
    { name: 'a subtest', why: 'TODO later' },
  ]);
  assert.equal(counted, 2);
});

test('an allowed skip needs its kind, its name and a reason', () => {
  const { allowed, errors } = readAllowed(
    [
      '# a comment',
      '',
      'ctest Os.NeedsAMac | containers have no hardware address',
      'e2e a page test: its name | the reason',
      'ctest Os.NoReason |',
      'Os.NoKind | why',
    ].join('\n'),
  );
  assert.deepEqual([...allowed], [
    ['ctest Os.NeedsAMac', 'containers have no hardware address'],
    ['e2e a page test: its name', 'the reason'],
  ]);
  assert.equal(errors.length, 2);
  assert.match(errors[0], /line 5: says no reason why Os.NoReason/);
  assert.match(errors[1], /line 6: not/);
});
