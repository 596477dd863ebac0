// The registry: argument checks, the composition of embedded records, typed methods.
#include "platform/webshell/registry.h"

#include <gmock/gmock.h>

#include "platform/webshell/bind.h"

namespace zavropos::webshell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The type must fit as well as the value: 0 is refused as a Bool and "5" as an Int64. 4294967296
// is 2^32, so Int32 refuses it while Int64 takes it; -2147483648 is the lowest Int32 and still
// passes.
TEST(ArgMatches, AcceptsEachTypeAndNullRefusesTheOthers) {
  struct Row {
    ArgType type;
    Json value;
    bool ok;
  };
  const Row rows[] = {
      {ArgType::String, "x", true},
      {ArgType::String, 1, false},
      {ArgType::String, nullptr, true},
      {ArgType::Bool, true, true},
      {ArgType::Bool, 0, false},
      {ArgType::Int32, 5, true},
      {ArgType::Int32, 2.5, false},
      {ArgType::Int32, 4294967296LL, false},
      {ArgType::Int32, -2147483648LL, true},
      {ArgType::Int64, 4294967296LL, true},
      {ArgType::Int64, "5", false},
      {ArgType::Number, 2.5, true},
      {ArgType::Number, "2.5", false},
      {ArgType::Object, Json::object(), true},
      {ArgType::Object, Json::array(), false},
      {ArgType::Array, Json::array(), true},
      {ArgType::Array, "[]", false},
      {ArgType::Any, Json::array({1}), true},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ArgMatches(r.type, r.value), r.ok) << ArgTypeName(r.type) << " " << r.value.dump();
  }
}

// The method ignores its arguments and returns a fixed text, so running it shows which record a
// bound name came from.
Method constant(std::string text, std::vector<ArgType> params = {}) {
  return Method{std::move(params), [text](const Json&) { return Json(text); }};
}

TEST(Registry, OwnMethodsHideEmbeddedOnesAndSharedNamesAreLeftOut) {
  // "Both" is the object's own and also in the first record; "RefreshSaleMan" is in both records
  // and not in the object.
  BoundObject app{"initialize",
                  "App",
                  {{"Own", constant("own")}, {"Both", constant("own")}},
                  {{{"LoginOnly", constant("login")},
                    {"RefreshSaleMan", constant("login")},
                    {"Both", constant("login")}},
                   {{"ConfOnly", constant("conf")}, {"RefreshSaleMan", constant("conf")}}}};
  Registry r;
  r.Bind(app);
  // Seven entries go in and four names come out: one hidden "Both" and two clashing
  // "RefreshSaleMan" drop away. ElementsAre also fixes the order.
  EXPECT_THAT(r.Names(), ElementsAre("initialize.App.Both", "initialize.App.ConfOnly",
                                     "initialize.App.LoginOnly", "initialize.App.Own"));
  // The list of names cannot tell which "Both" was kept; the returned text can.
  EXPECT_EQ(r.Find("initialize.App.Both")->run(Json::array()), "own");
  EXPECT_EQ(r.Find("initialize.App.RefreshSaleMan"), nullptr);
}

TEST(Registry, CheckRefusesUnknownArityAndTypeWithoutTheArguments) {
  Registry r;
  r.Bind({"main", "App", {{"Login", constant("ok", {ArgType::String, ArgType::Int32})}}, {}});
  EXPECT_TRUE(r.Check("main.App.Login", Json::array({"secret-pw", 3})).ok());
  struct Row {
    std::string method;
    Json args;
    // A part of the expected message, not necessarily the whole.
    std::string why;
  };
  // Arguments are counted from one in the messages: the text "3" in the Int32 place is argument 2.
  const Row rows[] = {
      {"main.App.Logout", Json::array(), "unknown method main.App.Logout"},
      {"main.App.Login", Json::array({"secret-pw"}), "main.App.Login takes 2 arguments, got 1"},
      {"main.App.Login", Json::array({"secret-pw", 3, 4}), "takes 2 arguments, got 3"},
      {"main.App.Login", Json::array({"secret-pw", "3"}),
       "argument 2 of main.App.Login must be a integer"},
      {"main.App.Login", Json::array({5, 3}), "argument 1 of main.App.Login must be a string"},
      {"main.App.Login", Json::object(), "must be an array"},
  };
  for (const auto& row : rows) {
    Status st = r.Check(row.method, row.args);
    EXPECT_FALSE(st.ok()) << row.args.dump();
    EXPECT_THAT(st.message(), HasSubstr(row.why));
    EXPECT_THAT(st.message(), Not(HasSubstr("secret-pw")));
  }
}

struct Till {
  std::string BranchNo;
  int Count = 0;
};
// The JSON library finds this by argument-dependent lookup, so it must stay in Till's namespace.
// Missing keys give "" and 0, but value() throws on a JSON null, so a null argument has to become
// a zero Till without coming through here.
void from_json(const Json& j, Till& t) {
  t.BranchNo = j.value("BranchNo", "");
  t.Count = j.value("Count", 0);
}

struct Answer {
  int Code = 200;
  Json ToJson() const { return Json{{"code", Code}}; }
};

TEST(MakeMethod, TypesFollowTheParametersAndResultsBecomeJson) {
  Method m =
      MakeMethod([](std::string a, int b, bool c, double d, Till t, std::vector<int> v, Json any) {
        // Tenths as an int avoid the six decimals of to_string: 1.5 gives 15. BranchNo and Count
        // have no separator, so "01" and 2 read 012.
        return a + "|" + std::to_string(b) + "|" + (c ? "t" : "f") + "|" +
               std::to_string(int(d * 10)) + "|" + t.BranchNo + std::to_string(t.Count) + "|" +
               std::to_string(v.size()) + "|" + any.dump();
      });
  // The vector's element type does not show in params: ArgType has only Array.
  EXPECT_THAT(m.params, ElementsAre(ArgType::String, ArgType::Int32, ArgType::Bool, ArgType::Number,
                                    ArgType::Object, ArgType::Array, ArgType::Any));
  Json args =
      Json::array({"x", 7, true, 1.5, {{"BranchNo", "01"}, {"Count", 2}}, {1, 2, 3}, {{"k", 1}}});
  EXPECT_EQ(m.run(args), "x|7|t|15|012|3|{\"k\":1}");
  // null gives the zero value of every type.
  Json nulls = Json::array({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
  // The lone 0 in fifth place is an empty BranchNo followed by Count 0; the Json parameter stays
  // null.
  EXPECT_EQ(m.run(nulls), "|0|f|0|0|0|null");

  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(MakeMethod([] { return Answer{300}; }).run(Json::array()), (Json{{"code", 300}}));
  int calls = 0;
  // A void method answers null, so the captured counter is what proves that it ran.
  Method v = MakeMethod([&calls](int n) { calls += n; });
  EXPECT_TRUE(v.run(Json::array({4})).is_null());
  EXPECT_EQ(calls, 4);
}

}  // namespace
}  // namespace zavropos::webshell
