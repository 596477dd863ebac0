// The sale and payment function lists over a real item.db: the 36 sale keys as a golden table,
// the payment list for an empty payment table and for the flavours' edits, the payment ways'
// rules, and the merge with saved keys.
#include "zavropos/app/common/gfunc/funclists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/funckeys.h"
#include "zavropos/app/common/gfunc/services_db_test_fixture.h"

namespace zavropos::gfunc {
namespace {

using model::TBdPaymentInfo;
using model::TRmFunction;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// One key as "id;name;hot key;hot key changeable;enabled/visible;index;location;location
// changeable;group;picture".
std::string Line(const TRmFunction& f) {
  auto yn = [](bool b) { return b ? "Y" : "N"; };
  return f.FuncId + ";" + f.FuncName + ";" + f.HotKey + ";" + yn(f.CanModifyHotKey) + ";" +
         (f.IsEnabled ? "on" : "off") + "/" + (f.IsVisible ? "on" : "off") + ";" +
         std::to_string(f.FuncIndex) + ";" + f.Location + ";" + yn(f.CanModifyLocation) + ";" +
         f.FuncGroup + ";" + f.PicCode;
}

std::vector<std::string> Lines(const std::vector<TRmFunction>& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(Line(f));
  return out;
}

std::vector<std::string> Ids(const std::vector<TRmFunction>& list) {
  std::vector<std::string> out;
  for (const auto& f : list) out.push_back(f.FuncId);
  return out;
}

std::vector<std::string> Ways(const std::vector<TBdPaymentInfo>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.PayWay);
  return out;
}

const std::vector<std::string> kSaleGolden = {
    "help;帮助;F1;N;on/on;1;2|4;N;1;icon-a-ic_help",
    "navigation;导航;F2;N;on/on;2;2|4;N;0;icon-daohang",
    "min;最小化;F3;N;on/on;3;2|4;N;0;icon-a-ic_small",
    "vipquery;会员查询;F4;N;on/on;4;2;N;;icon-a-ic_memberquery1x",
    "itq;商品查询;F5;N;on/on;5;2;N;6;icon-a-ic_Productinquiry",
    "stq;库存查询;F6;N;on/on;6;2|9;N;6;icon-a-ic_inventoryquery",
    "caa;收银对账;F8;N;on/on;8;2|4|9;N;0;icon-a-ic_cashier",
    "printchg;打印切换;F9;N;on/on;9;2;N;;icon-a-ic_print",
    "setting;设置;F10;N;on/on;10;2|4;Y;0;icon-a-ic_set1x",
    "lock;锁屏;F11;N;on/on;11;2|4;N;0;icon-a-ic_lockscreen",
    "system;系统功能;F12;N;on/on;12;2;N;;icon-a-ic_system",
    "stylechg;风格切换;;Y;on/on;2;4;Y;0;icon-a-ic_switch",
    "chp;修改密码;;Y;on/on;6;8;Y;0;",
    "exit;退出;Escape;N;on/on;999;4|8;Y;0;icon-a-ic_system_close",
    "vip;会员;m;Y;on/on;4;6;N;3;icon-a-ic_member",
    "tot;结算;+;Y;on/on;0;3;N;;",
    "wrd;微订单;;Y;on/on;4;5|9;Y;1;icon-a-ic_microorders",
    "jhwm;聚合外卖;;Y;on/on;5;5|9;Y;1;icon-a-ic_takeaway",
    "can;删除;u;Y;on/on;0;1|5;Y;3;icon-a-ic_delete",
    "num;数量;*;Y;on/on;0;1|5;Y;3;icon-a-ic_number",
    "prc;改价;w;Y;on/on;0;1|5;Y;3;icon-a-ic_price",
    "dct;折扣;o;Y;on/on;0;1|5;Y;3;icon-a-ic_preferential",
    "gdj;挂单;p;Y;on/on;0;1|5;Y;3;icon-a-ic_registration",
    "ret;退货;a;Y;on/on;0;5;Y;3;icon-a-ic_shouhou1x",
    "giv;赠送;s;Y;on/on;0;5;Y;3;icon-a-ic_gift_collection",
    "dou;营业员;;Y;on/on;0;5;Y;3;icon-a-ic_salesman",
    "qt;其他;j;Y;on/on;0;1;N;3;icon-a-ic_other",
    "plu;PLU;Enter;Y;on/on;0;5;N;;",
    "opd;开钱箱;;Y;on/on;1;5;Y;5;icon-a-ic_opencash",
    "netchg;网络切换;;Y;on/on;2;5;Y;5;icon-wangluoqiehuan",
    "down;数据交换;;Y;on/on;4;5;Y;5;icon-a-ic_dataexhange1x",
    "lok;交易查询;v;Y;on/on;7;5|9;Y;6;icon-a-ic_transaction",
    "yewu;业务;;N;off/off;1;7;N;1;icon-a-ic_business1x",
    "xiaoshou;销售;;N;off/off;3;7|9;N;3;icon-a-ic_sale",
    "xitong;系统;;N;off/off;5;7;N;5;icon-a-ic_systhm",
    "chaxun;查询;;N;off/off;6;7;N;6;icon-a-ic_search",
};

const std::vector<std::string> kPayFixedGolden = {
    "hyf;会员付;m;Y;on/on;0;1;N;2;icon-a-ic_member",
    "hxq;优惠券;=;Y;on/on;1;1;N;2;ic_meituan|ic_dy|ic_qjv",
    "fkf;更多;,;Y;on/on;2;1;N;1;icon-a-ic_more",
    "help;帮助;F1;N;on/off;3;0;N;1;icon-a-ic_help",
    "vipcz;会员充值;F8;N;on/off;4;0;N;1;icon-a-ic_viprecharge",
    "vipxq;会员详情;F9;N;on/off;5;0;N;1;icon-a-ic_vipdetails",
    "ckyhq;查看优惠券;F10;N;on/off;6;0;N;1;icon-a-ic_conponview",
    "exit;退出;Escape;N;on/off;7;0;N;1;",
    "del;删除;u;Y;on/on;8;0;N;1;icon-a-ic_delete",
    "aca;整单取消;n;Y;on/on;9;0;N;1;icon-a-ic_ordercancel",
    "prc_pay;整单议价;w;Y;on/on;10;;N;1;",
    "dct_pay;整单折扣;o;Y;on/on;11;;N;1;",
};

class FuncListsTest : public ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    resetLists();
  }
  void TearDown() override {
    resetLists();
    ServicesDbTest::TearDown();
  }
  static void resetLists() {
    {
      std::lock_guard lock(FuncKeyLock);
      FuncKeyMap.clear();
    }
    PayWayList.Set({});
    OtherPayWayList.Set({});
    SaleFuncList.Set({});
    PayFuncList.Set({});
    {
      std::lock_guard lock(BankInfoLock);
      BankInfoState = 0;
    }
    CurBankInfo.Set({});
  }

  static void AddPayWay(const std::string& way, const std::string& name,
                        const std::string& payFlag = "0", const std::string& accFlag = "") {
    TBdPaymentInfo p;
    p.PayWay = way;
    p.PayName = name;
    p.PayFlag = payFlag;
    p.AccFlag = accFlag;
    p.Rate = 1;
    p.CurrId = 7;
    p.CurrCode = "CNY";
    p.CurrName = "人民币";
    p.PkId = 100 + static_cast<int64_t>(way.size());
    Status st = db::ItemDb()->Insert(p);
    ASSERT_TRUE(st.ok()) << st.message();
  }

  static void WechatAndAlipay(bool wechat, bool alipay) {
    SaleSettings s;
    if (wechat) s.wzf_appid = s.wzf_mch_id = s.wzf_sub_mch_id = s.wzf_paternerkey = "x";
    if (alipay) s.alipay_appid = s.alipay_key = s.alipay_public_key = "x";
    CurSaleParams.Store(s);
  }

  static const TRmFunction* Find(const std::vector<TRmFunction>& list, const std::string& id) {
    for (const auto& f : list) {
      if (f.FuncId == id) return &f;
    }
    return nullptr;
  }
};

