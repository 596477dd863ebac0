// The benchmarks' catalogue.
#include "bench/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sql_text.h"

namespace zavropos::bench {

std::string ordinaryCode(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "69%011d", i);
  return buf;
}
std::string extraCode(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "X%012d", i);
  return buf;
}
void FillCatalogue(db::Database& target) {
  db::Database* db = &target;
  auto exec = [&](const std::string& sql) {
    auto r = db->Exec(sql);
    if (!r.ok()) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), r.status().message().c_str());
      std::exit(1);
    }
  };
  exec(model::CreateTableSql<model::TBdItemInfo>());
  exec(model::CreateTableSql<model::TPcBranchPrice>());
  exec(model::CreateTableSql<model::TBdItemBarcode>());
  exec(model::CreateTableSql<model::TSysOperDataGrant>());
  exec(model::CreateTableSql<model::TBdBaseCode>());
  exec(model::CreateTableSql<model::TRmSaleman>());
  exec(model::CreateTableSql<model::TBdItemCombsplit>());
  exec(model::CreateTableSql<model::TRmVipClsDiscount>());
  exec("CREATE INDEX IF NOT EXISTS idx_item_barcode ON t_bd_item_barcode (item_barcode)");
  // Written in chunks, so the generator's records do not count in the peak memory of the scan.
  std::vector<model::TBdItemInfo> items;
  std::vector<model::TPcBranchPrice> prices;
  std::vector<model::TBdItemBarcode> barcodes;
  auto flush = [&] {
    if (!db->InsertBatch(std::span(items)).ok() || !db->InsertBatch(std::span(prices)).ok() ||
        !db->InsertBatch(std::span(barcodes)).ok()) {
      std::fprintf(stderr, "filling the catalogue failed\n");
      std::exit(1);
    }
    items.clear();
    prices.clear();
    barcodes.clear();
  };
  for (int i = 0; i < kItems; ++i) {
    const bool weighed = i < kScaleItems;
    model::TBdItemInfo it;
    it.ItemNo = weighed ? std::to_string(10000 + i) : ordinaryCode(i);
    it.ItemSubno = it.ItemNo;
    it.ItemName = "商品" + std::to_string(i);
    it.ItemClsno = "0" + std::to_string(1 + i % 9);
    it.ItemBrand = "B" + std::to_string(i % 50);
    it.UnitNo = weighed ? "千克" : "个";
    it.SalePrice = 1 + static_cast<float>(i % 500) / 10;
    it.CombineSta = "0";
    it.MeasureFlag = weighed ? "1" : "0";
    it.Status = "1";
    it.EnDis = "1";
    it.ChangePrice = "1";
    it.ItemStock = "0";
    it.StockType = "B";
    it.PurchaseSpec = 1;
    it.Memo = "备注";
    for (const char* branch : {"0001", "0002"}) {
      model::TPcBranchPrice p;
      p.BranchNo = branch;
      p.ItemNo = it.ItemNo;
      p.SalePrice = it.SalePrice;
      p.VipPrice = it.SalePrice * 0.9f;
      p.SaleFlag = "0";
      prices.push_back(p);
    }
    model::TBdItemBarcode b;
    b.ItemNo = it.ItemNo;
    b.ItemBarcode = extraCode(i);
    barcodes.push_back(b);
    items.push_back(std::move(it));
    if (items.size() == 2000) flush();
  }
  flush();
  // Member type "01" buys every class but the last at 95 %.
  std::vector<model::TRmVipClsDiscount> discounts;
  for (int c = 1; c < 9; ++c) discounts.push_back({"01", "0" + std::to_string(c), "", 0.95f});
  if (!db->InsertBatch(std::span(discounts)).ok()) {
    std::fprintf(stderr, "filling the class discounts failed\n");
    std::exit(1);
  }
  exec("ANALYZE");
}

std::shared_ptr<db::Database> MakeCatalogue(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  fs::remove(path);
  auto opened = db::Database::Open(path.string());
  if (!opened.ok()) {
    std::fprintf(stderr, "open %s: %s\n", path.c_str(), opened.status().message().c_str());
    std::exit(1);
  }
  auto db = *opened;
  FillCatalogue(*db);
  return db;
}

}  // namespace zavropos::bench
