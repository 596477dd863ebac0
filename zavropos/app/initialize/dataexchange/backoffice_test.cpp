// The back-office request conventions and the table download against the fake back office:
// query texts, reply decoding, zip names, and every way an archive can be refused.
#include "zavropos/app/initialize/dataexchange/backoffice.h"

#include <gtest/gtest.h>

#include <fstream>

#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/download.h"
#include "zavropos/app/initialize/dataexchange/exchange_test_util.h"

// Drives the back-office client and the table download against a scripted fake server. A test puts
// a reply or a zip into fake_, calls the function, then checks the result, the requests the server
// saw and the text in Errors(). Requests covers the name, timestamp and parameter calls; Downloads
// also checks what is left on disk under work_/zip. ThreadSanitizer calls the function below at
// start-up for its suppressions, so race reports that involve the httplib library are dropped.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace zavropos::dataexchange {
namespace {

using xtest::ExchangeTest;
namespace fs = std::filesystem;

// Stands for the 32 characters in front of a zip name, which DownloadFileProcess cuts off when its
// second argument is true.
const std::string kPrefix(32, 'f');

// The parameters sit in a std::map, so the pairs come out sorted by name: isGetAll, given last,
// lands before posId.
TEST(BuildQuery, PairsJoinedAndEveryValueEncoded) {
  EXPECT_EQ(BuildQuery({{"branchNo", "0001"}, {"posId", "1001"}, {"isGetAll", "false"}}),
            "branchNo=0001&isGetAll=false&posId=1001");
  EXPECT_EQ(BuildQuery({{"minBkDateTime", "a b&c=d/e#%"}}), "minBkDateTime=a+b%26c%3Dd%2Fe%23%25");
  // An empty value keeps its name and "=", so the parameter still reaches the server.
  EXPECT_EQ(BuildQuery({{"deleteZipFileName", ""}}), "deleteZipFileName=");
}

// Covers both routes: a body that parses as a JSON string is decoded, escapes included, and other
// text only loses its quotes. The body "abc with no closing quote takes the second route and still
// gives abc.
TEST(UnquoteReply, JsonStringsDecodedOtherTextLosesItsQuotes) {
  struct Case {
    std::string body, want;
  } cases[] = {
      {R"("abc.zip")", "abc.zip"},
      {"abc.zip", "abc.zip"},
      {R"("")", ""},
      {"", ""},
      {R"("a\"b\\c")", "a\"b\\c"},  // escapes decoded, not merely stripped
      {R"("0x00000000000007D1")", "0x00000000000007D1"},
      {R"("abc)", "abc"},  // not JSON: quotes removed
  };
  for (const auto& c : cases) EXPECT_EQ(UnquoteReply(c.body), c.want) << c.body;
}

class Requests : public ExchangeTest {};

// A decoder that recursed once per bracket could exhaust the stack on a million levels, so such a
// reply has to end as an ordinary error.
TEST_F(Requests, RepliesNestedAMillionDeepGetAClearErrorAndNoName) {
  const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
  fake_.SetDefaultPosParamReply(deep);
  auto [rows, err] = GetDefaultPosParam();
  EXPECT_TRUE(rows.empty());
  // rfind with position 0 matches only at the start, so this is a "starts with" check.
  EXPECT_EQ(err.message().rfind("默认POS设置不是有效的JSON: [[[", 0), 0u) << err.message().size();
  // The body is 2,000,000 bytes long; the message may quote only its beginning.
  EXPECT_LT(err.message().size(), 400u);
  // Here the nesting sits inside a JSON string, so it is met only when the unwrapped text is
  // decoded as a list.
  fake_.SetDefaultPosParamReply("\"" + std::string(1000000, '[') + "\"");
  EXPECT_FALSE(GetDefaultPosParam().second.ok());

  fake_.SetNameReply("api/DownLoad/GetZipItemInfo", 200, deep);
  EXPECT_EQ(GetZipFileName("GetZipItemInfo", {{"branchNo", "0001"}}), "");
  EXPECT_NE(Errors().find("GetZipFileName err 回复不是文件名: [[["), std::string::npos);
  EXPECT_LT(Errors().size(), 2000u);
}

