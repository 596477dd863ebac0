// The data-exchange endpoints of the fake back office, and the tests' database and zip makers.
#include "tests/fakes/backoffice_exchange.h"

#include <httplib.h>
#include <sqlite3.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zavropos::fakes {
namespace {

using Json = nlohmann::json;

// Builds SQLite files and zips for tests, and serves the exchange requests over HTTP. A name
// request runs a source that builds a zip, stores it in zips_ and answers with its name; a later
// GET under the zip path fetches the bytes. Uploads are decoded and kept for the tests to read,
// and a sale upload can be refused, failed or held until Release. Setters, handlers and getters
// share this state under mutex_, and a held upload waits on released_, which Release and Stop
// signal.
std::string jsonText(const std::string& text) { return Json(text).dump(); }

// A JSON text sent as a JSON string: the string's content parsed; null when it is neither.
Json decodeWrapped(const std::string& body) {
  // With exceptions off, bad JSON gives a discarded value, which is turned into null here.
  Json outer = Json::parse(body, nullptr, false);
  if (outer.is_discarded()) return nullptr;
  if (outer.is_string()) {
    Json inner = Json::parse(outer.get<std::string>(), nullptr, false);
    return inner.is_discarded() ? Json(nullptr) : inner;
  }
  // A body sent without the outer string is taken as it is: both "[1]" in quotes and a bare [1]
  // give the list [1].
  return outer;
}

// Returns an empty string on success, so callers can chain steps on err.empty(). The message
// belongs to SQLite and is copied before it is freed.
std::string exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return "";
  std::string text = err ? err : "sqlite error";
  sqlite3_free(err);
  return text;
}

// Doubles inner quotes, so a"b becomes "a""b", and lets a keyword serve as a table or column name.
std::string quoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Replaces the file at path and returns an empty string, or the first error. All tables are
// written in one transaction; after an error COMMIT is skipped and closing the database rolls the
// work back.
std::string WriteSqliteFile(const std::string& path, const std::vector<SqlTable>& tables,
                            const std::string& extraSql) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    std::string err = db ? sqlite3_errmsg(db) : "open failed";
    // SQLite usually hands out a handle even when opening fails, so it must be closed; closing
    // null does nothing.
    sqlite3_close(db);
    return err;
  }
  std::string err = exec(db, "BEGIN");
  for (const auto& t : tables) {
    if (!err.empty()) break;
    std::string create = "CREATE TABLE " + quoteName(t.name) + " (";
    std::string insert = "INSERT INTO " + quoteName(t.name) + " VALUES (";
    // Columns get no type, so values keep the type they are bound with. Columns a and b give ("a",
    // "b") and VALUES (?, ?). A table without columns ends in a syntax error from SQLite.
    for (size_t i = 0; i < t.columns.size(); ++i) {
      create += (i ? ", " : "") + quoteName(t.columns[i]);
      insert += i ? ", ?" : "?";
    }
    err = exec(db, create + ")");
    if (!err.empty()) break;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr) != SQLITE_OK) {
      err = sqlite3_errmsg(db);
      break;
    }
    for (const auto& row : t.rows) {
      // A row shorter than the columns leaves the rest NULL, and surplus cells are dropped.
      for (size_t i = 0; i < row.size() && i < t.columns.size(); ++i) {
        // SQLite numbers its parameters from 1.
        int at = static_cast<int>(i) + 1;
        const Cell& c = row[i];
        if (std::holds_alternative<int64_t>(c)) {
          sqlite3_bind_int64(st, at, std::get<int64_t>(c));
        } else if (std::holds_alternative<double>(c)) {
          sqlite3_bind_double(st, at, std::get<double>(c));
        } else if (std::holds_alternative<std::string>(c)) {
          const auto& s = std::get<std::string>(c);
          // SQLITE_TRANSIENT makes SQLite take its own copy. The explicit size keeps any zero
          // bytes inside the text.
          sqlite3_bind_text(st, at, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        } else {
          sqlite3_bind_null(st, at);
        }
      }
      if (sqlite3_step(st) != SQLITE_DONE) err = sqlite3_errmsg(db);
      sqlite3_reset(st);
      // A reset keeps the bound values, so without this a short row would inherit cells from the
      // row before.
      sqlite3_clear_bindings(st);
      if (!err.empty()) break;
    }
    // Reached after a failed row too: sqlite3_close refuses to close a database that still has an
    // open statement.
    sqlite3_finalize(st);
  }
  // Runs inside the transaction, so an error here also undoes the tables.
  if (err.empty() && !extraSql.empty()) err = exec(db, extraSql);
  if (err.empty()) err = exec(db, "COMMIT");
  sqlite3_close(db);
  return err;
}