TEST_F(FuncListsTest, TheSaleListIsTheGoldenTable) {
  FuncList got = LoadSaleFuncList(false);
  EXPECT_TRUE(got.Ok);
  EXPECT_EQ(got.Msg, "");
  EXPECT_THAT(Lines(got.List), ElementsAreArray(kSaleGolden));
  for (const auto& f : got.List) {
    EXPECT_EQ(f.FuncFullName, f.FuncName) << f.FuncId;
    EXPECT_EQ(f.FuncType, "0") << f.FuncId;
    EXPECT_EQ(f.FuncCode, "") << f.FuncId;
    EXPECT_EQ(f.Code, "") << f.FuncId;
    EXPECT_FALSE(f.IsChanged) << f.FuncId;
  }
  std::lock_guard lock(FuncKeyLock);
  EXPECT_TRUE(FuncKeyMap.empty());  // no merge asked for
}

TEST_F(FuncListsTest, AnEmptyPaymentTableInTheBackOffice) {
  FuncList got = LoadPayFuncList(false);
  ASSERT_TRUE(got.Ok);
  std::vector<std::string> expected = kPayFixedGolden;
  expected.push_back("qpay;澜岳Pay核销;z;Y;on/on;12;0;N;2;icon-a-ic_pay");
  EXPECT_THAT(Lines(got.List), ElementsAreArray(expected));
  for (const auto& f : got.List) {
    EXPECT_EQ(f.FuncType, "1") << f.FuncId;
    EXPECT_EQ(f.FuncCode, f.FuncId) << f.FuncId;
    EXPECT_EQ(f.Code, "") << f.FuncId;
    EXPECT_EQ(f.FuncFullName, f.FuncId == "fkf"    ? std::string("付款方式")
                              : f.FuncId == "qpay" ? std::string("澜岳Pay核销")
                                                   : f.FuncName)
        << f.FuncId;
  }
  auto ways = PayWayList.Get();
  ASSERT_EQ(ways.size(), 1u);
  EXPECT_EQ(ways[0].PayWay, "qpay");
  EXPECT_EQ(ways[0].PayName, "澜岳Pay核销");
  EXPECT_EQ(ways[0].PayMemo, "系统默认");
  EXPECT_EQ(ways[0].AccFlag, "0");
  EXPECT_EQ(ways[0].Rate, 1.0f);
  EXPECT_TRUE(OtherPayWayList.Get().empty());
}

