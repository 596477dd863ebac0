// The offer to create an unknown item on the spot. It is made only where the system parameters
// allow it for the kind of code and the till holds a cloud platform session: the creation always
// goes through the platform, so without one the cashier gets the plain notice. The item keeps the
// number the offer proposed whatever the dialog answers, and a row that exists meanwhile (the
// download brought it) is kept as it is: the offer overwrites nothing.
#include "zavropos/app/sale/new_item.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/cloud_action.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

constexpr const char* kCancelled = "取消新增商品档案!";
// The time-out of one item-library action.
constexpr int kActionSeconds = 15;
constexpr const char* kLookUpsLate =
    "云平台未在15秒内应答商品资料,请直接填写新商品";

// The failure texts of one item-library action: transport, empty reply, undecodable reply.
struct ActionTexts {
  const char* transport;
  const char* empty;
  const char* undecodable;
};

bool flagY(const char* key) {
  auto v = gfunc::FindSysParam(key);
  return v && *v == "Y";
}

std::string textOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

int64_t wholeOf(const Json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) return static_cast<int64_t>(std::llround(v.get<double>()));
  if (v.is_string()) {
    try {
      size_t used = 0;
      const std::string s = v.get<std::string>();
      long long n = std::stoll(s, &used);
      return used == s.size() ? n : 0;
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

float floatOf(const Json& v) {
  if (v.is_number()) return v.get<float>();
  if (v.is_string()) {
    try {
      return std::stof(v.get<std::string>());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// A 32-bit amount as its shortest decimal, as the records carry it.
Json amount(float v) { return model::json_detail::scalar(v); }

const Json& member(const Json& j, const char* key) {
  static const Json none;
  return j.is_object() && j.contains(key) ? j[key] : none;
}

// Sends one item-library action with the session's renewal and the one resend after code 103;
// each attempt carries a TenantCode of its own after `fields` (the record's fields before
// SessionVersion and TenantCode, of the attempt's session).
ItemLibraryAnswer send(const std::string& action,
                       const std::function<Json(const CloudSession&)>& fields,
                       const ActionTexts& texts) {
  bool sealFailed = false;
  CloudReply r = PostCloudAction(
      action,
      [&](const CloudSession& session) -> Result<Json> {
        auto tenant = MakeTenantCode(session);
        if (!tenant.ok()) {
          sealFailed = true;
          return tenant.status();
        }
        Json record = fields(session);
        record["SessionVersion"] = 1;
        record["TenantCode"] = tenant->code;
        return record;
      },
      kActionSeconds, true);
  if (!r.sent && sealFailed) {
    logger::Error("%s%+v", "rsa加密出错!", WithStack(r.error));
    return {false, "rsa加密出错!", Json()};
  }
  // A record is expected in Data; anything but a record (or nothing) is not the action's reply.
  if (r.kind == CloudReply::Kind::Accepted && !r.data.is_null() && !r.data.is_object()) {
    r.kind = CloudReply::Kind::Undecodable;
    r.message = "Data不是对象";
    r.error = Status::Error(r.message);
  }
  switch (r.kind) {
    case CloudReply::Kind::Accepted:
      return {true, "", r.data.is_object() ? r.data : Json::object()};
    case CloudReply::Kind::Refused:
      return {false, r.message, Json()};
    case CloudReply::Kind::Empty:
      return {false, texts.empty, Json()};
    case CloudReply::Kind::Transport:
    case CloudReply::Kind::Undecodable: {
      std::string msg =
          (r.kind == CloudReply::Kind::Transport ? texts.transport : texts.undecodable) + r.message;
      logger::Error("%s%+v", msg, WithStack(r.error));
      return {false, msg, Json()};
    }
  }
  return {false, texts.empty, Json()};
}

// Every item class, in the order the panels show them.
std::vector<model::TbdItemCls> allClasses() {
  auto db = ItemDbHandle();
  if (!db.ok()) return {};
  auto rows = (*db)->Select<model::TbdItemCls>("select * from t_bd_item_cls order by item_order");
  if (!rows.ok()) {
    logger::Error("查询商品类别出错:%+v", WithStack(rows.status()));
    return {};
  }
  return *rows;
}

Json proposal(const std::string& itemNo, const std::string& name, const std::string& clsNo,
              float salePrice, float price, const std::vector<model::TbdItemCls>& classes) {
  return Json{{"ItemNo", itemNo},       {"ItemName", name},
              {"ItemClsNo", clsNo},     {"SalePrice", amount(salePrice)},
              {"Price", amount(price)}, {"ItemCls", model::ToJson(classes)}};
}

// The new item and its branch price, both or neither; rows that exist already stay as they are.
Status storeItem(const model::TBdItemInfo& item) {
  auto db = ItemDbHandle();
  if (!db.ok()) return db.status();
  model::TPcBranchPrice price;
  price.ItemNo = item.ItemNo;
  price.BranchNo = gvar::CurBranchNo.Get();
  price.SalePrice = item.SalePrice;
  price.SaleFlag = "0";
  return (*db)->Transaction([&](db::Conn& tx) {
    if (Status st = tx.InsertMissing(std::span<const model::TBdItemInfo>(&item, 1)); !st.ok())
      return st;
    return tx.InsertMissing(std::span<const model::TPcBranchPrice>(&price, 1));
  });
}

}  // namespace

ItemLibraryAnswer CyGetCloudItemQuery(const std::string& code) {
  return send(
      "item/clouditemquery",
      [&](const CloudSession& session) {
        Json record{{"ItemCode", code}, {"SalePrice", 0}};
        record.update(CloudRecord(session));
        return record;
      },
      {"获取云端商品异常：", "获取云端商品异常:返回信息为空", "获取云端商品json反序列化出错"});
}

ItemLibraryAnswer CyGetItemDefaultValues() {
  return send("item/defaultvalues", CloudRecord,
              {"获取新品默认值异常：", "获取新品默认值异常:返回信息为空",
               "获取新品默认值json反序列化出错"});
}

ItemLibraryAnswer CyGetItemCreate(const Json& defaults) {
  const Json item =
      member(defaults, "Item").is_object() ? member(defaults, "Item") : Json::object();
  ItemLibraryAnswer a =
      send("item/itemcreate",
           [&](const CloudSession& session) {
             Json record = CloudRecord(session);
             record["SessionVersion"] = 1;
             record["TenantCode"] = "";
             record["Item"] = item;
             record["ItemVendor"] = nullptr;
             return record;
           },
           {"创建商品异常：", "创建商品异常:返回信息为空", "创建商品json反序列化出错"});
  if (a.ok)
    a.data =
        member(a.data, "CreatedItem").is_object() ? member(a.data, "CreatedItem") : Json::object();
  return a;
}

std::pair<bool, std::string> SaleGoodImpl::itemNotExistTips(const std::string& code) {
  auto [ok, parsed] = iSaleCommon->parseBarcode(code);
  const bool fresh = ok.ok && parsed.IsFreshCode;
  const std::string itemNo = fresh ? parsed.ItemNo : code;
  const bool allowed = fresh                    ? flagY("isautofreshno")
                       : gfunc::IsBarCode(code) ? flagY("isautobarcode")
                                                : flagY("isdefineitemno");
  std::optional<CloudSession> session = allowed ? Cloud->Session() : std::nullopt;
  if (!session) {
    Pages->ShowMessage("商品[" + itemNo + "]不存在!");
    return {false, ""};
  }
  if (Pages->MsgBox("商品[" + itemNo + "]不存在，是否新增!", "Yes|No", "Yes") != "Yes")
    return {false, ""};

  const std::vector<model::TbdItemCls> classes = allClasses();
  // The two look-ups, one after the other, are waited for as long as one action may take: a
  // platform (or a renewal of its session) that answers late leaves the cashier with the dialog
  // and a word why it is empty, never with a key that hangs. A late answer is dropped.
  struct LookUps {
    std::mutex m;
    std::condition_variable cv;
    std::optional<ItemLibraryAnswer> query, defaults;
  };
  auto lookUps = std::make_shared<LookUps>();
  Spawn([lookUps, itemNo] {
    ItemLibraryAnswer a = CyGetCloudItemQuery(itemNo);
    {
      std::lock_guard lock(lookUps->m);
      lookUps->query = std::move(a);
    }
    ItemLibraryAnswer b = CyGetItemDefaultValues();
    std::lock_guard lock(lookUps->m);
    lookUps->defaults = std::move(b);
    lookUps->cv.notify_all();
  });
  ItemLibraryAnswer q{false, "获取云端商品超时", Json()}, d{false, "获取新品默认值超时", Json()};
  {
    std::unique_lock lock(lookUps->m);
    const bool both = lookUps->cv.wait_for(lock, std::chrono::seconds(kActionSeconds + 1),
                                           [&] { return lookUps->defaults.has_value(); });
    if (lookUps->query) q = *lookUps->query;
    if (lookUps->defaults) d = *lookUps->defaults;
    if (!both) {
      lock.unlock();
      logger::Error("%s", std::string(kLookUpsLate) + ",商品[" + itemNo + "]");
      Pages->ShowMessage(kLookUpsLate);
    }
  }
  Json known = Json::object();
  if (q.ok)
    known = member(q.data, "CreatedItem");
  else
    logger::Error("获取云端商品错误,%s", q.message);
  Json defaults = Json::object();
  if (d.ok)
    defaults = d.data;
  else
    logger::Error("获取新品默认值错误,%s", d.message);
  if (!member(defaults, "Item").is_object()) defaults["Item"] = Json::object();
  Json& item = defaults["Item"];
  auto setCategory = [&item](const model::TbdItemCls& c) {
    item["CategoryId"] = c.PKId;
    item["CategoryCode"] = c.ItemClsno;
    item["CategoryName"] = c.ItemClsname;
  };
  const int64_t categoryId = wholeOf(member(item, "CategoryId"));
  for (const auto& c : classes) {
    if (c.PKId != categoryId) continue;
    setCategory(c);
    break;
  }
  std::string clsNo = textOf(member(item, "CategoryCode"));
  if (clsNo.empty() && !classes.empty()) clsNo = classes.front().ItemClsno;
  Json offer = proposal(itemNo, textOf(member(known, "ShortName")), clsNo,
                        floatOf(member(known, "SalePrice")), 0, classes);

  for (;;) {
    PageAnswer a = Pages->CallUIFunc("AddGoods", "CallFunc", offer, true);
    if (a.Code != 200) {
      logger::Info("%s", kCancelled);
      return {false, kCancelled};
    }
    const std::string name = textOf(member(a.Data, "ItemName"));
    const std::string cls = textOf(member(a.Data, "ItemClsNo"));
    const float salePrice = floatOf(member(a.Data, "SalePrice"));
    const float price = floatOf(member(a.Data, "Price"));

    model::TBdItemInfo row;
    row.ItemNo = row.ItemSubno = itemNo;
    row.ItemName = row.ItemSubname = name;
    row.ItemClsno = cls;
    row.SalePrice = salePrice;
    row.Price = price;
    if (fresh) row.MeasureFlag = "1";

    item["ItemCode"] = itemNo;
    item["ItemName"] = name;
    item["ShortName"] = name;
    item["SalePrice"] = amount(salePrice);
    item["PurcPrice"] = amount(price);
    for (const auto& c : classes) {
      if (c.ItemClsno != cls) continue;
      setCategory(c);
      break;
    }
    if (fresh) item["MeasureFlag"] = "Z";
    if (textOf(member(item, "Status")).empty()) item["Status"] = "0";

    ItemLibraryAnswer created = CyGetItemCreate(defaults);
    if (created.ok) {
      row.PkId = wholeOf(member(created.data, "Id"));
      row.SalePrice = floatOf(member(created.data, "SalePrice"));
      if (Status st = storeItem(row); !st.ok()) {
        logger::Error("新增商品错误，%+v", WithStack(st));
        return {false, "新增商品错误，" + st.message()};
      }
      Exchange->Download(1);
      return {true, ""};
    }
    offer = proposal(itemNo, name, cls, salePrice, price, classes);
    Pages->MsgBox("新增商品失败，" + created.message, "OK", "OK");
  }
}

}  // namespace zavropos::sale