TEST_F(Requests, NameRequestsPostToTheirPathWithTheQuery) {
  fake_.SetSource("api/DownLoad/GetZipItemCls", [](const auto& params) {
    EXPECT_EQ(params.at("minFlowId"), "12");
    return std::optional<fakes::Offer>(fakes::Offer{"cls.zip", "x", true});
  });
  std::string name = GetZipFileName("GetZipItemCls", {{"branchNo", "0001"}, {"minFlowId", "12"}});
  // The source offers "cls.zip", 7 characters, and the fake puts 32 in front, so the name has 39.
  EXPECT_EQ(name.size(), 32u + 7u);
  EXPECT_EQ(name.substr(32), "cls.zip");
  auto seen = fake_.RequestsTo("/api/DownLoad/GetZipItemCls");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  // The parameters travel in the query text alone, even though the request is a POST.
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[0].params.at("branchNo"), "0001");

  // A source that returns an empty optional has no zip waiting, which the caller sees as an empty
  // name after exactly one request.
  fake_.SetSource("api/ZavroPos/GetZipPubPlan",
                  [](const auto&) { return std::optional<fakes::Offer>(); });
  EXPECT_EQ(GetZipFileNameZavroPos("GetZipPubPlan", {{"posId", "1001"}}), "");
  EXPECT_EQ(fake_.RequestsTo("/api/ZavroPos/GetZipPubPlan").size(), 1u);
  EXPECT_EQ(GetDataPic({{"minFlowId", "0"}}), "");
  EXPECT_EQ(fake_.RequestsTo("/api/DownLoad/GetDataPic").size(), 1u);
}

TEST_F(Requests, NameRequestsAcceptOnlyStatus200) {
  // The body holds a well-formed file name, so only the status can make this call return nothing.
  fake_.SetNameReply("api/DownLoad/GetZipItemCls", 500, R"("error.zip")");
  EXPECT_EQ(GetZipFileName("GetZipItemCls", {{"branchNo", "0001"}}), "");
  EXPECT_NE(Errors().find("GetZipFileName err 500"), std::string::npos) << Errors();

  // With the server stopped no reply arrives at all; both calls turn that into an empty string
  // too.
  fake_.Stop();
  EXPECT_EQ(GetZipFileName("GetZipItemCls", {{"branchNo", "0001"}}), "");
  EXPECT_EQ(GetMaxTS("t_bd_item_info"), "");
}

TEST_F(Requests, MaxTimestampOfATable) {
  fake_.SetMaxTs("t_bd_item_info", "0x00000000000007D1");
  EXPECT_EQ(GetMaxTS("t_bd_item_info"), "0x00000000000007D1");
  auto seen = fake_.RequestsTo("/api/DownLoad/GetMaxTS");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].params.at("tableName"), "t_bd_item_info");
  EXPECT_EQ(GetMaxTS("unknown"), "");
}

