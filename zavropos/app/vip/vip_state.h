// The package state of membership shared by the bound member object and the member base.
#pragma once

namespace zavropos::vip {

// The password-change gate's grant: given when the gate's right check passed, taken by the one
// change that follows (true when there was one).
void GrantPasswordChange();
bool TakePasswordChangeGrant();

}  // namespace zavropos::vip
