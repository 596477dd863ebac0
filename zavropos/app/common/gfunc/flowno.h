// Bill flow numbers: the process-wide bill counter with its file flowno.isf that survives a
// restart, its correction from that file and from the bills saved in sale.db, the optional random
// numbering (file rdm.txt) and the business date-time under which a bill is booked. The counter,
// its date, both files and the random table form one unit under FlowNoLock, held across each
// whole operation.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <mutex>
#include <string>

#include "platform/os/clock.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gfunc {

// The bill-counter lock.
inline std::mutex FlowNoLock;

// The flow numbers of bills not yet in sale.db that a correction must not give again (the bills
// a crash left in the journal); bound by the program, none by default.
inline std::function<std::set<std::string>()> ReservedFlowNos;

// The number of the bill being entered: branch + till + date part + counter, with "T" for an
// offline till (back office and random numbering) and "B" for kind "N" online in the back office.
// Does not advance the counter (the cloud layout's time part is that of each call). Corrects the
// counter first when its date is not the bill date or it is out of range. Takes FlowNoLock.
std::string GetFlowNo(const std::string& kind);

// Corrects the counter when none ran for the bill date yet and, when `advance` is true or a
// correction ran, advances it, writing flowno.isf on every advance but the first of a day. The
// correction takes the highest of flowno.isf and the bills saved in sale.db (in random numbering,
// of the counters rdm.txt records for the day). Errors: "单号校正出错!" when both sources failed
// (nothing advanced), "读写本地单号文件出错!" when flowno.isf was not written (the counter still
// advanced). Takes FlowNoLock.
Status SetFlowNo(bool advance);

// The random-numbering form of GetFlowNo: branch + till + date + nine random digits, the same for
// one counter value, recorded in rdm.txt; "" when random numbering is off. Does not correct the
// counter (GetFlowNo does). Takes FlowNoLock.
std::string GetRandNo();

// The date-time under which the completed bill is booked: the bill date-time, or, under shift
// control with a shift opened on an earlier day, that shift date at the bill's time of day.
os::TimePoint GetShiftDateTime();

// The counter of the bill being entered and the bill date it belongs to ("yyyy-mm-dd").
int GetFlowCounter();
std::string GetLastFlowDate();

// Tests: the state of a fresh run (counter 0, date "0001-01-01", random table empty), and a
// counter value for the current bill date.
void ResetFlowNoForTest();
void SetFlowCounterForTest(int counter, const std::string& date);

}  // namespace zavropos::gfunc
