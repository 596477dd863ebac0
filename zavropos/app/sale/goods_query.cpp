// The goods query: the items of the till's branch that a keyword finds in their number, secondary
// number, remark, name or any barcode, with the branch's prices; at most 100, the 13-character
// "69…" codes last. A keyword with a literal run of three characters or more is looked up
// through item.db's substring index when the file has it whole and the index is (nearly) in step.
#include <algorithm>
#include <iterator>
#include <memory>
#include <variant>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/query_roles.h"

namespace zavropos::sale {
namespace {

// Only items with a branch-price row of this branch that may be sold ("0") or sold without
// stock ("3") are found, so the branch prices join as an inner join; CROSS JOIN keeps the
// catalogue the outer loop, so a keyword filters the items before any branch price is looked up
// (the other order looks up every item's price first, twice as slow). The keyword pattern is
// bound five times.
constexpr const char* kGoodsSelect =
    "select A.item_no, A.item_subno, A.item_name, A.item_subname, A.item_clsno, A.item_brand, "
    "A.unit_no, A.item_size, ifnull(B.price, A.price) as price, "
    "ifnull(B.base_price, A.base_price) as base_price, "
    "ifnull(B.sale_price, A.sale_price) as sale_price, "
    "ifnull(B.vip_price, A.vip_price) as vip_price, A.combine_sta, A.measure_flag, A.item_rem, "
    "A.main_supcust, A.valid_days, A.product_area, A.purchase_spec, B.sale_flag, C.item_clsname "
    "from t_bd_item_info A cross join t_pc_branch_price B on A.item_no = B.item_no "
    "left join t_bd_item_cls C on A.item_clsno = C.item_clsno "
    "where B.branch_no = ? and B.sale_flag in ('0', '3')";
constexpr const char* kGoodsKeyword =
    " and (A.item_no like ? or A.item_subno like ? or A.item_rem like ? or A.item_no in "
    "(select item_no from t_bd_item_barcode where item_barcode like ?) or A.item_name like ?)";

// The same look-up through item.db's trigram index of the searched texts: the index names the
// items and barcodes that hold every literal run of the keyword (a superset of the matches, as the
// index folds case at least as far as LIKE does), together with the rows written since the index
// last followed its change log (which the index may not hold yet), and the keyword's conditions
// then decide on the rows themselves, so the result is the scan's: the same rows, in the items'
// rowid order, which is the order the scan reads them in. Bound: the match expression twice, then
// the pattern three times, the match expression, the pattern twice, the rowid after which to look.
constexpr const char* kGoodsIndexed =
    " and A.rowid in (select rowid from t_bd_item_search where t_bd_item_search match ? union "
    "select rid from t_bd_item_search_log union "
    "select rowid from t_bd_item_info where item_no in (select item_no from t_bd_item_barcode "
    "where rowid in (select rowid from t_bd_item_barcode_search where t_bd_item_barcode_search "
    "match ? union select rid from t_bd_item_barcode_search_log)))"
    " and (A.item_no like ? or A.item_subno like ? or A.item_rem like ? or A.item_no in "
    "(select item_no from t_bd_item_barcode where rowid in (select rowid from "
    "t_bd_item_barcode_search where t_bd_item_barcode_search match ? union select rid from "
    "t_bd_item_barcode_search_log) and item_barcode like ?) or A.item_name like ?) and A.rowid > ? "
    "order by A.rowid";

// The first items, read directly: a keyword that many items hold finds its rows among them and
// needs no index (whose candidates would then be most of the catalogue); each item's barcodes are
// looked up by its key. Bound: the pattern four times, the last rowid read, the rows wanted.
constexpr const char* kGoodsFirstItems =
    " and (A.item_no like ? or A.item_subno like ? or A.item_rem like ? or exists (select 1 from "
    "t_bd_item_barcode X where X.item_no = A.item_no and X.item_barcode like ?) or A.item_name "
    "like ?) and A.rowid <= ? limit ?";
constexpr int64_t kFirstItems = 2000;
constexpr int64_t kRows = 100;
// A keyword that either index names this many rows for is held by much of the catalogue: the
// tables then yield the rest of the page sooner than the index's candidates could be gathered.
constexpr int64_t kManyCandidates = 20000;

// Whether `text` is well-formed UTF-8 (the index and LIKE then read the same characters).
bool wellFormedUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// The full-text expression that every text containing the keyword, as LIKE "%keyword%" reads it,
// matches: each run of three characters or more between the wildcards "%" and "_", as a phrase,
// all of them required. Empty when the keyword has no such run (the index cannot narrow it).
std::string matchExpression(const std::string& keywords) {
  if (!wellFormedUtf8(keywords) || keywords.find('\0') != std::string::npos) return "";
  std::string expr, run;
  size_t chars = 0;
  auto close = [&] {
    if (chars >= 3) {
      if (!expr.empty()) expr += " AND ";
      expr += '"';
      for (char c : run) expr += c == '"' ? std::string("\"\"") : std::string(1, c);
      expr += '"';
    }
    run.clear();
    chars = 0;
  };
  for (char c : keywords) {
    if (c == '%' || c == '_') {
      close();
      continue;
    }
    run += c;
    if ((static_cast<unsigned char>(c) >> 6) != 2) ++chars;
  }
  close();
  return expr;
}

// Whether item.db holds the search index whole (made by dataexchange::CreateItemSearch): its
// full-text tables and their change logs. Until it does (a first making in progress, or a file
// it could not fit) the goods query reads the tables.
bool hasSearchIndex(db::Database& db) {
  auto n = db.QueryValue(
      "select count(*) from sqlite_master where name in ('t_bd_item_search', "
      "'t_bd_item_barcode_search', 't_bd_item_search_log', 't_bd_item_barcode_search_log')");
  return n.ok() && db::ValueText(*n) == "4";
}

// The rows written since the index last followed its change logs, counted up to `limit` + 1.
int64_t pendingRows(db::Database& db, int64_t limit) {
  auto n = db.QueryValue(
      "select (select count(*) from (select 1 from t_bd_item_search_log limit ?)) + (select "
      "count(*) from (select 1 from t_bd_item_barcode_search_log limit ?))",
      {limit + 1, limit + 1});
  return n.ok() && std::holds_alternative<int64_t>(*n) ? std::get<int64_t>(*n) : limit + 1;
}

// A look-up first lets the index follow a log of a few rows (some milliseconds); with a longer one
// it reads the logged rows as candidates beside the index's, and with a log longer still (a
// download's merge not yet carried into the index, which the download does next) the tables.
constexpr int64_t kFollowedByLookUp = 200;
constexpr int64_t kReadBesideIndex = 5000;

// A national article number of this country: 13 characters beginning with "69".
bool nationalCode(const std::string& itemNo) {
  return itemNo.size() == 13 && itemNo.compare(0, 2, "69") == 0;
}

class SaleGoodsQueryImpl final : public ISaleGoodsQuery {
 public:
  ResultData GetGoodsPager(const GoodsPagerReq& req) override {
    std::vector<GoodsItem> items = find(req.Keywords);
    std::stable_partition(items.begin(), items.end(),
                          [](const GoodsItem& g) { return !nationalCode(g.ItemNo); });
    return ResultData{200, "", model::ToJson(items)};
  }