// Builds the archive in memory and returns its bytes, or an empty string on failure. An empty
// password leaves the entries unencrypted.
std::string MakeZip(const std::vector<ZipEntry>& entries, const std::string& password) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) return "";
  // The archive takes over one reference and drops it when closed or discarded. This second one
  // keeps the buffer readable afterwards.
  zip_source_keep(buffer);
  zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (za == nullptr) {
    zip_source_free(buffer);
    return "";
  }
  bool ok = true;
  for (const auto& e : entries) {
    // The source points into the entry's data without copying it, and the data is read only in
    // zip_close, so entries must stay unchanged until then.
    zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    zip_int64_t idx = src ? zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (idx < 0) {
      // Once added, the source belongs to the archive; only after a failed add is it still ours to
      // free.
      if (src) zip_source_free(src);
      ok = false;
      break;
    }
    // Level 1 is deflate's fastest setting.
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 1);
    if (!password.empty() && zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx),
                                                     ZIP_EM_TRAD_PKWARE, password.c_str()) != 0) {
      ok = false;
      break;
    }
  }
  if (!ok) {
    // Drops the archive without writing it; the reference kept above is then freed separately.
    zip_discard(za);
    zip_source_free(buffer);
    return "";
  }
  if (zip_close(za) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    zip_discard(za);
    zip_source_free(buffer);
    return "";
  }
  std::string out;
  if (zip_source_open(buffer) == 0) {
    // The size is found by seeking to the end; the read must then start from the beginning again.
    zip_source_seek(buffer, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    if (size > 0) {
      out.resize(static_cast<size_t>(size));
      zip_int64_t got = zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size));
      // A short read yields an empty string rather than a truncated zip.
      if (got != size) out.clear();
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return out;
}