TEST_F(FuncListsTest, AnEmptyPaymentTableInTheCloud) {
  gvar::CurProductType.Set("3");
  FuncList got = LoadPayFuncList(false);
  EXPECT_THAT(Lines(got.List), ElementsAreArray(kPayFixedGolden));
  EXPECT_TRUE(PayWayList.Get().empty());
}

TEST_F(FuncListsTest, PaymentWaysAndTheirKeys) {
  AddPayWay("ABC", "代金");
  AddPayWay("rmb", "现金");
  AddPayWay("sav", "储值");
  AddPayWay("el", "饿了么");
  AddPayWay("hxq", "券");
  AddPayWay("shp", "商城");
  AddPayWay("wxf", "微信");
  AddPayWay("zfb", "支付宝");
  AddPayWay("usd", "美元", "1");        // not a payment flag of 0
  AddPayWay("mt", "美团", "0", " 1 ");  // an account way
  AddPayWay("bd", "百度", "0", " 0 ");
  WechatAndAlipay(true, false);

  FuncList got = LoadPayFuncList(false);
  std::vector<TRmFunction> extra(got.List.begin() + 12, got.List.end());
  EXPECT_THAT(Lines(extra), ElementsAre("abc;代金;;Y;on/on;12;0;N;2;icon-a-morenzhifu1x",
                                        "el;饿了么;;Y;on/on;13;0;N;2;icon-a-ic_elm",
                                        "hxq;优惠券;=;Y;on/on;14;1;N;2;ic_meituan|ic_dy|ic_qjv",
                                        "shp;商城;;Y;on/on;15;2;N;2;icon-a-morenzhifu1x",
                                        "wxf;微信核销;e;Y;on/on;16;0;N;2;icon-a-ic_wechat",
                                        "bd;百度;;Y;on/on;17;0;N;2;icon-a-ic_baidu",
                                        "qpay;澜岳Pay核销;z;Y;on/on;12;0;N;2;icon-a-ic_pay"));
  EXPECT_EQ(Find(extra, "abc")->Code, "Other");
  EXPECT_EQ(Find(extra, "el")->Code, "Other");
  EXPECT_EQ(Find(extra, "shp")->Code, "");
  EXPECT_EQ(Find(extra, "wxf")->FuncFullName, "微信");
  EXPECT_THAT(Ways(PayWayList.Get()),
              ElementsAre("ABC", "rmb", "sav", "el", "hxq", "shp", "wxf", "zfb", "bd", "qpay"));
  // Ways without their own handling; the skipped Alipay way is in neither list.
  EXPECT_THAT(Ways(OtherPayWayList.Get()), ElementsAre("ABC", "el", "hxq", "bd"));
}

