// The maker's WeChat Pay and Alipay relays: their protocols over the shared trade flow. The till
// sends the merchant's account data with every request; the relays answer in their wallets'
// codes, with an encrypted inner part that echoes the request's random texts.
#pragma once

#include <string>

#include "zavropos/app/pay/online/flow.h"

namespace zavropos::pay::online {

const Protocol<WXRspInfo>& WxProtocol();
const Protocol<AliPayRspInfo>& AliProtocol();

// The channel calls: block until the worker's end or the cancel ("WX", "ZFB").
void WX(const ZvpParam& p, WXRspInfo& answer, std::string& msg, float& step);
void ZFB(const ZvpParam& p, AliPayRspInfo& answer, std::string& msg, float& step);

// The three key fields of a key text: whole, its first 16 characters (all of it when not
// longer) and the rest.
struct KeyParts {
  std::string whole, p1, p2;
};
KeyParts SplitKey(const std::string& key);

// A yuan text as whole fen ("12.34" -> "1234"); "" when it is no amount.
std::string FenText(const std::string& yuan);

}  // namespace zavropos::pay::online
