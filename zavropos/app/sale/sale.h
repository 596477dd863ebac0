// The bound object Sale of the sale screen: its start (InitSale), the function-key dispatcher
// (CallKeyFunc) with the code-entry checks of scanned codes, the right checks, the line
// selection, the back-office address, and the methods that hand their argument to a role.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/webshell/registry.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

using model::ResultData;

// Run as a task of its own once the sale screen has started: reopens the payment of a bill a
// crash left unfinished (bound by the program; nothing by default).
inline std::function<void()> ResumeUnfinishedBill;

class Sale {
 public:
  // Prepares the sale screen each time it opens: settings, function keys, item panels, a new bill
  // with the next flow number, the payment core's and membership's callbacks and the tasks.
  ResultData InitSale(const InitSaleParam& param);
  // Every function key and scanned or typed code of the sale screen, dispatched by FuncId.
  ResultData CallKeyFunc(CallFuncParam call);
  // A right of the logged-in cashier, checked without asking anybody.
  ResultData PosCheckGrant(int right);
  // A supervisor's account and password typed into the grant dialog.
  ResultData CheckGrantParams(const std::string& operId, int right, const std::string& password);
  // Selects a line (-1 changes nothing).
  ResultData ChangeSelectedIndex(int row);
  // The address of the merchant's web back office for this till's cloud login.
  ResultData OpenBackground();
  // A bound method that hands its argument to a role (the table in sale.cpp).
  ResultData Forward(const std::string& method, const Json& arg);
  // The logged-in cashier's password change from the page's dialog.
  ResultData ChangePwd(const std::string& oldPwd, const std::string& newPwd);

  // The function ids of the dispatcher's table, sorted.
  static std::vector<std::string> FuncIds();
};

// Binds the sale core's own classes to the roles of its keys, queries and settlements (the
// stock and bill queries in the flavour of `productType`). The program's binding table calls it
// once at start; a test program calls it for a fresh set.
void BindSaleRoles(const std::string& productType);

// The bound object; the roles it calls are bound before (BindSaleRoles and the program's binding
// table). Called once by the entry point before the window opens; later calls give the same
// object.
std::shared_ptr<Sale> NewSale();

// The methods of "sale.Sale" for the web-view registry. While the screen is locked the methods
// that change the bill (CallKeyFunc, ChangeSelectedIndex, FunKeyCLE, FunKeyAQP, SetSaleMan)
// answer 400 ScreenLockedMsg and do nothing.
webshell::Methods BoundMethods(std::shared_ptr<Sale> sale);

// The screen lock as the login subsystem keeps it: the lock's owner sets a function that answers
// whether the screen is locked now (empty: never locked). Thread-safe.
void SetScreenLockedCheck(std::function<bool()> locked);
bool ScreenLocked();
// What the lock key leaves behind once the page shows the lock screen (the lock on, its owner
// and the QR poll state), set by the lock's owner. Empty: the key refuses to lock.
void SetScreenLocker(std::function<void()> lock);
// The number of held bills (every held bill counts, whoever held it); a failed read counts 0.
int CheckOperIdHungFlow(const std::string& operId);
// Sets the login's QR poll state (which login page comes next); installed by the login's owner.
// Empty: the exit leaves it alone. Thread-safe.
void SetQrPollStateSetter(std::function<void(int)> setter);
inline constexpr const char* ScreenLockedMsg = "屏幕已锁定,请先解锁!";
// Whether a cashier is logged in (the login's operator number is set). Without one, InitSale,
// the methods that change the bill, the payment keys and the member money calls answer 400
// NoCashierMsg and do nothing: a refused login leaves no way to sell.
bool CashierLoggedIn();
inline constexpr const char* NoCashierMsg = "收银员未登录,不能销售或收款,请先登录!";
// Why a call that moves goods or money is refused now, "" when it may run: a damaged sale.db
// first (no login can mend it), then no cashier logged in (NoCashierMsg).
std::string SellingRefused();

}  // namespace zavropos::sale