TEST_F(FuncListsTest, WechatAndAlipayNeedTheirSettings) {
  AddPayWay("wxf", "微信");
  AddPayWay("zfb", "支付宝");
  struct Case {
    bool wechat, alipay, authorised;
    const char* alipayAppId;
    std::vector<std::string> keys;
  } cases[] = {
      {false, false, false, "", {"qpay"}},
      {true, true, false, "x", {"wxf", "zfb", "qpay"}},
      {false, false, true, "x", {"zfb", "qpay"}},  // authorised: the app id alone
      {false, false, true, "", {"qpay"}},
  };
  for (const auto& c : cases) {
    WechatAndAlipay(c.wechat, c.alipay);
    if (c.authorised) {
      SaleSettings s = *CurSaleParams.Load();
      s.alipay_UseAuthoriza = true;
      s.alipay_appid = c.alipayAppId;
      CurSaleParams.Store(s);
    }
    FuncList got = LoadPayFuncList(false);
    std::vector<std::string> ids = Ids(got.List);
    EXPECT_EQ(std::vector<std::string>(ids.begin() + 12, ids.end()), c.keys);
    EXPECT_TRUE(OtherPayWayList.Get().empty());
  }
  WechatAndAlipay(false, true);
  SaleSettings s = *CurSaleParams.Load();
  s.wzf_appid = s.wzf_mch_id = s.wzf_sub_mch_id = "x";  // the partner key missing
  CurSaleParams.Store(s);
  EXPECT_EQ(Find(LoadPayFuncList(false).List, "wxf"), nullptr);
}

TEST_F(FuncListsTest, TheBankKeyNeedsLoadedMerchantInformation) {
  AddPayWay("crd", "银联");
  FuncList without = LoadPayFuncList(false);
  EXPECT_EQ(Find(without.List, "crd"), nullptr);
  EXPECT_EQ(Find(without.List, "otherscan"), nullptr);

  {
    std::lock_guard lock(BankInfoLock);
    BankInfoState = 1;
  }
  BankInfo one;
  one.MchNo = "A";
  CurBankInfo.Set(one);
  EXPECT_EQ(Find(LoadPayFuncList(false).List, "crd"), nullptr);  // one character is too short

  BankInfo two;
  two.MchNo = "A1";
  CurBankInfo.Set(two);
  FuncList with = LoadPayFuncList(false);
  std::vector<TRmFunction> extra(with.List.begin() + 12, with.List.end());
  EXPECT_THAT(Lines(extra), ElementsAre("otherscan;其它扫码付;k;Y;on/on;1;1;N;2;icon-a-ic_scan1x",
                                        "bank;银行卡;;Y;on/off;13;2;N;2;icon-a-ic_uniconpay",
                                        "crd;其它扫码付核销;;Y;on/on;12;0;N;2;icon-a-ic_rmbcredit",
                                        "qpay;澜岳Pay核销;z;Y;on/on;12;0;N;2;icon-a-ic_pay"));
  EXPECT_EQ(extra[0].FuncCode, "otherscan");
  EXPECT_EQ(extra[1].FuncCode, "bank");
  EXPECT_EQ(extra[2].FuncFullName, "银联");
}

