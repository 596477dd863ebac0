// FakeBackofficeExchange: the data-exchange endpoints of the merchant's back office, as the till
// talks to them: the zip-name requests of every table, the zip files themselves (real archives
// of SQLite files, made by the tests, encrypted with the archive password), the newest
// timestamps, the default till parameters, item pictures, and the three uploads, which it
// decodes and counts per bill ("GET /fake/posaccounts" lists the settlement rows received). Its data is in memory; a test tells it what to offer and how to
// misbehave, and reads back what it received.
//
// Debian's cpp-httplib carries no ThreadSanitizer instrumentation: a test program linking this
// fake defines __tsan_default_suppressions with "race:libcpp-httplib.so".
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "tests/fakes/fake_server.h"
#include "tests/fakes/request_journal.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace zavropos::fakes {

// One cell of a table written by WriteSqliteFile: NULL, an integer, a real or a text.
using Cell = std::variant<std::monostate, int64_t, double, std::string>;

// A table of a database file made by a test: its name, its columns (typeless), its rows.
struct SqlTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
};

// Writes a new SQLite file at `path` (an old one is replaced) with the tables, then runs
// `extraSql` on it (a trigger, a view, a schema of its own). "" on success, else the error.
std::string WriteSqliteFile(const std::string& path, const std::vector<SqlTable>& tables,
                            const std::string& extraSql = "");

// One entry of an archive made by MakeZip.
struct ZipEntry {
  std::string name;
  std::string data;
};

// The bytes of a zip archive holding the entries in order, Deflate-compressed at the fastest
// level (a large store's files are made while the till downloads them, and the till's download
// is what its benchmark times), each encrypted with the legacy zip password when `password` is
// not empty. Empty on failure.
std::string MakeZip(const std::vector<ZipEntry>& entries, const std::string& password);

// The file's bytes, "" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// What a zip-name request is answered with: the archive and the name it is served under.
struct Offer {
  std::string fileName;  // fetched as /webservice/zip/<fileName>
  std::string zipBytes;
  bool prefixed = true;  // the reply puts 32 characters before the name
};

class FakeBackofficeExchange {
 public:
  // Query parameters of a request, decoded.
  using Params = std::map<std::string, std::string>;
  // Answers a zip-name request from its parameters; nullopt: nothing new (an empty name).
  using Source = std::function<std::optional<Offer>(const Params&)>;

  struct Request {
    std::string method;  // "GET", "POST"
    std::string path;    // as received, leading "/" kept ("//api/..." for the uploads)
    Params params;
    std::string body;
  };

  FakeBackofficeExchange();
  ~FakeBackofficeExchange();
  FakeBackofficeExchange(const FakeBackofficeExchange&) = delete;
  FakeBackofficeExchange& operator=(const FakeBackofficeExchange&) = delete;

  // Binds 127.0.0.1 on a free port and serves. Stop releases held requests first; idempotent.
  void Start();
  void Stop();
  int Port() const { return server_.Port(); }
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>/"

  // --- downloads
  // The source of a name request, by its path without the leading "/"
  // ("api/DownLoad/GetZipItemCls", "api/ZavroPos/GetZipPubPlan", "api/DownLoad/GetDataPic").
  // Unknown paths answer "".
  void SetSource(const std::string& path, Source source);
  // Answers every later request to the name path with this status and body instead.
  void SetNameReply(const std::string& path, int status, std::string body);
  // Answers every later request to the name path by the handler's status and body, from the
  // request's parameters (called outside the fake's lock); a reply set for the path comes first.
  using NameHandler = std::function<std::pair<int, std::string>(const Params&)>;
  void SetNameHandler(const std::string& path, NameHandler handler);
  // The newest timestamp of a table ("api/DownLoad/GetMaxTS?tableName=..."), sent as a JSON
  // string; an unknown table gets "".
  void SetMaxTs(const std::string& table, const std::string& ts);
  // The body of "api/ZavroPos/GetDefaultPosParam" ("" until set).
  void SetDefaultPosParamReply(std::string body);
  // Any other GET path ("/upload/x.png") answered with these bytes; unknown paths get 404.
  void SetFile(const std::string& path, std::string bytes);
  // Serves an archive under /webservice/zip/<fileName> without any name request.
  void PutZip(const std::string& fileName, std::string bytes);
  // Zip downloads answered with this status from now on (0 restores normal answers).
  void SetZipStatus(int status);
  // How zip downloads misbehave from now on: a body that never ends, or a redirect to the same
  // archive under another host name ("localhost"); Normal restores normal answers.
  enum class ZipMisbehaviour { Normal, EndlessBody, RedirectElsewhere };
  void SetZipMisbehaviour(ZipMisbehaviour how);

  // --- uploads ("//api/ZavroPos/UploadSaleData", "UploadPosAccount", "UploadOperatorLog")
  // The bill is answered with code 0 and `msg` until RefuseBill(flowNo, "") clears it.
  void RefuseBill(const std::string& flowNo, const std::string& msg);
  // How the next upload of a bill is interrupted, once: an error status, or no answer at all
  // (held until Release or Stop, long after the till has given up). Not accepted either way.
  enum class Interrupt { Status500, NoAnswer };
  void InterruptBill(const std::string& flowNo, Interrupt how);
  void Release();
  // Sale uploads held right now.
  int Held() const;
  // The bodies answered to the cash-account and operator-log uploads ("success" until set).
  void SetPosAccountReply(std::string body);
  void SetOperatorLogReply(std::string body);

  // Bills accepted (answered with code 1), by flow number, with how many times each.
  std::map<std::string, int> AcceptedBills() const;
  // Every decoded sale upload, accepted or not, in order of arrival: the object of the four parts,
  // each part decoded to its array.
  std::vector<nlohmann::json> SaleUploads() const;
  // The decoded arrays of the accepted cash-account and operator-log uploads.
  std::vector<nlohmann::json> PosAccountUploads() const;
  std::vector<nlohmann::json> OperatorLogUploads() const;

  // Every request received, in order; and those whose path is `path` ("/api/DownLoad/...").
  std::vector<Request> Requests() const;
  std::vector<Request> RequestsTo(const std::string& path) const;
  void ClearRequests();

 private:
  struct Answer {
    int status = 200;
    std::string body;
  };
  Answer nameRequest(const std::string& path, const Params& params);
  Answer saleUpload(const std::string& body);
  void record(Request r);

  FakeServer server_;

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  int releaseGeneration_ = 0;
  RequestJournal<Request> requests_;
  std::map<std::string, Source> sources_;
  std::map<std::string, Answer> nameReplies_;
  std::map<std::string, NameHandler> nameHandlers_;
  std::map<std::string, std::string> zips_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> maxTs_;
  std::string defaultPosParams_;
  int zipStatus_ = 0;
  ZipMisbehaviour zipMisbehaviour_ = ZipMisbehaviour::Normal;
  int prefixCounter_ = 0;

  std::map<std::string, std::string> refused_;
  std::map<std::string, Interrupt> interrupts_;
  int held_ = 0;
  std::string posAccountReply_ = "success";
  std::string operatorLogReply_ = "success";
  std::map<std::string, int> accepted_;
  std::vector<nlohmann::json> saleUploads_;
  std::vector<nlohmann::json> posAccounts_;
  std::vector<nlohmann::json> operatorLogs_;
};

}  // namespace zavropos::fakes
