// The item page reader against the plain road (the whole reply parsed, then its rows decoded):
// for pages sound and faulty, both give the same reply, the same records and the same misfit.
#include "zavropos/app/cloud/item_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::cloud {
namespace {

using sale::CloudReply;
using Json = sale::Json;

// One road's result in a form that can be compared field by field: records and Data are held as
// JSON text, so a difference shows up readably in a failed check. The misfit is kept only as a
// flag, so the two roads may word it differently.
struct Outcome {
  CloudReply::Kind kind;
  int64_t code;
  std::string message;
  std::string data;                // Data with its rows' list emptied
  std::vector<std::string> items;  // each record's JSON
  bool misfit;
};

Outcome of(const CloudReply& r, const std::vector<model::TBdItemInfo>& items, bool misfit) {
  Outcome o{r.kind, r.code, r.message, r.data.dump(), {}, misfit};
  for (const auto& i : items) o.items.push_back(model::ToJsonText(i));
  return o;
}

// The whole reply as one value, its texts cleared, then the rows decoded up to the first misfit.
Outcome plainRoad(const std::string& body) {
  // The rows are touched only when the reply is accepted; for a refusal or a faulty body the
  // record list stays empty and the misfit false.
  CloudReply r = sale::ReadCloudReply(body);
  std::vector<model::TBdItemInfo> items;
  bool misfit = false;
  if (r.kind == CloudReply::Kind::Accepted) {
    ClearUnspecified(r.data);
    if (r.data.is_object() && r.data.contains("Data") && r.data["Data"].is_array()) {
      for (const auto& j : r.data["Data"]) {
        model::TBdItemInfo item{};
        // The kind is checked before decoding, as the reader does, so a bare 7 among the rows
        // counts as a misfit and ends the loop with the records before it kept.
        if (!j.is_object() || !model::FromJson(j, item).ok()) {
          misfit = true;
          break;
        }
        items.push_back(item);
      }
      // The reader leaves this list empty in its reply, so it is emptied here too before Data is
      // turned into text.
      r.data["Data"] = Json::array();
    }
  }
  return of(r, items, misfit);
}

Outcome readerRoad(const std::string& body) {
  std::vector<model::TBdItemInfo> items;
  Status misfit;
  CloudReply r = ReadItemPage(body, items, misfit);
  // The reader decodes rows while parsing, before the reply's Code is judged. In the case "a
  // refusal" it has already decoded J1 when Code 1 turns the reply down, so records and misfit are
  // dropped here to match the plain road.
  if (r.kind != CloudReply::Kind::Accepted) return of(r, {}, false);
  // The reader clears the texts of the rows only; the rest of Data is cleared here because the
  // plain road clears all of it.
  ClearUnspecified(r.data);
  return of(r, items, !misfit.ok());
}

// Wraps rows in an accepted reply. Timestamp and DeletedItemIds come after the list, so a case
// also shows that members behind the rows still reach the reply.
std::string page(const std::string& rows, const std::string& tail = "") {
  return R"({"ErrorCode":"","ModifyTime":"","Code":0,"Message":"","Data":{"Data":[)" + rows +
         R"(],"Timestamp":7,"DeletedItemIds":[3,4])" + tail + "}}";
}

struct PageCase {
  const char* name;
  std::string body;
  size_t items;  // records the page yields
  bool misfit;
};

TEST(ItemPageReader, ReadsEveryPageAsTheWholeReplyParsedAndDecodedWouldBe) {
  // 600 lists inside one another, placed as a row. If they were parsed, the row would be a list
  // and so a misfit; the case expects none, because the whole body is refused.
  std::string deep(600, '[');
  deep += std::string(600, ']');
  // The case "no JSON text" is cut at 80 characters: 70 lead up to the first row, so the text ends
  // right after that row's key. With the list given twice, E1 is dropped when the second list
  // opens, and E2 and E3 make the two records.
  const PageCase cases[] = {
      {"two items",
       page(R"({"item_no":"A1","item_name":"茶","sale_price":8.5,"PkId":1},)"
            R"({"item_no":"A2","sale_price":3,"PkId":2})"),
       2, false},
      {"texts the platform has none of", page(R"({"item_no":"B1","unit_no":"未指定","PkId":5})"), 1,
       false},
      {"a key given twice: the later value", page(R"({"item_no":"C1","PkId":1,"item_no":"C2"})"), 1,
       false},
      {"values of other kinds nested in a row",
       page(R"({"item_no":"D1","extra":{"a":[1,{"b":null}],"c":true},"PkId":9})"), 1, false},
      {"the rows' list given twice: the later one",
       R"({"Code":0,"Data":{"Data":[{"item_no":"E1"}],"Data":[{"item_no":"E2"},{"item_no":"E3"}]}})",
       2, false},
      {"a row that is no record", page(R"({"item_no":"F1"},7,{"item_no":"F3"})"), 1, true},
      {"a value that does not fit", page(R"({"item_no":"G1"},{"item_no":5})"), 1, true},
      {"an empty page", page(""), 0, false},
      {"rows that are not a list", R"({"Code":0,"Data":{"Data":{"item_no":"H1"},"Timestamp":1}})",
       0, false},
      {"Data that is no object", R"({"Code":0,"Data":[{"item_no":"I1"}]})", 0, false},
      {"a refusal", R"({"Code":1,"Message":"忙","Data":{"Data":[{"item_no":"J1"}]}})", 0, false},
      {"Code that is no number", R"({"Code":"0","Data":{"Data":[]}})", 0, false},
      {"no JSON text", page(R"({"item_no":"K1"})").substr(0, 80), 0, false},
      {"nested too deep", R"({"Code":0,"Data":{"Data":[)" + deep + "]}}", 0, false},
      {"a 50 MB page",
       page(R"({"item_no":"L1","item_name":")" + std::string(50u << 20, 'x') + "\"}"), 0, false},
      {"an empty body", "", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome plain = plainRoad(c.body);
    const Outcome read = readerRoad(c.body);
    EXPECT_EQ(read.kind, plain.kind);
    EXPECT_EQ(read.code, plain.code);
    EXPECT_EQ(read.message, plain.message);
    EXPECT_EQ(read.data, plain.data);
    EXPECT_EQ(read.items, plain.items);
    EXPECT_EQ(read.misfit, plain.misfit);
    // The table's own numbers are checked as well, since two roads that were wrong in the same way
    // would still agree.
    EXPECT_EQ(read.items.size(), c.items);
    EXPECT_EQ(read.misfit, c.misfit);
  }
}

// Three blank records and an error are handed in; only L1 and a good status may come out, which
// shows that the reader replaces its outputs and does not append to them.
TEST(ItemPageReader, ClearsWhatAnEarlierReadingLeftInTheRecords) {
  std::vector<model::TBdItemInfo> items(3);
  Status misfit = Status::Error("old");
  CloudReply r = ReadItemPage(page(R"({"item_no":"L1"})"), items, misfit);
  EXPECT_EQ(r.kind, CloudReply::Kind::Accepted);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].ItemNo, "L1");
  EXPECT_TRUE(misfit.ok());
}

}  // namespace
}  // namespace zavropos::cloud
