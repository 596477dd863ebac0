// The prepared price and discount changes of the line dialogs.
#pragma once

namespace zavropos::sale {

// Empties both prepared changes (a line dialog opens, a check refuses).
void ClearLineChecks();
// Whether a price or discount change is prepared.
bool LineCheckPending();

}  // namespace zavropos::sale