// A file that cannot be opened and an empty file both give an empty string.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Registers the routes. httplib takes the first pattern that matches, so the exact paths must come
// before the general name pattern, and the settlement list before the GET that matches everything.
FakeBackofficeExchange::FakeBackofficeExchange() {
  auto params = [](const httplib::Request& req) {
    Params p;
    // When a field is repeated, the last value wins.
    for (const auto& [k, v] : req.params) p[k] = v;
    return p;
  };
  auto reply = [](httplib::Response& res, const Answer& a) {
    res.status = a.status;
    res.set_content(a.body, "text/plain; charset=utf-8");
  };

  // The pattern accepts several leading slashes, as when a base address ending in a slash is
  // joined to the path. saleUpload locks mutex_ itself, so the lock is not taken here.
  server_.Routes().Post(R"(/+api/ZavroPos/UploadSaleData)",
                        [this, reply](const httplib::Request& req, httplib::Response& res) {
                          record({"POST", req.path, {}, req.body});
                          reply(res, saleUpload(req.body));
                        });
  server_.Routes().Post(R"(/+api/ZavroPos/UploadPosAccount)",
                        [this, reply](const httplib::Request& req, httplib::Response& res) {
                          record({"POST", req.path, {}, req.body});
                          std::lock_guard lock(mutex_);
                          // An upload is kept only when the reply set is exactly "success", so a
                          // refused one never shows up among the accepted rows. A body that cannot
                          // be decoded is kept as null.
                          if (posAccountReply_ == "success")
                            posAccounts_.push_back(decodeWrapped(req.body));
                          reply(res, {200, posAccountReply_});
                        });
  server_.Routes().Post(R"(/+api/ZavroPos/UploadOperatorLog)",
                        [this, reply](const httplib::Request& req, httplib::Response& res) {
                          record({"POST", req.path, {}, req.body});
                          std::lock_guard lock(mutex_);
                          if (operatorLogReply_ == "success") {
                            operatorLogs_.push_back(decodeWrapped(req.body));
                          }
                          reply(res, {200, operatorLogReply_});
                        });
  server_.Routes().Post(R"(/api/DownLoad/GetMaxTS)",
                        [this, params, reply](const httplib::Request& req, httplib::Response& res) {
                          Params p = params(req);
                          record({"POST", req.path, p, req.body});
                          std::lock_guard lock(mutex_);
                          auto it = maxTs_.find(p["tableName"]);
                          // A table without a time stamp gets an empty JSON string.
                          reply(res, {200, jsonText(it == maxTs_.end() ? "" : it->second)});
                        });
  server_.Routes().Post(R"(/api/ZavroPos/GetDefaultPosParam)",
                        [this, reply](const httplib::Request& req, httplib::Response& res) {
                          record({"POST", req.path, {}, req.body});
                          std::lock_guard lock(mutex_);
                          reply(res, {200, defaultPosParams_});
                        });
  server_.Routes().Post(R"(/api/(DownLoad|ZavroPos)/[A-Za-z_]+)",
                        [this, params, reply](const httplib::Request& req, httplib::Response& res) {
                          Params p = params(req);
                          record({"POST", req.path, p, req.body});
                          // The leading slash is cut off, so sources, handlers and replies are set
                          // under "api/DownLoad/..." without one.
                          reply(res, nameRequest(req.path.substr(1), p));
                        });
  // The count of new online orders, and the controls a fake program adds for tests that reach it
  // only over HTTP ("fake/..."): answered like the name paths, by the handler set for them.
  server_.Routes().Post(R"(/(api/POS/CheckNewWOrder|fake/[A-Za-z_]+))",
                        [this, params, reply](const httplib::Request& req, httplib::Response& res) {
                          Params p = params(req);
                          record({"POST", req.path, p, req.body});
                          reply(res, nameRequest(req.path.substr(1), p));
                        });
  // For the browser tests: the settlement rows received so far, as a JSON list.
  server_.Routes().Get(R"(/fake/posaccounts)",
                       [this](const httplib::Request&, httplib::Response& res) {
                         // Unlike the other routes, this one records nothing, so reading the list
                         // does not disturb Requests().
                         std::lock_guard lock(mutex_);
                         res.set_content(nlohmann::json(posAccounts_).dump(), "application/json");
                       });
  server_.Routes().Get(R"(/.*)",
                       [this, params](const httplib::Request& req, httplib::Response& res) {
                         record({"GET", req.path, params(req), ""});
                         std::lock_guard lock(mutex_);
                         const std::string zipPrefix = "/webservice/zip/";
                         if (req.path.rfind(zipPrefix, 0) == 0) {
                           // A status set by the test comes before any misbehaviour and before the
                           // lookup, so it also answers for zips that do not exist.
                           if (zipStatus_ != 0) {
                             res.status = zipStatus_;
                             res.set_content("error", "text/plain");
                             return;
                           }
                           if (zipMisbehaviour_ == ZipMisbehaviour::EndlessBody) {
                             res.set_chunked_content_provider(
                                 "application/zip", [this](size_t, httplib::DataSink& sink) {
                                   static const std::string piece(65536, 'Z');
                                   // This runs while the response is being sent, after the handler
                                   // has returned and given up its lock, so it locks again.
                                   // Returning false once stopping_ is set ends the otherwise
                                   // endless body.
                                   std::lock_guard lock(mutex_);
                                   return !stopping_ && sink.write(piece.data(), piece.size());
                                 });
                             return;
                           }
                           if (zipMisbehaviour_ == ZipMisbehaviour::RedirectElsewhere) {
                             // The target is the same path and port under the name localhost, so a
                             // client that follows it is redirected again as long as this mode is
                             // set.
                             res.set_redirect("http://localhost:" + std::to_string(server_.Port()) +
                                              req.path);
                             return;
                           }
                           auto it = zips_.find(req.path.substr(zipPrefix.size()));
                           if (it == zips_.end()) {
                             res.status = 404;
                             res.set_content("not found", "text/plain");
                             return;
                           }
                           res.set_content(it->second, "application/zip");
                           return;
                         }
                         // Files are looked up by the full path with its leading slash, unlike the
                         // name paths.
                         auto it = files_.find(req.path);
                         if (it == files_.end()) {
                           res.status = 404;
                           res.set_content("not found", "text/plain");
                           return;
                         }
                         res.set_content(it->second, "application/octet-stream");
                       });
}

FakeBackofficeExchange::~FakeBackofficeExchange() { Stop(); }

// Does nothing when already running. stopping_ is cleared before the server starts, so that after
// an earlier Stop bills can be held again.
void FakeBackofficeExchange::Start() {
  if (server_.Started()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  server_.Start();
}

// Sets the flag and wakes the held uploads before stopping the server, since a waiting handler or
// an endless body would otherwise not finish. The lock is given up first because those handlers
// need it to go on.
void FakeBackofficeExchange::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_.Stop();
}

