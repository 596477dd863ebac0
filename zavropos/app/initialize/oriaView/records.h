// The records the till and the customer display exchange: the bill, payment and member payloads,
// the sealed envelope that carries one of them, and the key record inside the envelope. Every
// field but the flags and RowIndex is a text, formatted by the sender.
#pragma once

#include <string>
#include <vector>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::oriaView {

// One bill line as the display shows it.
struct SellData {
  std::string ItemNo;
  std::string ItemName;
  std::string ItemQty;
  std::string ItemPrice;
  std::string VipPrice;
  std::string ItemAmt;
  std::string ItemPicPath;  // always empty
};

// The bill: its lines, the current line (from 1) and the totals.
struct SellListData {
  std::vector<SellData> SellList;
  bool VipSaleState = false;  // a member is on the bill
  int32_t RowIndex = 0;
  std::string TotalAmt;   // negative on a return bill
  std::string VipAmt;     // the bill at member prices
  std::string VipPreAmt;  // what member prices save
  bool ShowVipAmt = false;
};

// The payment figures.
struct PayData {
  std::string TotalAmt;
  std::string RecAmt;
  std::string PreAmt;
  std::string RealAmt;
  std::string OddAmt;
};

// The member on the bill; three empty texts clear it.
struct VipData {
  std::string VipId;
  std::string VipName;
  std::string VipAcc;
};

// The envelope: the payload under AES, the key record under RSA.
struct Data {
  std::string AesStr;
  std::string RsaStr;
};

// The key record: the AES key "k", its IV "v" and a third random piece "r", 16 characters each.
struct KeyRecord {
  std::string k;
  std::string v;
  std::string r;
};

}  // namespace zavropos::oriaView

namespace zavropos::model {

template <>
struct Describe<oriaView::SellData> {
  using R = oriaView::SellData;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemNo", &R::ItemNo, "", "", "ItemNo"},
             Field{"ItemName", &R::ItemName, "", "", "ItemName"},
             Field{"ItemQty", &R::ItemQty, "", "", "ItemQty"},
             Field{"ItemPrice", &R::ItemPrice, "", "", "ItemPrice"},
             Field{"VipPrice", &R::VipPrice, "", "", "VipPrice"},
             Field{"ItemAmt", &R::ItemAmt, "", "", "ItemAmt"},
             Field{"ItemPicPath", &R::ItemPicPath, "", "", "ItemPicPath"});
};

template <>
struct Describe<oriaView::SellListData> {
  using R = oriaView::SellListData;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"SellList", &R::SellList, "", "", "SellList"},
             Field{"VipSaleState", &R::VipSaleState, "", "", "VipSaleState"},
             Field{"RowIndex", &R::RowIndex, "", "", "RowIndex"},
             Field{"TotalAmt", &R::TotalAmt, "", "", "TotalAmt"},
             Field{"VipAmt", &R::VipAmt, "", "", "VipAmt"},
             Field{"VipPreAmt", &R::VipPreAmt, "", "", "VipPreAmt"},
             Field{"ShowVipAmt", &R::ShowVipAmt, "", "", "ShowVipAmt"});
};

template <>
struct Describe<oriaView::PayData> {
  using R = oriaView::PayData;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"TotalAmt", &R::TotalAmt, "", "", "TotalAmt"},
                                        Field{"RecAmt", &R::RecAmt, "", "", "RecAmt"},
                                        Field{"PreAmt", &R::PreAmt, "", "", "PreAmt"},
                                        Field{"RealAmt", &R::RealAmt, "", "", "RealAmt"},
                                        Field{"OddAmt", &R::OddAmt, "", "", "OddAmt"});
};

template <>
struct Describe<oriaView::VipData> {
  using R = oriaView::VipData;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"VipId", &R::VipId, "", "", "VipId"},
                                        Field{"VipName", &R::VipName, "", "", "VipName"},
                                        Field{"VipAcc", &R::VipAcc, "", "", "VipAcc"});
};

template <>
struct Describe<oriaView::Data> {
  using R = oriaView::Data;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"AesStr", &R::AesStr, "", "", "AesStr"},
                                        Field{"RsaStr", &R::RsaStr, "", "", "RsaStr"});
};

template <>
struct Describe<oriaView::KeyRecord> {
  using R = oriaView::KeyRecord;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"k", &R::k, "", "", "k", Secret}, Field{"v", &R::v, "", "", "v", Secret},
             Field{"r", &R::r, "", "", "r", Secret});
};

}  // namespace zavropos::model