TEST_F(FuncListsTest, TheCloudFlavourEditsThePaymentWays) {
  gvar::CurProductType.Set("3");
  AddPayWay("CAS", "现金");
  AddPayWay("SHP", "旧商城");
  AddPayWay("QJVYHQ", "券包");
  AddPayWay("YHJ", "优惠价");
  AddPayWay("ZVP", "澜岳付");
  AddPayWay("WX", "微信");
  AddPayWay("ODD", "找零");
  AddPayWay("SCO", "会员");
  AddPayWay("ABC", "代金");
  WechatAndAlipay(true, false);

  FuncList got = LoadPayFuncList(false);
  auto ways = PayWayList.Get();
  EXPECT_THAT(Ways(ways), ElementsAre("RMB", "QJVYHQ", "YHJ", "ZVP", "WXF", "CHG", "VIP", "ABC",
                                      "SHP", "QPAY", "QWX", "QZF", "QUP"));
  std::vector<std::string> codes;
  for (const auto& p : ways) codes.push_back(p.PayCode);
  EXPECT_THAT(codes, ElementsAre("CAS", "QJVYHQ", "YHJ", "ZVP", "WX", "ODD", "SCO", "ABC", "QJVYHQ",
                                 "ZVP", "ZVP", "ZVP", "ZVP"));
  const TBdPaymentInfo& shp = ways[8];
  EXPECT_EQ(shp.PayName, "券包");
  EXPECT_EQ(shp.PkId, 106);
  EXPECT_EQ(shp.PayMemo, "系统默认");
  EXPECT_EQ(shp.CurrId, 7);
  EXPECT_EQ(shp.CurrName, "人民币");
  std::vector<std::string> cards;
  for (size_t i = 9; i < ways.size(); ++i) cards.push_back(ways[i].PayCardType);
  EXPECT_THAT(cards, ElementsAre("QPAY", "WX", "ALI", "UNIONPAY"));
  EXPECT_EQ(ways[10].PayName, "澜岳付");

  std::vector<std::string> ids = Ids(got.List);
  EXPECT_THAT(std::vector<std::string>(ids.begin() + 12, ids.end()),
              ElementsAre("wxf", "abc", "shp", "qpay"));
  EXPECT_THAT(Ways(OtherPayWayList.Get()), ElementsAre("QJVYHQ", "YHJ", "ZVP", "CHG", "ABC"));
}

