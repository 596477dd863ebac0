// The gtk window under a virtual X server: the program's window opens the page, a screenshot
// shows it, and a value the page put in local storage is still there after a restart. Each run
// is a child process (this test program again, running GtkChild) so that the restart is real.
// Skipped when Xvfb is missing or cannot start.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gdk/gdk.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/webshell/bind.h"
#include "platform/webshell/shell.h"
#include "platform/webshell/testing/http_page.h"
#include "zavro_embed/gtk_test_page.h"
#include "zavro_embed/webshell_js.h"

extern char** environ;

namespace zavropos::webshell {
namespace {

namespace fs = std::filesystem;

// Run by the parent test only (hence disabled): one run of the shell on the test page in the gtk
// window.
TEST(GtkChild, DISABLED_RunsTheTestPage) {
  const char* dataDir = std::getenv("ZAVRO_GTK_CHILD_DIR");
  if (!dataDir) GTEST_SKIP() << "started by GtkWindow.OpensThePageAndKeepsLocalStorage";
  std::mutex mutex;
  Json seen = nullptr;
  Methods methods;
  methods["Report"] = MakeMethod([&](std::string before, std::string now) {
    std::lock_guard lock(mutex);
    seen = Json{{"before", before}, {"now", now}};
  });
  methods["Seen"] = MakeMethod([&] {
    std::lock_guard lock(mutex);
    return seen;
  });
  AppOptions o;
  o.window = WindowOptions{"ZavroPOS", 800, 600, true, false, {27, 38, 54, 1}, dataDir, ""};
  o.windowKind = "gtk";
  // Local storage belongs to the origin: both runs use the same port.
  o.port = std::atoi(std::getenv("ZAVRO_GTK_CHILD_PORT"));
  o.assets = {zavro_embed::gtk_test_page(), zavro_embed::webshell_js()};
  o.bind = {{"test", "T", methods, {}}};
  o.onListening = [](const std::string& url) {
    std::printf("URL %s\n", url.c_str());
    std::fflush(stdout);
  };
  Status st = webshell::Run(std::move(o));
  std::printf("%s %s\n", st.ok() ? "DONE" : "FAILED", st.message().c_str());
  std::fflush(stdout);
  // GTK and WebKit keep their allocations to the end of the process.
  std::_Exit(st.ok() ? 0 : 3);
}

struct Process {
  pid_t pid = -1;
  int out = -1;
  std::string buffered;

  std::string readLine() {
    char buf[1024];
    for (;;) {
      if (auto eol = buffered.find('\n'); eol != std::string::npos) {
        std::string line = buffered.substr(0, eol);
        buffered.erase(0, eol + 1);
        return line;
      }
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) return "";
      buffered.append(buf, size_t(n));
    }
  }
  int wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

Process spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnv,
              int outFd = -1) {
  std::vector<std::string> env(extraEnv);
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> a, e;
  for (auto& s : argv) a.push_back(s.data());
  a.push_back(nullptr);
  for (auto& s : env) e.push_back(s.data());
  e.push_back(nullptr);
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : fds[1], outFd >= 0 ? 3 : 1);
  Process p;
  if (::posix_spawnp(&p.pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) p.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  p.out = fds[0];
  return p;
}

// The processes this one is the parent of: its own children and the orphans it took on as their
// reaper.
std::vector<pid_t> childProcesses() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t pid = 0; in >> pid;) out.push_back(pid);
  }
  return out;
}

