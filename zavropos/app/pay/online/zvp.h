// The maker's aggregated channel and the bank QR channel: their protocols over the shared trade
// flow.
#pragma once

#include <string>

#include "zavropos/app/pay/online/flow.h"

namespace zavropos::pay::online {

const Protocol<ZvpRetInfo>& ZvpProtocol();
// The bank QR gateway's: key index 36517051, the bank merchant's number as "vrel_pay_id".
const Protocol<ZvpRetInfo>& BankProtocol();

// The channel call of the aggregated channel: blocks until the worker's end or the cancel.
void ZVP(const ZvpParam& p, ZvpRetInfo& answer, std::string& msg, float& step);
void BankPay(const ZvpParam& p, ZvpRetInfo& answer, std::string& msg, float& step);

}  // namespace zavropos::pay::online
