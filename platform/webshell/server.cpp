// The HTTP side of the bridge over cpp-httplib.
#include "platform/webshell/server.h"

#include <httplib.h>
#include <sys/random.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>

#include "platform/base/log.h"

namespace zavropos::webshell {
namespace {

bool sameText(std::string_view a, std::string_view b) {
  // Constant time over the length of the expected text, so the token cannot be guessed bytewise.
  unsigned diff = a.size() ^ b.size();
  for (size_t i = 0; i < b.size(); ++i) diff |= unsigned(i < a.size() ? a[i] : 0) ^ unsigned(b[i]);
  return diff == 0;
}

std::string cookieValue(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string_view part(header.data() + pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name &&
        part[name.size()] == '=') {
      return std::string(part.substr(name.size() + 1));
    }
    pos = end + 1;
  }
  return "";
}

void answerJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void refuse(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(why, "text/plain; charset=utf-8");
}

// The parsed JSON body of a bridge request, or nullopt after answering 400.
std::optional<Json> jsonBody(const httplib::Request& req, httplib::Response& res) {
  Json body = Json::parse(req.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    answerJson(res, 400, Json{{"error", "the body is not a JSON object"}});
    return std::nullopt;
  }
  return body;
}

std::string_view lastSegment(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string NewToken() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += size_t(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

struct Server::Impl {
  httplib::Server http;
  std::thread listener;
  bool started = false;
};

Server::Server(ServerOptions options, const Registry& registry, EventHub& hub, Tasks& tasks)
    : options_(std::move(options)),
      registry_(registry),
      hub_(hub),
      tasks_(tasks),
      impl_(std::make_unique<Impl>()) {
  if (options_.token.empty()) options_.token = NewToken();
}

Server::~Server() { Stop(); }

std::string Server::Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
std::string Server::StartUrl() const { return Origin() + "/?token=" + options_.token; }
std::string Server::CookieName() const { return "zavro_token_" + std::to_string(port_); }

Status Server::Start() {
  // A page that closes its connection must not end the program through SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  auto& http = impl_->http;
  const int threads = options_.threads;
  http.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
  http.set_keep_alive_max_count(100);

  // Every request passes the three checks before any route runs.
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    const std::string host = "127.0.0.1:" + std::to_string(port_);
    if (req.get_header_value("Host") != host) {
      refuse(res, 403, "wrong host");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && req.get_header_value("Origin") != Origin()) {
      refuse(res, 403, "cross-origin request");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Sec-Fetch-Site")) {
      auto site = req.get_header_value("Sec-Fetch-Site");
      if (site != "same-origin" && site != "none") {
        refuse(res, 403, "cross-site request");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (req.method == "GET" && req.has_param("token")) {
      if (!sameText(req.get_param_value("token"), options_.token)) {
        refuse(res, 403, "wrong token");
        return httplib::Server::HandlerResponse::Handled;
      }
      // Swap the token of the address for a cookie the page's scripts cannot read, and drop it
      // from the address so it stays out of the history.
      res.set_header("Set-Cookie",
                     CookieName() + "=" + options_.token + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_redirect(req.path, 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!sameText(cookieValue(req.get_header_value("Cookie"), CookieName()), options_.token)) {
      refuse(res, 403, "missing token");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  http.Post("/bridge/call", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonBody(req, res);
    if (!body) return;
    Json id = body->value("id", Json());
    std::string method = body->value("method", "");
    Json args = body->contains("args") ? (*body)["args"] : Json::array();
    std::string page = body->value("page", "");
    if (Status st = registry_.Check(method, args); !st.ok()) {
      answerJson(res, 400, Json{{"error", st.message()}});
      return;
    }
    const Method* m = registry_.Find(method);
    tasks_.Spawn([&hub = hub_, m, id, method, args = std::move(args), page] {
      Json result{{"id", id}};
      try {
        Json value = m->run(args);
        result["ok"] = true;
        result["value"] = std::move(value);
      } catch (const std::exception& e) {
        // The arguments stay out of the log: several methods carry passwords.
        logger::Error("调用%s出错:%s", method, e.what());
        result["ok"] = false;
        result["error"] = std::string("the method failed: ") + e.what();
      }
      hub.SendTo(page, "result", result);
    });
    answerJson(res, 202, Json{{"accepted", true}});
  });

  http.Post("/bridge/emit", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonBody(req, res);
    if (!body) return;
    auto name = body->find("name");
    if (name == body->end() || !name->is_string() || name->get<std::string>().empty()) {
      answerJson(res, 400, Json{{"error", "the event has no name"}});
      return;
    }
    Json data = body->contains("data") ? (*body)["data"] : Json::array();
    if (!data.is_array()) data = Json::array({data});
    hub_.Deliver(name->get<std::string>(), data);
    res.status = 204;
  });

  http.Post("/bridge/window", [this](const httplib::Request& req, httplib::Response& res) {
    auto body = jsonBody(req, res);
    if (!body) return;
    std::string cmd = body->value("cmd", "");
    Json args = body->contains("args") ? (*body)["args"] : Json::array();
    if (!options_.window) {
      answerJson(res, 400, Json{{"error", "no window"}});
      return;
    }
    Result<Json> value = options_.window(cmd, args.is_array() ? args : Json::array());
    if (!value.ok()) {
      answerJson(res, 400, Json{{"error", value.status().message()}});
      return;
    }
    answerJson(res, 200, Json{{"value", *value}});
  });

  http.Get("/bridge/events", [this](const httplib::Request& req, httplib::Response& res) {
    std::string page = req.get_param_value("page");
    if (page.empty()) page = "anonymous-" + NewToken().substr(0, 16);
    std::optional<uint64_t> last;
    if (req.has_header("Last-Event-ID")) {
      try {
        last = std::stoull(req.get_header_value("Last-Event-ID"));
      } catch (const std::exception&) {
        last.reset();
      }
    }
    auto stream = hub_.Open(page, last);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, stream, opened = false](size_t, httplib::DataSink& sink) mutable {
          if (!opened) {
            opened = true;
            static const std::string hello = ": stream open\n\n";
            return sink.write(hello.data(), hello.size());
          }
          auto msg = hub_.Next(*stream, options_.heartbeat);
          if (!msg) {
            if (hub_.Ended(*stream)) {
              sink.done();
              return true;
            }
            static const std::string ping = ": ping\n\n";
            return sink.write(ping.data(), ping.size());
          }
          std::string text = "id: " + std::to_string(msg->id) + "\nevent: " + msg->event +
                             "\ndata: " + msg->data + "\n\n";
          return sink.write(text.data(), text.size());
        },
        [this, stream](bool) { hub_.Close(*stream); });
  });

  http.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    std::string path = req.path;
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";
    const Asset* asset = nullptr;
    for (const auto& table : options_.assets) {
      if ((asset = table.Find(path))) break;
    }
    if (!asset && lastSegment(path).find('.') != std::string_view::npos) {
      if (!options_.fallback) {
        refuse(res, 404, "not found");
        return;
      }
      FallbackRequest freq;
      freq.path = req.target.empty() ? req.path : req.target;
      if (auto q = freq.path.find('?'); q != std::string::npos) {
        freq.query = freq.path.substr(q + 1);
        freq.path.resize(q);
      }
      FallbackResponse fres;
      options_.fallback(freq, fres);
      res.status = fres.status;
      res.set_content(std::move(fres.body), fres.contentType.c_str());
      return;
    }
    if (!asset) {
      // A route of the pages' history mode.
      for (const auto& table : options_.assets) {
        if ((asset = table.Find("index.html"))) break;
      }
      if (!asset) {
        refuse(res, 404, "not found");
        return;
      }
    }
    if (asset->path == "index.html") {
      res.set_header("Content-Security-Policy", "script-src 'self'");
      res.set_header("Cache-Control", "no-cache");
    }
    res.status = 200;
    res.set_content(asset->data.data(), asset->data.size(),
                    std::string(asset->contentType).c_str());
  });

  port_ = options_.port == 0 ? http.bind_to_any_port("127.0.0.1")
                             : (http.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
  if (port_ <= 0) {
    port_ = 0;
    return Status::Error("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
  }
  impl_->started = true;
  impl_->listener = std::thread([this] { impl_->http.listen_after_bind(); });
  return Status();
}

void Server::Stop() {
  if (!impl_ || !impl_->started) return;
  impl_->started = false;
  hub_.EndStreams();
  impl_->http.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

}  // namespace zavropos::webshell
