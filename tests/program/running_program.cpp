// The till's executable as a child process for the program-level tests.
#include "tests/program/running_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

// Starts a till as a child process in a working folder, finds the page address in its standard
// output and drives it over HTTP until it ends. The constructor spawns the child, and OpenPage has
// to succeed before Call can reach it. Whichever method reaps the child first records the result
// in ended_ and status_, and the others then read it from there, since a process can be reaped
// only once.
extern char** environ;

namespace zavropos::testing {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// mkdtemp overwrites the X's in place, so the template is a writable array. An empty string means
// the folder could not be made.
std::string ShortTempFolder() {
  char templ[] = "/tmp/zavro-XXXXXX";
  return ::mkdtemp(templ) ? std::string(templ) : std::string();
}

void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string TestBuildExe() { return ZAVRO_TEST_EXE; }

RunningProgram::RunningProgram(std::string workdir, std::vector<std::string> args,
                               std::map<std::string, std::string> env, std::string exe)
    : workdir_(std::move(workdir)), runtime_(ShortTempFolder()) {
  fs::create_directories(workdir_);
  // Headless, on a free port, with a lock of its own; no display, so the native box writes to
  // standard error.
  std::map<std::string, std::string> all{{"XDG_RUNTIME_DIR", runtime_},
                                         {"ZAVRO_WINDOW", "headless"},
                                         {"ZAVRO_PORT", "0"},
                                         {"DISPLAY", ""},
                                         {"WAYLAND_DISPLAY", ""}};
  // The caller's values win over the defaults above.
  for (auto& [k, v] : env) all[k] = v;
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // An inherited variable that `all` also names is left out, so the child sees one value for it:
    // "DISPLAY=:0" has the key "DISPLAY" and gives way to "DISPLAY=".
    if (!all.count(kv.substr(0, kv.find('=')))) envText.push_back(kv);
  }
  for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  // These pointers lead into the strings of envText, so it must not grow or change from here until
  // the spawn.
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);
  if (exe.empty()) exe = ZAVRO_EXE;
  argv.push_back(exe.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy that dup2 puts on descriptor 1
  // does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::string errPath = (fs::path(workdir_) / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  // File actions run in the order added: opening this before the change of folder lets a relative
  // workdir_ resolve from the parent's folder.
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addchdir_np(&actions, workdir_.c_str());
  if (::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // With the parent's write end closed, reading meets end of file once the child's side is closed
  // too.
  out_ = fds[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0 && !ended_) {
    if (page_) {
      (void)page_->Window("quit", Json::array());
    } else {
      ::kill(pid_, SIGTERM);
    }
    Wait();
  }
  page_.reset();
  if (out_ >= 0) ::close(out_);
  // The child's runtime folder goes last, after the child has been waited for.
  if (!runtime_.empty()) fs::remove_all(runtime_);
}

// Blocks until a whole line contains `what`, discarding the lines before it; bytes after the match
// stay in buffered_ for the next call. End of file or a read error gives "", even if an unfinished
// line is left.
std::string RunningProgram::ReadLine(const std::string& what) {
  char buf[4096];
  for (;;) {
    size_t eol;
    while ((eol = buffered_.find('\n')) != std::string::npos) {
      std::string line = buffered_.substr(0, eol);
      buffered_.erase(0, eol + 1);
      if (line.find(what) != std::string::npos) return line;
    }
    if (out_ < 0) return "";
    ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return "";
    buffered_.append(buf, size_t(n));
  }
}

webshell::testing::HttpPage* RunningProgram::OpenPage() {
  std::string line = ReadLine("Open http://127.0.0.1:");
  if (line.empty()) {
    // The program ended without its address: what it said is the test's evidence.
    std::fprintf(stderr, "the program ended before printing its address; its standard error:\n%s\n",
                 ReadFile(fs::path(workdir_) / "stderr.txt").c_str());
    return nullptr;
  }
  int port = std::stoi(line.substr(line.find("127.0.0.1:") + 10));
  std::string token = line.substr(line.find("token=") + 6);
  token = token.substr(0, token.find(' '));
  page_ = std::make_unique<webshell::testing::HttpPage>(port, token);
  // A page that fails to open is dropped, so Call answers null and the destructor ends the child
  // by signal.
  if (!page_->Open().ok()) page_.reset();
  return page_.get();
}

// Null stands for no page, a timeout, an ended program or a refused call, and also for a success
// without a "value".
Json RunningProgram::Call(const std::string& method, const Json& args) {
  if (!page_) return nullptr;
  auto answer = page_->Call(method, args);
  // A program that ends (or hangs) while the call is open never answers it: the call fails
  // instead of holding the test forever.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > limit) return nullptr;
    if (!ended_ && pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    // An answer sent just before the exit may still be on its way, so it gets one more second.
    if (ended_ && answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready)
      return nullptr;
  }
  Json r = answer.get();
  if (!r.value("ok", false)) return nullptr;
  return r.contains("value") ? r["value"] : Json();
}

int RunningProgram::Quit() {
  if (ended_) return status_;
  if (page_) (void)page_->Window("quit", Json::array());
  return Wait();
}

// Gives the exit code, or -1 when a signal ended the child; repeated calls return the recorded
// status.
int RunningProgram::Wait() {
  if (ended_ || pid_ <= 0) return status_;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended_ = true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

void RunningProgram::Kill() {
  if (ended_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

// Joins the files whose names start with `kind`, in whatever order the folder lists them.
std::string RunningProgram::Log(const std::string& kind) const {
  std::string all;
  fs::path dir = fs::path(workdir_) / "Log";
  if (!fs::exists(dir)) return all;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(kind, 0) == 0) all += ReadFile(e.path());
  }
  return all;
}

// Looks before checking the deadline, so even a limit of zero reads the logs once.
bool RunningProgram::WaitForLog(const std::string& kind, const std::string& text,
                                std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (Log(kind).find(text) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string RunningProgram::Stderr() const { return ReadFile(fs::path(workdir_) / "stderr.txt"); }

}  // namespace zavropos::testing