 private:
  static std::vector<GoodsItem> find(const std::string& keywords) {
    auto db = ItemDbHandle();
    if (!db.ok()) {
      logger::Error("商品查询出错:%s", db.status().message());
      return {};
    }
    const std::string branch = gvar::CurBranchNo.Get();
    const std::string pattern = "%" + keywords + "%";
    if (!keywords.empty()) {
      if (std::string match = matchExpression(keywords); !match.empty() && hasSearchIndex(**db)) {
        const int64_t pending = pendingRows(**db, kReadBesideIndex);
        if (pending <= kReadBesideIndex) {
          // Without waiting for another writer: the rows still logged are candidates anyway.
          if (pending > 0 && pending <= kFollowedByLookUp)
            (void)dataexchange::RefreshItemSearch(**db, false);
          return indexed(**db, branch, pattern, match);
        }
      }
    }
    std::string sql = kGoodsSelect;
    db::Args args = {branch};
    if (!keywords.empty()) {
      sql += kGoodsKeyword;
      for (int i = 0; i < 5; ++i) args.push_back(pattern);
    }
    sql += " limit 100";
    return select(**db, sql, args);
  }

  // The look-up in two parts that together give the scan's rows in its order: the first items
  // read directly, then, when they hold fewer than 100 matches, the rest through the index.
  static std::vector<GoodsItem> indexed(db::Database& db, const std::string& branch,
                                        const std::string& pattern, const std::string& match) {
    auto last = db.QueryValue(
        "select max(rowid) from (select rowid from t_bd_item_info order by rowid limit ?)",
        {kFirstItems});
    if (!last.ok()) {
      logger::Error("商品查询出错:%s", last.status().message());
      return {};
    }
    const int64_t bound = std::holds_alternative<int64_t>(*last) ? std::get<int64_t>(*last) : 0;
    std::string first = kGoodsSelect;
    first += kGoodsFirstItems;
    std::vector<GoodsItem> rows =
        select(db, first, {branch, pattern, pattern, pattern, pattern, pattern, bound, kRows});
    const auto wanted = kRows - static_cast<int64_t>(rows.size());
    if (wanted <= 0) return rows;
    std::string others = kGoodsSelect;
    std::vector<GoodsItem> rest;
    if (manyCandidates(db, match)) {
      others += kGoodsKeyword;
      others += " and A.rowid > ? order by A.rowid limit ?";
      rest = select(db, others, {branch, pattern, pattern, pattern, pattern, pattern, bound, wanted});
    } else {
      others += kGoodsIndexed;
      others += " limit ?";
      rest = select(db, others,
                    {branch, match, match, pattern, pattern, pattern, match, pattern, pattern,
                     bound, wanted});
    }
    rows.insert(rows.end(), std::make_move_iterator(rest.begin()),
                std::make_move_iterator(rest.end()));
    return rows;
  }

  // Whether the item or the barcode index names at least kManyCandidates rows for `match`.
  static bool manyCandidates(db::Database& db, const std::string& match) {
    for (const char* table : {"t_bd_item_search", "t_bd_item_barcode_search"}) {
      auto n = db.QueryValue(std::string("select count(*) from (select rowid from ") + table +
                                 " where " + table + " match ? limit ?)",
                             {match, kManyCandidates});
      if (n.ok() && std::holds_alternative<int64_t>(*n) &&
          std::get<int64_t>(*n) >= kManyCandidates)
        return true;
    }
    return false;
  }

  static std::vector<GoodsItem> select(db::Database& db, const std::string& sql,
                                       const db::Args& args) {
    auto rows = db.Select<GoodsItem>(sql, args);
    if (!rows.ok()) {
      logger::Error("商品查询出错:%s", rows.status().message());
      return {};
    }
    return std::move(*rows);
  }
};

}  // namespace

std::unique_ptr<ISaleGoodsQuery> NewGoodsQuery() { return std::make_unique<SaleGoodsQueryImpl>(); }

}  // namespace zavropos::sale