bool onPath(const std::string& name) {
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    if (::access((path.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

class GtkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("ZAVRO_GTK_CHILD_DIR")) GTEST_SKIP() << "child run";
    if (!onPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    // The helpers a run's web engine starts become this process's children when the run ends.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    xvfb = spawn(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
        {}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(fds[0]);
    if (xvfb.pid < 0 || number.empty()) GTEST_SKIP() << "Xvfb did not start";
    display = ":" + number;
    dataDir = (fs::current_path() / "gtk_web_data").string();
    fs::remove_all(dataDir);
    port = freePort();
    ASSERT_GT(port, 0) << "no free port below the system's range";
  }

  void TearDown() override {
    if (xvfb.pid > 0) {
      ::kill(xvfb.pid, SIGTERM);
      ::waitpid(xvfb.pid, nullptr, 0);
    }
  }

  // One run of the program: the page's report, after a screenshot that shows the page.
  Json runOnce(const std::string& shot) {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    Process child = spawn(
        {self, "--gtest_also_run_disabled_tests",
         "--gtest_filter=GtkChild.DISABLED_RunsTheTestPage"},
        {"DISPLAY=" + display, "ZAVRO_GTK_CHILD_DIR=" + dataDir,
         "ZAVRO_GTK_CHILD_PORT=" + std::to_string(port), "WEBKIT_DISABLE_COMPOSITING_MODE=1"});
    std::string line;
    while ((line = child.readLine()).rfind("URL ", 0) != 0) {
      if (line.rfind("FAILED", 0) == 0 || line.empty()) {
        child.wait();
        ADD_FAILURE() << "the window did not start: " << line;
        return nullptr;
      }
    }
    std::string url = line.substr(4);
    int port = std::stoi(url.substr(url.find("127.0.0.1:") + 10));
    std::string token = url.substr(url.find("token=") + 6);
    testing::HttpPage page(port, token);
    EXPECT_TRUE(page.Open().ok());
    Json seen;
    // The page reports once WebKit has loaded and painted it.
    for (int i = 0;
         i < 600 && (seen = page.Call("test.T.Seen", Json::array()).get()["value"]).is_null();
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(seen.is_null()) << "the page did not report";
    EXPECT_TRUE(screenshotShowsThePage(shot));
    EXPECT_EQ(page.Window("quit", Json::array()).first, 200);
    page.CloseStream();
    while (!(line = child.readLine()).empty() && line.rfind("DONE", 0) != 0) {
    }
    EXPECT_EQ(line.rfind("DONE", 0), 0u) << line;
    EXPECT_EQ(child.wait(), 0);
    // The web engine's helper processes outlive the window and write what the page stored while
    // they end: the run is over once they have ended too (this process reaps them), so the next
    // run does not read the storage before it is written.
    bool helpersEnded = false;
    for (int i = 0; i < 600 && !helpersEnded; ++i) {
      while (::waitpid(-1, nullptr, WNOHANG) > 0) {
      }
      auto left = childProcesses();
      helpersEnded = std::all_of(left.begin(), left.end(), [&](pid_t p) { return p == xvfb.pid; });
      if (!helpersEnded) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(helpersEnded) << "the web engine's processes did not end";
    return seen;
  }

  // Saves the screen as PNG and checks that the page's colour fills the window's middle.
  bool screenshotShowsThePage(const std::string& file) {
    GdkDisplay* d = gdk_display_open(display.c_str());
    if (!d) return false;
    GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(d));
    bool shown = false;
    for (int attempt = 0; attempt < 600 && !shown; ++attempt) {
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, 1024, 768);
      if (shot) {
        const guchar* px = gdk_pixbuf_get_pixels(shot) + 300 * gdk_pixbuf_get_rowstride(shot) +
                           400 * gdk_pixbuf_get_n_channels(shot);
        shown = px[0] == 0 && px[1] == 160 && px[2] == 80;
        gdk_pixbuf_save(shot, file.c_str(), "png", nullptr, nullptr);
        g_object_unref(shot);
      }
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    gdk_display_close(d);
    return shown;
  }

  // A port both runs can bind, below the system's range of ports handed out on demand: a port
  // from that range could be taken between the runs by any other program's connection or
  // listener (tests run side by side), and the second run would find it in use.
  static int freePort() {
    int low = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> low;
    if (low <= 11000) return 0;
    for (int port = 10000 + ::getpid() % (low - 11000), tries = 0; tries < 1000; ++tries) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      int on = 1;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(uint16_t(port));
      const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (free) return port;
      if (++port >= low) port = 10000;
    }
    return 0;
  }

  Process xvfb;
  std::string display, dataDir;
  int port = 0;
};

TEST_F(GtkWindowTest, OpensThePageShowsItAndKeepsLocalStorageAcrossARestart) {
  Json first = runOnce("gtk_window_first.png");
  ASSERT_FALSE(first.is_null());
  EXPECT_TRUE(first["before"].is_null() || first["before"] == "");
  Json second = runOnce("gtk_window_second.png");
  ASSERT_FALSE(second.is_null());
  EXPECT_EQ(second["before"], first["now"]);
}

}  // namespace
}  // namespace zavropos::webshell
