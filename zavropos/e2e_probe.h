// The probe of the end-to-end tests: a bound object ("e2e.Probe") through which a test in the
// browser makes the program open its message box in the pages and sees what the program got back.
// It is bound only when the environment asks for it, so a till never offers it.
#pragma once

#include "platform/webshell/registry.h"

namespace zavropos::main {

// Whether the probe is to be bound: the environment variable ZAVRO_E2E_PROBE is "1".
bool E2EProbeWanted();

// "e2e.Probe" with these methods. ShowDialog(msg, buttons, default) opens the program's message box
// through the bridge, as MsgBox does, and answers {"code", "msg", "data"} of the bridge's outcome
// once the dialog is answered (data: the pressed key). ShiftClock(seconds) moves the program's
// clock from the system's (0: back to it). Outcomes() answers the outcomes of every
// ShowDialog finished so far, oldest first, also those whose page went away before the answer.
webshell::BoundObject E2EProbe();

}  // namespace zavropos::main
