// The sale core's neighbours in a test program (the test-support library sale_standins).
#pragma once

namespace zavropos::sale {

// Binds, for every neighbour role still unbound, the program's own pages, rights, usage counts,
// flow numbers, function lists and queries; then, for the roles that only a test program leaves
// unbound (the configuration's help and settings screen, membership, the display link, the
// exchange, the cloud platform, the scale, the AI), a stand-in that does only what is true
// without it: no member, the display link off, no scale, no AI. None of them reports a success it
// did not have.
void BindOwnNeighboursAndTestStandIns();

}  // namespace zavropos::sale
