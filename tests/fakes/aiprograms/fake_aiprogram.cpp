// The stand-in of both recognition programs. Copied as "yutooaisdk.exe" it serves JSON over HTTP
// on the port of its "-p" argument; copied as "SFScalePlugin.exe" it serves framed JSON
// ("FEEE_" json "_EEEF") on the script's "sfPort" (5566 when absent). It answers from
// "aiscript.json" beside it, read again for every request:
//   {"lateStartMs": 0, "replies": {"/grpc/init": {...}, "200": {...}}, "silent": ["key"],
//    "fail": ["key"], "delayMs": {"key": 100}, "stray": true, "splitBytes": 0}
// keys being YY paths or SF command numbers. "silent" never answers, "fail" answers HTTP 500 with
// an empty body (YY) or closes the connection (SF), "stray" sends a frame of another command
// first, "splitBytes" writes the SF reply in pieces of that size. Every start and request is
// journalled as one JSON line in "aijournal.jsonl" beside it.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

std::string g_dir;
std::mutex g_journalMu;

std::string selfDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

json script() {
  std::ifstream in(g_dir + "/aiscript.json");
  if (!in) return json::object();
  json j = json::parse(in, nullptr, false);
  return j.is_object() ? j : json::object();
}

void journal(const json& line) {
  std::lock_guard lock(g_journalMu);
  std::ofstream out(g_dir + "/aijournal.jsonl", std::ios::app);
  out << line.dump() << "\n";
}

bool listed(const json& s, const char* list, const std::string& key) {
  if (!s.contains(list) || !s[list].is_array()) return false;
  for (const auto& v : s[list])
    if (v.is_string() && v.get<std::string>() == key) return true;
  return false;
}

void delay(const json& s, const std::string& key) {
  if (s.contains("delayMs") && s["delayMs"].contains(key))
    std::this_thread::sleep_for(std::chrono::milliseconds(s["delayMs"][key].get<int>()));
}

bool nestedPath(const std::string& path) {
  return path == "/grpc/version" || path == "/grpc/plu/match" || path == "/grpc/ai/matching" ||
         path == "/grpc/study/mode/matching";
}

int runYy(int port) {
  httplib::Server server;
  auto handle = [](const httplib::Request& req, httplib::Response& res) {
    json s = script();
    std::string key = req.path;
    if (req.method == "GET" && key == "/grpc/study/data") key = "GET /grpc/study/data";
    journal({{"method", req.method}, {"path", req.path}, {"body", req.body}});
    delay(s, key);
    if (listed(s, "silent", key)) {
      std::this_thread::sleep_for(std::chrono::seconds(30));
      return;
    }
    if (listed(s, "fail", key)) {
      res.status = 500;
      return;
    }
    json reply;
    if (s.contains("replies") && s["replies"].contains(key)) {
      reply = s["replies"][key];
    } else if (nestedPath(req.path) || key == "GET /grpc/study/data") {
      reply = {{"status", {{"code", 1}, {"msg", ""}}}};
    } else {
      reply = {{"code", 1}, {"msg", ""}};
    }
    res.set_content(reply.is_string() ? reply.get<std::string>() : reply.dump(),
                    "application/json");
  };
  server.Get(R"(/grpc/.*)", handle);
  server.Post(R"(/grpc/.*)", handle);
  return server.listen("127.0.0.1", port) ? 0 : 1;
}

bool writeAll(int fd, const std::string& data, size_t piece) {
  size_t done = 0;
  while (done < data.size()) {
    size_t n = piece ? std::min(piece, data.size() - done) : data.size() - done;
    ssize_t w = ::send(fd, data.data() + done, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    done += static_cast<size_t>(w);
    if (piece) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void serveSf(int fd) {
  std::string buf;
  char chunk[65536];
  while (true) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
    while (true) {
      size_t start = buf.find("FEEE_");
      if (start == std::string::npos) break;
      size_t end = buf.find("_EEEF", start + 5);
      if (end == std::string::npos) break;
      std::string text = buf.substr(start + 5, end - start - 5);
      buf.erase(0, end + 5);
      json req = json::parse(text, nullptr, false);
      journal({{"frame", text}});
      int cmd = req.is_object() ? req.value("cmd", 0) : 0;
      std::string key = std::to_string(cmd);
      json s = script();
      delay(s, key);
      if (listed(s, "silent", key)) continue;
      if (listed(s, "fail", key)) {
        ::close(fd);
        return;
      }
      json reply = {{"cmd", cmd}, {"status", 0}, {"message", ""}};
      if (s.contains("replies") && s["replies"].contains(key)) {
        reply = s["replies"][key];
        if (reply.is_object() && !reply.contains("cmd")) reply["cmd"] = cmd;
      }
      std::string out;
      if (s.value("stray", false))
        out += "FEEE_" + json{{"cmd", cmd + 1}, {"status", 0}}.dump() + "_EEEF";
      out += "FEEE_" + reply.dump() + "_EEEF";
      if (!writeAll(fd, out, s.value("splitBytes", 0))) break;
      journal({{"replied", cmd}});
    }
  }
  ::close(fd);
}

int runSf(int port) {
  int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(ls, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 4) != 0) return 1;
  while (true) {
    int fd = ::accept(ls, nullptr, nullptr);
    if (fd < 0) continue;
    std::thread(serveSf, fd).detach();
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_dir = selfDir();
  // A stand-in outlives no till: it ends when the program that started it is gone.
  const pid_t parent = getppid();
  std::thread([parent] {
    while (getppid() == parent) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    _exit(0);
  }).detach();
  std::vector<std::string> args(argv + 1, argv + argc);
  char cwd[4096];
  journal({{"start", std::string(argv[0])},
           {"args", args},
           {"cwd", getcwd(cwd, sizeof cwd) ? std::string(cwd) : ""}});
  json s = script();
  if (s.contains("lateStartMs"))
    std::this_thread::sleep_for(std::chrono::milliseconds(s["lateStartMs"].get<int>()));
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string name = len > 0 ? std::string(self, static_cast<size_t>(len)) : std::string(argv[0]);
  name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  if (name == "SFScalePlugin.exe") return runSf(s.value("sfPort", 5566));
  int port = 20756;
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-p") port = std::stoi(args[i + 1]);
  return runYy(port);
}
