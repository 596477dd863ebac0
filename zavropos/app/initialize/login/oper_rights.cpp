// The operator row and the right check of the shared functions, as the login uses them.
#include "zavropos/app/initialize/login/internal.h"
#include "zavropos/app/initialize/login/login_api.h"

namespace zavropos::login {

gfunc::OperInfo FindOperator(const std::string& operId, const std::string& branchNo) {
  return gfunc::GetOperInfo(operId, branchNo);
}
gfunc::GrantOutcome CheckOperRight(const std::string& operId, int right) {
  return gfunc::PosCheckGrant(operId, right);
}

}  // namespace zavropos::login