TEST_F(FuncListsTest, MergingTakesTheSavedKeyOfTheSameType) {
  TRmFunction dct;
  dct.FuncId = "dct";
  dct.FuncType = "0";
  dct.HotKey = "x";
  dct.IsVisible = false;
  dct.IsEnabled = true;
  dct.FuncIndex = 42;
  dct.Location = "1";
  dct.FuncName = "saved name";
  TRmFunction help;
  help.FuncId = "help";
  help.FuncType = "0";
  help.HotKey = "F7";
  help.IsVisible = true;
  help.Location = "9";
  TRmFunction exit;
  exit.FuncId = "exit";
  exit.FuncType = "0";
  exit.HotKey = "q";  // exit's hot key is not changeable
  exit.IsVisible = false;
  {
    std::lock_guard lock(FuncKeyLock);
    FuncKeyMap = {{"dct", dct}, {"help", help}, {"exit", exit}};
  }
  FuncList pay = LoadPayFuncList(true);
  const TRmFunction* payHelp = Find(pay.List, "help");
  ASSERT_NE(payHelp, nullptr);
  EXPECT_EQ(payHelp->HotKey, "F1");  // the saved help is a sale key
  EXPECT_FALSE(payHelp->IsVisible);

  FuncList sale = LoadSaleFuncList(true);
  const TRmFunction* saleDct = Find(sale.List, "dct");
  EXPECT_EQ(saleDct->HotKey, "x");
  EXPECT_FALSE(saleDct->IsVisible);
  EXPECT_EQ(saleDct->FuncIndex, 42);
  EXPECT_EQ(saleDct->Location, "1");
  EXPECT_EQ(saleDct->FuncName, "折扣");  // names stay as built
  // The payment list replaced help and exit with type-1 keys, so the sale list keeps its own.
  const TRmFunction* saleHelp = Find(sale.List, "help");
  EXPECT_EQ(saleHelp->HotKey, "F1");
  EXPECT_EQ(saleHelp->Location, "2|4");
  std::lock_guard lock(FuncKeyLock);
  EXPECT_EQ(FuncKeyMap.at("help").FuncType, "0");
  EXPECT_EQ(FuncKeyMap.at("dct").HotKey, "x");
  EXPECT_EQ(FuncKeyMap.at("qpay").FuncType, "1");
}

TEST_F(FuncListsTest, LoadHotKeyTwiceGivesTheSameListsWithoutShp) {
  AddPayWay("shp", "商城");
  AddPayWay("ABC", "代金");
  auto first = LoadHotKey();
  ASSERT_EQ(first.Code, 200);
  auto others = Ways(OtherPayWayList.Get());
  auto second = LoadHotKey();
  ASSERT_EQ(second.Code, 200);
  EXPECT_EQ(Ways(OtherPayWayList.Get()), others);
  EXPECT_EQ(first.Data, second.Data);
  for (const auto& key : second.Data["PayFuncList"]) EXPECT_NE(key["FuncId"], "shp");
  EXPECT_EQ(second.Data["SaleFuncList"].size(), 36u);
  EXPECT_EQ(second.Data["SaleFuncList"][0]["FuncId"], "help");
  EXPECT_EQ(second.Data["SaleFuncList"][0]["PicCode"], "icon-a-ic_help");
  EXPECT_EQ(Find(PayFuncList.Get(), "shp"), nullptr);
  EXPECT_EQ(SaleFuncList.Get().size(), 36u);
}

TEST_F(FuncListsTest, AnUnreadablePaymentTableKeepsTheEarlierLists) {
  AddPayWay("ABC", "代金");
  ASSERT_TRUE(LoadPayFuncList(true).Ok);
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_bd_payment_info").ok());
  {
    std::lock_guard lock(FuncKeyLock);
    FuncKeyMap.clear();
  }
  FuncList got = LoadPayFuncList(true);
  EXPECT_FALSE(got.Ok);
  EXPECT_EQ(got.Msg, "支付方式加载出错!");
  EXPECT_THAT(Lines(got.List), ElementsAreArray(kPayFixedGolden));
  EXPECT_THAT(Ways(PayWayList.Get()), ElementsAre("ABC", "qpay"));
  EXPECT_THAT(Ways(OtherPayWayList.Get()), ElementsAre("ABC"));
  EXPECT_THAT(Log("Error"), HasSubstr("支付方式加载出错:"));
  {
    std::lock_guard lock(FuncKeyLock);
    EXPECT_TRUE(FuncKeyMap.empty());
  }
  auto answer = LoadHotKey();
  EXPECT_EQ(answer.Code, 400);
  EXPECT_EQ(answer.Msg, "支付方式加载出错!");
}

}  // namespace
}  // namespace zavropos::gfunc
