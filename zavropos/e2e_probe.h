// The probes of the end-to-end tests, which only the test build of the program (ZavroPOS-e2e)
// links: a bound object ("e2e.Probe") through which a test in the browser makes the program open
// its message box in the pages and sees what the program got back, a drawer that tells the test
// each opening, a scale read from a file, and the sale's test entry opened. The program that
// ships has none of them.
#pragma once

#include "platform/webshell/registry.h"

namespace zavropos::main {

// "e2e.Probe". ShowDialog(msg, buttons, default) opens the program's message box through the
// bridge, as MsgBox does, and answers {"code", "msg", "data"} of the bridge's outcome once the
// dialog is answered (data: the pressed key). Outcomes() answers the outcomes of every ShowDialog
// finished so far, oldest first, also those whose page went away before the answer.
// BillInPayment() answers the bill the payment screen holds; DownloadIdle() waits for the
// base-data download that goes on after the login. ShiftClock(seconds) moves the program's clock
// from the system's (0: back to it).
webshell::BoundObject E2EProbe();

// Makes the program about to run the test build: once its services are bound, the drawer posts
// each opening, with the drawer settings it was given, to the address in the working folder's
// file "e2e-drawer-url" (loopback only; without one it cannot open); a weight written to the
// working folder's file "e2e-scale-weight" stands in for the scale's while that file exists; the
// sale's test entry OrderWx runs; and "e2e.Probe" is bound beside the program's objects.
void InstallE2EProbes();

}  // namespace zavropos::main
