// Operator lookup and right checks: the operator row of t_sys_operator with its status, scrambled
// password and right string, and the hand-over of a refused right to another operator through
// the pages' authorisation dialog.
#pragma once

#include <cstdint>
#include <string>

#include "zavropos/app/common/model/oper_tables.h"

namespace zavropos::gfunc {

// The display name of a right code; "未知功能" for a code without one.
std::string GetOperGrantName(int code);

struct OperInfo {
  bool Ok = true;
  std::string Msg;           // "数据查询失败" when not ok
  model::TSysOperator Oper;  // empty OperId: no such operator (still ok)
};

// The operator row for the id in the branch (operator "1001" in any branch; the system parameters
// cashier_all_use and chk_head_shared widen the search), OperPw trimmed. A missing operator is ok
// with an empty record; a database error is logged and not ok.
OperInfo GetOperInfo(const std::string& operId, const std::string& branchNo);

// How PosCheckGrantBase treats the password: Own is the program's own check of an operator
// without a password (the logged-in cashier); Password compares the typed password (the cloud
// flavour's callers pass the upper-case MD5 digest of password and salt) and refuses an empty one.
enum class GrantMode { Own, Password };

struct GrantBase {
  int8_t Result = 0;  // 1 held, 0 not held, -1 operator missing or unusable, -2 wrong password
  std::string Msg;    // the reason of -1 or -2
  model::TSysOperator Oper;  // only with result 1
};

// Whether the operator (the logged-in one in memory, any other from the branch CurBranchNo) holds
// the right. In the cloud flavour right 22 is always held. A password check that returns 1 while
// an authorisation dialog for the right is open issues the operator a one-use ticket for it.
GrantBase PosCheckGrantBase(const std::string& operId, int right, const std::string& password,
                            GrantMode mode);
// The same without the cloud flavour's exception for right 22.
GrantBase PosCheckGrantBaseALL(const std::string& operId, int right, const std::string& password,
                               GrantMode mode);

struct GrantOutcome {
  bool Granted = false;
  std::string Msg;     // the refusal text (kept also when another operator authorised)
  std::string OperId;  // who holds or granted the right; empty when not granted
};

// The operator's own right (rights 3 and 4 also need a discount allowance); when refused, asks
// whether another cashier shall authorise (only for a non-empty operId; an empty one opens the
// dialog at once) and opens the authorisation dialog. The dialog's "OK" counts only with the
// named operator's ticket from a password check for this right while the dialog was open; the
// ticket is used up. Blocks until the cashier answers.
GrantOutcome PosCheckGrant(const std::string& operId, int right);

// As PosCheckGrant with PosCheckGrantBaseALL: a missing discount allowance opens the dialog
// without asking, and a refusal always asks "是否进行授权？" (default "No"), stopping only on "No".
GrantOutcome PosCheckGrantALL(const std::string& operId, int right);

}  // namespace zavropos::gfunc