std::string FakeBackofficeExchange::BaseUrl() const { return server_.BaseUrl(); }

void FakeBackofficeExchange::record(Request r) { requests_.Add(std::move(r)); }

// A fixed reply wins over a handler, and a handler over a source; with none of them the answer is
// an empty JSON string. The handler and source are copied under the lock but called without it, so
// they may use this object's setters without deadlock.
FakeBackofficeExchange::Answer FakeBackofficeExchange::nameRequest(const std::string& path,
                                                                   const Params& params) {
  Source source;
  NameHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (auto it = nameReplies_.find(path); it != nameReplies_.end()) return it->second;
    if (auto it = nameHandlers_.find(path); it != nameHandlers_.end()) handler = it->second;
    if (auto it = sources_.find(path); it != sources_.end()) source = it->second;
  }
  if (handler) {
    auto [status, body] = handler(params);
    return {status, std::move(body)};
  }
  if (!source) return {200, jsonText("")};
  std::optional<Offer> offer = source(params);
  // A source with nothing to offer gives the same answer as no source at all.
  if (!offer) return {200, jsonText("")};
  std::lock_guard lock(mutex_);
  // Stored before the name is returned, so the client can fetch it at once. The key is the bare
  // name: a prefixed name must lose its first 32 characters before the GET.
  zips_[offer->fileName] = std::move(offer->zipBytes);
  std::string name = offer->fileName;
  if (offer->prefixed) {
    // Room for 32 hex digits and the terminator. The first prefix is 31 zeros and a 1, and the
    // counter makes each later one differ.
    char prefix[33];
    std::snprintf(prefix, sizeof prefix, "%032x", ++prefixCounter_);
    name = prefix + name;
  }
  return {200, jsonText(name)};
}

// Decodes the upload and finds its bill number, then decides in order: a pending interrupt, a
// format error, a refusal, and otherwise acceptance.
FakeBackofficeExchange::Answer FakeBackofficeExchange::saleUpload(const std::string& body) {
  Json parts = decodeWrapped(body);
  Json decoded = Json::object();
  std::string flowNo;
  if (parts.is_object()) {
    for (auto it = parts.begin(); it != parts.end(); ++it) {
      // A part may be a JSON list or a string that holds one; text that does not parse becomes
      // null.
      Json arr = it.value().is_string() ? Json::parse(it.value().get<std::string>(), nullptr, false)
                                        : it.value();
      decoded[it.key()] = arr.is_discarded() ? Json(nullptr) : arr;
    }
    // The bill number comes from the first row of Payflow, or of SaleFlow when Payflow gives none.
    // It must be a string, as get throws on other types.
    for (const char* part : {"Payflow", "SaleFlow"}) {
      const Json& rows = decoded.contains(part) ? decoded[part] : Json();
      if (flowNo.empty() && rows.is_array() && !rows.empty() && rows[0].contains("flow_no")) {
        flowNo = rows[0]["flow_no"].get<std::string>();
      }
    }
  }
  std::unique_lock lock(mutex_);
  // Kept before the outcome is decided, so SaleUploads also lists refused and interrupted bills. A
  // body that is not an object is kept as an empty one.
  saleUploads_.push_back(decoded);
  if (auto it = interrupts_.find(flowNo); it != interrupts_.end()) {
    Interrupt how = it->second;
    // An interrupt works once: when the same bill is sent again, it is handled normally.
    interrupts_.erase(it);
    if (how == Interrupt::Status500) return {500, "failure"};
    ++held_;
    // Remembering the generation ties this upload to the next Release. One held at generation 0
    // goes on when it becomes 1, while one held after that waits for 2. The wait gives up mutex_,
    // so other requests and Held() keep working.
    int generation = releaseGeneration_;
    released_.wait(lock, [&] { return stopping_ || releaseGeneration_ != generation; });
    --held_;
    return {503, "held"};
  }
  if (!parts.is_object() || flowNo.empty()) {
    return {200, R"({"code":0,"msg":"销售数据格式错误","data":null})"};
  }
  // A refusal stays in force for every resend until RefuseBill lifts it, and travels as code 0
  // under status 200.
  if (auto it = refused_.find(flowNo); it != refused_.end()) {
    return {200, Json{{"code", 0}, {"msg", it->second}, {"data", nullptr}}.dump()};
  }
  // Counts acceptances, so a value of 2 shows that a bill was taken twice.
  ++accepted_[flowNo];
  return {200, R"({"code":1,"msg":"","data":null})"};
}