// The list may come bare or wrapped in a JSON string, and its keys match in either letter case. In
// the misfit case SysVarId is the number 5 in the second row, so one row and an error come back
// together.
TEST_F(Requests, DefaultPosParamsDecodeFromEveryForm) {
  struct Case {
    std::string body;
    size_t rows;
    bool error;
  } cases[] = {
      {R"("[{\"SysVarId\":\"a\",\"SysVarValue\":\"1\"}]")", 1, false},  // JSON string of a list
      {R"([{"SysVarId":"a","SysVarValue":"1"},{"sysvarid":"B","sysvarvalue":"x\"y"}])", 2, false},
      {"", 0, false},
      {R"("")", 0, false},
      {R"("[{\"SysVarId\":\"a\"},{\"SysVarId\":5}]")", 1, true},  // second row misfits
      {"<html>oops</html>", 0, true},
  };
  for (const auto& c : cases) {
    fake_.SetDefaultPosParamReply(c.body);
    auto [rows, err] = GetDefaultPosParam();
    EXPECT_EQ(rows.size(), c.rows) << c.body;
    EXPECT_EQ(!err.ok(), c.error) << c.body;
  }
  fake_.SetDefaultPosParamReply(R"("[{\"SysVarId\":\"a\",\"SysVarValue\":\"1\"}]")");
  auto [rows, err] = GetDefaultPosParam();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].SysVarId, "a");
  EXPECT_EQ(rows[0].SysVarValue, "1");
  // The last reply was valid, so this text comes from the faulty bodies in the loop above.
  EXPECT_NE(Errors().find("查询默认POS设置反序列化错误"), std::string::npos);

  fake_.Stop();
  auto [none, failed] = GetDefaultPosParam();
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(failed.ok());
  EXPECT_NE(Errors().find("GetDefaultPosParam err"), std::string::npos);
}

// ---- the table download

class Downloads : public ExchangeTest {
 protected:
  // An archive holding `db.name` with the bytes of a small SQLite file.
  std::string archiveOf(const std::string& dbName, const std::string& password = "kwob") {
    // The source database lies beside the zip folder, not in it, so it does not disturb
    // zipFolderEmpty.
    const std::string file = (work_ / "src.db").string();
    EXPECT_EQ(
        fakes::WriteSqliteFile(file, {{"t_bd_item_cls", {"item_clsno"}, {{std::string("01")}}}}),
        "");
    return fakes::MakeZip({{dbName, fakes::ReadFileBytes(file)}}, password);
  }
  // Nothing is left under the zip folder.
  bool zipFolderEmpty() const {
    // A folder that was never created counts as empty. If is_empty itself fails it returns false,
    // so an unreadable folder fails the test instead of passing it.
    std::error_code ec;
    if (!fs::exists(work_ / "zip", ec)) return true;
    return fs::is_empty(work_ / "zip", ec);
  }
};

TEST_F(Downloads, PrefixDroppedNameFetchedAndUnpacked) {
  fake_.PutZip("abc.zip", archiveOf("abc.db"));
  DownloadedFile got = DownloadFileProcess(kPrefix + "abc.zip", true);
  ASSERT_EQ(got.dbFile, "abc.db") << Errors();
  EXPECT_TRUE(fs::is_regular_file(got.Path()));
  EXPECT_EQ(fs::path(got.folder).parent_path().parent_path(), work_ / "zip");
  EXPECT_EQ(fake_.RequestsTo("/webservice/zip/abc.zip").size(), 1u);
  RemoveDownload(got);
  EXPECT_TRUE(zipFolderEmpty());

  // With false the name is used whole: the request and the database name both keep the 32
  // characters.
  fake_.PutZip(kPrefix + "abc.zip", archiveOf(kPrefix + "abc.db"));
  got = DownloadFileProcess(kPrefix + "abc.zip", false);
  EXPECT_EQ(got.dbFile, kPrefix + "abc.db");
  EXPECT_EQ(fake_.RequestsTo("/webservice/zip/" + kPrefix + "abc.zip").size(), 1u);
  RemoveDownload(got);
}

TEST_F(Downloads, NamesThatCouldLeaveTheFolderFetchNothing) {
  const std::string names[] = {
      "abc",            // shorter than the prefix
      kPrefix + "a.z",  // file name under 4 characters
      kPrefix + "../x.zip",
      kPrefix + "..x.zip",
      kPrefix + "a/b.zip",
      kPrefix + "a\\b.zip",
      kPrefix + "c:x.zip",
      kPrefix + std::string("a\0b.zip", 7),
  };
  for (const auto& n : names) {
    EXPECT_EQ(DownloadFileProcess(n, true).dbFile, "") << n;
  }
  EXPECT_EQ(DownloadFileProcess("../../x.zip", false).dbFile, "");
  // The names are refused before any request goes out, not after the download.
  EXPECT_TRUE(fake_.Requests().empty());
  EXPECT_TRUE(zipFolderEmpty());
}

TEST_F(Downloads, RefusedArchivesLeaveNothingBehind) {
  const std::string good = archiveOf("t.db");
  // 4 << 20 is 4,194,304 zero bytes, four times the 1,048,576-byte cap set below, yet they
  // compress to very little.
  std::string bomb;
  {
    // Far more than the cap once unpacked, little to send.
    bomb = fakes::MakeZip({{"t.db", std::string(4 << 20, '\0')}}, "kwob");
  }
  struct Case {
    std::string what, bytes;
  } cases[] = {
      {"corrupt", std::string(2000, 'x')},
      {"truncated", good.substr(0, good.size() / 2)},
      {"traversal after the data", fakes::MakeZip({{"t.db", "data"}, {"../evil.db", "x"}}, "kwob")},
      {"absolute entry", fakes::MakeZip({{"t.db", "data"}, {"/tmp/evil.db", "x"}}, "kwob")},
      {"zip bomb", bomb},
      {"too many entries",
       fakes::MakeZip({{"t.db", "1"}, {"a", "2"}, {"b", "3"}, {"c", "4"}}, "kwob")},
      {"wrong password", archiveOf("t.db", "guess")},
  };
  // At most 3 entries and 1 MiB unpacked, so the archive with four tiny entries fails on its count
  // alone.
  SetArchiveLimitsForTest({3, 1 << 20});
  for (const auto& c : cases) {
    // Each case reuses the name t.zip, so the folder check after every round shows which case left
    // something behind.
    fake_.PutZip("t.zip", c.bytes);
    DownloadedFile got = DownloadFileProcess(kPrefix + "t.zip", true);
    EXPECT_EQ(got.dbFile, "") << c.what;
    EXPECT_TRUE(zipFolderEmpty()) << c.what;
  }
  SetArchiveLimitsForTest({});
  EXPECT_FALSE(fs::exists(work_.parent_path() / "evil.db"));
  EXPECT_FALSE(fs::exists("/tmp/evil.db"));
  EXPECT_NE(Errors().find("UnZipPw err"), std::string::npos);
}

TEST_F(Downloads, AFailedDownloadIsLoggedAndFetchesNothing) {
  DownloadedFile got = DownloadFileProcess(kPrefix + "missing.zip", true);
  EXPECT_EQ(got.dbFile, "");
  EXPECT_NE(Errors().find("DownloadFile err 404"), std::string::npos) << Errors();
  EXPECT_TRUE(zipFolderEmpty());
}

TEST_F(Downloads, ArchivePasswordIsASettingWithTheBackOfficeDefault) {
  EXPECT_EQ(ArchivePassword(), "kwob");
}

TEST_F(Downloads, TheArchiveCapIsASettingWithAGenerousDefault) {
  // Limits set by a test would hide the configured value, so they are cleared first.
  ClearArchiveLimitsForTest();
  struct Row {
    const char* config;
    uint64_t maxTotalBytes;
  };
  const Row rows[] = {
      {R"({"ArchiveMaxMB":"2048"})", uint64_t{2048} << 20},
      {R"({"ArchiveMaxMB":"0"})", uint64_t{512} << 20},
      {R"({"ArchiveMaxMB":"lots"})", uint64_t{512} << 20},
      {"{}", uint64_t{512} << 20},
  };
  for (const auto& row : rows) {
    // The temporary stream closes at the end of this statement, so the file is complete before
    // InitLocalConfig reads it. "2048" gives 2048 << 20 = 2,147,483,648 bytes; zero, text that is
    // no number and a missing key all give 512 MiB.
    std::ofstream(work_ / "config.json") << row.config;
    ASSERT_EQ(config::InitLocalConfig().Code, 200) << row.config;
    EXPECT_EQ(CurrentArchiveLimits().maxTotalBytes, row.maxTotalBytes) << row.config;
  }
}

}  // namespace
}  // namespace zavropos::dataexchange
