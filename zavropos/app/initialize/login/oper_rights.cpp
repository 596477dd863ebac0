// The operator row and the right check of the shared functions, as the login uses them. They join
// the program with the shared functions' rights; a build without them finds no operator and
// grants nothing.
#include "zavropos/app/initialize/login/internal.h"
#include "zavropos/app/initialize/login/login_api.h"

namespace zavropos::login {

#if ZAVRO_HAVE_OPER_RIGHTS
gfunc::OperInfo FindOperator(const std::string& operId, const std::string& branchNo) {
  return gfunc::GetOperInfo(operId, branchNo);
}
gfunc::GrantOutcome CheckOperRight(const std::string& operId, int right) {
  return gfunc::PosCheckGrant(operId, right);
}
#else
gfunc::OperInfo FindOperator(const std::string&, const std::string&) {
  return gfunc::OperInfo{false, kNotBuiltText, {}};
}
gfunc::GrantOutcome CheckOperRight(const std::string&, int) {
  return gfunc::GrantOutcome{false, kNotBuiltText, ""};
}
#endif

}  // namespace zavropos::login