void FakeBackofficeExchange::SetSource(const std::string& path, Source source) {
  std::lock_guard lock(mutex_);
  sources_[path] = std::move(source);
}

// The body is sent exactly as given, without JSON quoting, and hides any handler or source set for
// the same path.
void FakeBackofficeExchange::SetNameReply(const std::string& path, int status, std::string body) {
  std::lock_guard lock(mutex_);
  nameReplies_[path] = {status, std::move(body)};
}

void FakeBackofficeExchange::SetNameHandler(const std::string& path, NameHandler handler) {
  std::lock_guard lock(mutex_);
  nameHandlers_[path] = std::move(handler);
}

void FakeBackofficeExchange::SetMaxTs(const std::string& table, const std::string& ts) {
  std::lock_guard lock(mutex_);
  maxTs_[table] = ts;
}

void FakeBackofficeExchange::SetDefaultPosParamReply(std::string body) {
  std::lock_guard lock(mutex_);
  defaultPosParams_ = std::move(body);
}

void FakeBackofficeExchange::SetFile(const std::string& path, std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[path] = std::move(bytes);
}

void FakeBackofficeExchange::PutZip(const std::string& fileName, std::string bytes) {
  std::lock_guard lock(mutex_);
  zips_[fileName] = std::move(bytes);
}

// A status of 0 returns to serving zips normally.
void FakeBackofficeExchange::SetZipStatus(int status) {
  std::lock_guard lock(mutex_);
  zipStatus_ = status;
}

void FakeBackofficeExchange::SetZipMisbehaviour(ZipMisbehaviour how) {
  std::lock_guard lock(mutex_);
  zipMisbehaviour_ = how;
}

// An empty msg lifts the refusal; any other text becomes the msg field of the reply.
void FakeBackofficeExchange::RefuseBill(const std::string& flowNo, const std::string& msg) {
  std::lock_guard lock(mutex_);
  if (msg.empty()) {
    refused_.erase(flowNo);
  } else {
    refused_[flowNo] = msg;
  }
}

// Applies to the next upload of this bill and replaces an interrupt still pending for it.
void FakeBackofficeExchange::InterruptBill(const std::string& flowNo, Interrupt how) {
  std::lock_guard lock(mutex_);
  interrupts_[flowNo] = how;
}

// Frees the uploads held at this moment, not later ones. The generation changes under the lock so
// that an upload about to wait cannot miss it.
void FakeBackofficeExchange::Release() {
  {
    std::lock_guard lock(mutex_);
    ++releaseGeneration_;
  }
  released_.notify_all();
}

// Lets a test wait until an upload is really held before it calls Release, as an earlier Release
// would not free it.
int FakeBackofficeExchange::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void FakeBackofficeExchange::SetPosAccountReply(std::string body) {
  std::lock_guard lock(mutex_);
  posAccountReply_ = std::move(body);
}

// Any body other than "success" also stops log uploads from being kept.
void FakeBackofficeExchange::SetOperatorLogReply(std::string body) {
  std::lock_guard lock(mutex_);
  operatorLogReply_ = std::move(body);
}

// The getters return copies made under the lock, so a test can go through them while uploads still
// arrive.
std::map<std::string, int> FakeBackofficeExchange::AcceptedBills() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::vector<nlohmann::json> FakeBackofficeExchange::SaleUploads() const {
  std::lock_guard lock(mutex_);
  return saleUploads_;
}

std::vector<nlohmann::json> FakeBackofficeExchange::PosAccountUploads() const {
  std::lock_guard lock(mutex_);
  return posAccounts_;
}

std::vector<nlohmann::json> FakeBackofficeExchange::OperatorLogUploads() const {
  std::lock_guard lock(mutex_);
  return operatorLogs_;
}

std::vector<FakeBackofficeExchange::Request> FakeBackofficeExchange::Requests() const {
  return requests_.All();
}

std::vector<FakeBackofficeExchange::Request> FakeBackofficeExchange::RequestsTo(
    const std::string& path) const {
  return requests_.To(path);
}

// Clears the request list only; kept uploads and the acceptance counts remain.
void FakeBackofficeExchange::ClearRequests() { requests_.Clear(); }

}  // namespace zavropos::fakes
