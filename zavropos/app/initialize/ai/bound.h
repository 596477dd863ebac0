// The recognition's bound methods: the facade on the initialisation object's Ai record, the
// recognition settings on its Conf record.
#pragma once

#include "platform/webshell/registry.h"

namespace zavropos::ai {

void BindAiMethods(webshell::Methods& ai);
void BindAiConfMethods(webshell::Methods& conf);

}  // namespace zavropos::ai
