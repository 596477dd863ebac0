// Operator lookup, right checks and the authorisation hand-over.
#include "zavropos/app/common/gfunc/rights.h"

#include <cstdio>
#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {

namespace {

using model::TSysOperator;

const std::map<int, const char*>& grantNames() {
  static const std::map<int, const char*> names = {
      {1, "退货"},
      {2, "赠送"},
      {3, "单笔议价/折扣"},
      {4, "整单议价/折扣"},
      {5, "换货"},
      {6, "整笔取消"},
      {7, "收银对账"},
      {8, "挂单"},
      {9, "开钱箱"},
      {10, "单笔取消"},
      {11, "非交易收入"},
      {12, "交易查询"},
      {13, "前台设置"},
      {14, "系统管理"},
      {15, "会员查询"},
      {16, "减少数量"},
      {17, "商品查询"},
      {18, "更改交易仓库"},
      {19, "更改收银员密码"},
      {20, "本店库存"},
      {21, "跨店库存"},
      {22, "前台结算"},
      {23, "冲减积分"},
      {24, "补打小票"},
      {25, "储值卡充值"},
      {26, "储值查询"},
      {27, "查看要货单"},
      {28, "修改/删除要货单"},
      {29, "审核要货单"},
      {30, "发卡"},
      {31, "电子称设置"},
      {32, "积分奖励"},
      {33, "挂账"},
      {34, "挂账回款"},
      {35, "挂单删除"},
      {36, "换卡"},
      {37, "负库存销售"},
      {38, "畅销商品设置"},
      {39, "快速调价"},
      {40, "修改会员密码"},
      {41, "新增会员"},
      {42, "修改会员"},
      {43, "计次充值赠送"},
      {44, "新增计次服务项目"},
      {45, "寄存"},
      {46, "寄存取货"},
      {48, "微订单"},
      {49, "扫码购订单"},
      {50, "客至功能"},
      {51, "取消发货"},
      {52, "计次充值"},
      {53, "计次消费"},
      {54, "批次修改"},
      {55, "项目储值"},
      {56, "缴款单"},
      {57, "使用现金付款(RMB,USD,HKD)"},
      {58, "储值卡反冲"},
      {59, "客户订货取消订单"},
      {60, "订金管理"},
      {61, "计次退单"},
      {62, "客户订货"},
      {64, "修改会员密码"},
      {65, "积分付款"},
      {66, "储值卡流水"},
      {67, "会员交易"},
      {20001, "云会员离线储值操作"},
  };
  return names;
}

// Rights held by an operator whose right string does not reach them.
bool heldByDefault(int right) {
  switch (right) {
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 57:
    case 58:
    case 65:
    case 68:
      return true;
    default:
      return false;
  }
}

std::string trim(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string format1(const char* fmt, const std::string& a) { return logger::Format(fmt, a); }

// One-use grant tickets. While the authorisation dialog for a right is open, a password check that
// passes for that right (the dialog's own check of the typed operator) issues a ticket for the
// operator into that request; the dialog's "OK" names only the operator, so it is accepted only
// when the request holds a ticket for him. A request ends with its dialog, and its tickets with it.
// With several dialogs open for the same right, the newest (the one in front) gets the ticket.
struct GrantRequest {
  uint64_t id = 0;
  int right = 0;
  std::vector<std::string> tickets;
};
std::mutex requestsMutex;
std::list<GrantRequest> openRequests;
uint64_t lastRequestId = 0;

void issueTicket(const std::string& operId, int right) {
  std::lock_guard lock(requestsMutex);
  for (auto it = openRequests.rbegin(); it != openRequests.rend(); ++it) {
    if (it->right == right) {
      it->tickets.push_back(operId);
      return;
    }
  }
}

// An open request for the right while it lives; Take uses up the operator's ticket.
class GrantRequestScope {
 public:
  explicit GrantRequestScope(int right) {
    std::lock_guard lock(requestsMutex);
    id_ = ++lastRequestId;
    openRequests.push_back({id_, right, {}});
  }
  ~GrantRequestScope() {
    std::lock_guard lock(requestsMutex);
    openRequests.remove_if([this](const GrantRequest& r) { return r.id == id_; });
  }
  GrantRequestScope(const GrantRequestScope&) = delete;
  GrantRequestScope& operator=(const GrantRequestScope&) = delete;

  bool Take(const std::string& operId) {
    std::lock_guard lock(requestsMutex);
    for (auto& r : openRequests) {
      if (r.id != id_) continue;
      auto t = std::find(r.tickets.begin(), r.tickets.end(), operId);
      if (t == r.tickets.end()) return false;
      r.tickets.erase(t);
      return true;
    }
    return false;
  }

 private:
  uint64_t id_ = 0;
};

GrantBase checkBase(const std::string& operId, int right, const std::string& password,
                    GrantMode mode, bool settlementException) {
  GrantBase out;
  TSysOperator oper;
  auto current = gvar::CurOperator.Get();
  if (current && operId == current->OperId) {
    oper = *current;
  } else {
    OperInfo info = GetOperInfo(operId, gvar::CurBranchNo.Get());
    if (!info.Ok) {
      out.Result = -1;
      out.Msg = info.Msg;
      return out;
    }
    oper = std::move(info.Oper);
  }
  if (oper.OperId.empty()) {
    out.Result = -1;
    out.Msg = "收银员不存在";
    return out;
  }
  if (oper.OperStatus != "正常") {
    out.Result = -1;
    out.Msg = "收银员无效";
    return out;
  }
  const bool cloud = gvar::CurProductType.Get() == "3";
  if (mode == GrantMode::Password) {
    const std::string typed = trim(password);
    bool matches = false;
    if (!typed.empty()) {
      matches = cloud ? upper(trim(oper.OperPw)) == password : Decrypt(oper.OperPw) == typed;
    }
    if (!matches) {
      out.Result = -2;
      out.Msg = "密码不正确";
      return out;
    }
  }
  if (settlementException && cloud && right == 22) {
    out.Result = 1;
  } else if (!oper.CashierGrant.empty() && oper.CashierGrant.size() >= static_cast<size_t>(right)) {
    out.Result = right > 0 && oper.CashierGrant[right - 1] == '1' ? 1 : 0;
  } else {
    out.Result = heldByDefault(right) ? 1 : 0;
  }
  if (out.Result == 1) {
    if (mode == GrantMode::Password) issueTicket(operId, right);
    out.Oper = std::move(oper);
  }
  return out;
}

float effectiveRate(float rate) { return rate > 0 && rate <= 1 ? rate : 1; }

bool hasAllowance(const TSysOperator& oper, int right) {
  if (right == 3) return oper.CashierDctOne > 0 || effectiveRate(oper.DiscountRate) < 1;
  if (right == 4) return oper.CashierDctAll > 0 || effectiveRate(oper.DiscountRate) < 1;
  return true;
}

}  // namespace

namespace {

// Opens the authorisation dialog and reads its answer.
GrantOutcome askAuthorisation(const std::string& operId, int right, const std::string& name,
                              const std::string& refusal) {
  GrantOutcome out;
  out.Msg = refusal;
  GrantRequestScope request(right);
  model::EventParam<model::GrantParam> call;
  call.FuncId = "Grant";
  call.EventName = "CallCommonFunc";
  call.Data = model::GrantParam{right, name};
  call.WaitCallBack = true;
  auto answer = CallUIFunc<model::GrantResult>(call);
  if (answer.Code != 200) {
    logger::Error("调用授权界面出错:%+v", WithStack(Status::Error(answer.Msg)));
    return out;
  }
  if (answer.Data.DialogResult != "OK") {
    out.Msg = format1("您取消了[%s]授权!", name);
    return out;
  }
  const std::string& authoriser = answer.Data.OperId;
  if (authoriser.empty()) {
    out.Msg = format1("您没有[%s]操作权限!", name);
    return out;
  }
  if (!request.Take(authoriser)) {
    logger::Error("%s",
                  logger::Format("[%s]未通过[%s]操作权限的密码校验,授权无效", authoriser, name));
    out.Msg = format1("您没有[%s]操作权限!", name);
    return out;
  }
  logger::Info("[%s]给[%s]进行[%s]操作权限授权!", authoriser, operId, name);
  out.Granted = true;
  out.OperId = authoriser;
  return out;
}

GrantOutcome checkGrant(const std::string& operId, int right, bool all) {
  GrantBase base;
  if (!operId.empty()) {
    base = all ? PosCheckGrantBaseALL(operId, right, "", GrantMode::Own)
               : PosCheckGrantBase(operId, right, "", GrantMode::Own);
  }
  const std::string name = GetOperGrantName(right);
  const std::string refusal = format1("您没有[%s]操作权限!", name);
  bool allowanceMissing = false;
  if (base.Result == 1) {
    if (hasAllowance(base.Oper, right)) return {true, "", base.Oper.OperId};
    allowanceMissing = true;
  }
  if (all) {
    if (!allowanceMissing) {
      std::string answer = MsgBox(refusal + "是否进行授权？", "Yes|No", "No");
      if (answer == "No") return {false, refusal, ""};
    }
  } else if (!operId.empty()) {
    std::string answer =
        MsgBox(format1("您没有[%s]操作权限!是否选择其他的收银员?", name), "Yes|No", "Yes");
    if (answer != "Yes") return {false, refusal, ""};
  }
  return askAuthorisation(operId, right, name, refusal);
}

}  // namespace

std::string GetOperGrantName(int code) {
  auto it = grantNames().find(code);
  return it == grantNames().end() ? "未知功能" : it->second;
}

OperInfo GetOperInfo(const std::string& operId, const std::string& branchNo) {
  OperInfo out;
  auto itemDb = db::ItemDb();
  if (!itemDb) {
    logger::Error("%s:%+v", "数据查询失败", WithStack(Status::Error("item.db is not open")));
    return {false, "数据查询失败", {}};
  }
  Result<std::vector<TSysOperator>> rows = Status();
  if (operId == "1001") {
    rows = itemDb->Select<TSysOperator>("select * from t_sys_operator where oper_id = ? limit 1",
                                        {operId});
  } else if (FindSysParam("cashier_all_use") == "1") {
    if (FindSysParam("chk_head_shared") == "1") {
      rows = itemDb->Select<TSysOperator>(
          "select * from t_sys_operator where oper_id = ? and "
          "(trim(branch_no) = ? or trim(branch_no) = '0000') and trim(cashier_flag) = '1' limit 1",
          {operId, branchNo});
    } else {
      rows = itemDb->Select<TSysOperator>("select * from t_sys_operator where oper_id = ? limit 1",
                                          {operId});
    }
  } else {
    rows = itemDb->Select<TSysOperator>(
        "select * from t_sys_operator where oper_id = ? and rtrim(branch_no) = ? and "
        "cashier_flag = '1' limit 1",
        {operId, branchNo});
  }
  if (!rows.ok()) {
    logger::Error("%s:%+v", "数据查询失败", WithStack(rows.status()));
    return {false, "数据查询失败", {}};
  }
  if (!rows->empty()) {
    out.Oper = std::move(rows->front());
    out.Oper.OperPw = trim(out.Oper.OperPw);
  }
  return out;
}

GrantBase PosCheckGrantBase(const std::string& operId, int right, const std::string& password,
                            GrantMode mode) {
  return checkBase(operId, right, password, mode, true);
}

GrantBase PosCheckGrantBaseALL(const std::string& operId, int right, const std::string& password,
                               GrantMode mode) {
  return checkBase(operId, right, password, mode, false);
}

GrantOutcome PosCheckGrant(const std::string& operId, int right) {
  return checkGrant(operId, right, false);
}

GrantOutcome PosCheckGrantALL(const std::string& operId, int right) {
  return checkGrant(operId, right, true);
}

}  // namespace zavropos::gfunc
