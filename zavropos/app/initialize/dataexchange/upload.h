// The upload pass of the back-office flavour: what sale.db recorded goes to the back office and
// is marked as sent once accepted. First the sent rows older than 7 days are cleared, then every
// unsent bill with its payments, member-account lines and lottery losses (one request a bill),
// then the unsent cash-account records, then the operator log of the last 35 days. Passes never
// overlap, so no bill is sent twice by two passes.
#pragma once

#include <string>
#include <vector>

#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::dataexchange {

// One pass; a pass asked for while another runs waits for it. Code 200 and "" when every part
// was sent, code 0 and the first failure's message otherwise. A bill that the back office
// refuses is left for the next pass while the later bills, the cash-account records and the
// operator log still go; a bill refused in kRefusalsBeforeNotice passes is shown to the cashier
// ("单号[%s]销售数据上传失败!"). A transport failure ends the pass (nothing later can go either).
model::ResultData DataUpload();

inline constexpr int kRefusalsBeforeNotice = 3;

// Clears the sent rows of t_rm_saleflow, t_rm_payflow, t_rm_operator_log and t_rm_pos_account
// whose date lies more than `days` before the database's current (UTC) date, and the
// t_rm_vip_acclist rows of that age whose bill has no unsent payment row. A failure is logged
// ("删除已上传的历史销售数据失败,%s").
void deleteFlowLog(int days);

// The flow numbers of the bills due: a payment row not sent, older than 5 seconds or dated later
// than now (logged), ascending.
Result<std::vector<std::string>> getFlow();

// Tests only: forgets how often each bill was refused.
void ResetUploadRefusalsForTest();

}  // namespace zavropos::dataexchange
