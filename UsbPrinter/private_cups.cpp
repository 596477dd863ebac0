// The private CUPS scheduler of the tests: its folder, configuration and queue, started in the
// foreground as a child and ended with the fixture.
#include "UsbPrinter/private_cups.h"
#include "tests/free_port.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Runs a throwaway cupsd for the tests and reads its state back over IPP. Start makes the root
// folder, and launch then fills it with folders and configuration, spawns the daemon and polls its
// port until it answers. Server, Jobs and WaitJobsEnded rely on the port chosen there, and
// ErrorLog on the log path written into the configuration. pid_ is above zero only while there is
// a child to reap, and root_ is non-empty only once there is a folder to remove; the destructor
// acts on exactly those two.
extern char** environ;

namespace zavropos::usbprinter {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCupsd[] = {"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"};
// Written as ServerBin. The PPD names its filter without a path and cupsd looks for it in the
// filter folder below this one, so kCopyFilter has to stay under the same root.
constexpr const char* kServerBin = "/usr/lib/cups";
// The one filter the queue needs: it copies the document to the device as it came.
constexpr const char* kCopyFilter = "/usr/lib/cups/filter/gziptoany";

// A file that cannot be opened leaves the stream failed, which makes the result false.
bool writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return bool(out);
}

// A missing file reads as empty text, so messages can quote a log that cupsd has not created yet.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One connection attempt, closed at once; it shows that something listens on the loopback port,
// not that the queue is ready.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// An 80 mm roll at 203 dpi without margins that takes PDF as it is.
std::string receiptPpd() {
  // 80 mm is 80 / 25.4 * 72 = 226.77 points. The imageable area equals the paper, which is what
  // makes the margins zero. The cupsFilter line takes application/pdf at cost 0, so no conversion
  // is put in between.
  return "*PPD-Adobe: \"4.3\"\n"
         "*FormatVersion: \"4.3\"\n"
         "*FileVersion: \"1.0\"\n"
         "*LanguageVersion: English\n"
         "*LanguageEncoding: ISOLatin1\n"
         "*PCFileName: \"RECEIPT.PPD\"\n"
         "*Manufacturer: \"Test\"\n"
         "*Product: \"(Receipt)\"\n"
         "*ModelName: \"Receipt file printer\"\n"
         "*ShortNickName: \"Receipt file printer\"\n"
         "*NickName: \"Receipt file printer\"\n"
         "*PSVersion: \"(3010.000) 0\"\n"
         "*LanguageLevel: \"3\"\n"
         "*ColorDevice: False\n"
         "*DefaultColorSpace: Gray\n"
         "*FileSystem: False\n"
         "*Throughput: \"1\"\n"
         "*LandscapeOrientation: Plus90\n"
         "*TTRasterizer: Type42\n"
         "*cupsFilter: \"application/pdf 0 gziptoany\"\n"
         "*OpenUI *PageSize/Media Size: PickOne\n"
         "*DefaultPageSize: X80MM\n"
         "*PageSize X80MM/80 mm: \"\"\n"
         "*CloseUI: *PageSize\n"
         "*DefaultImageableArea: X80MM\n"
         "*ImageableArea X80MM: \"0 0 226.77 841.89\"\n"
         "*DefaultPaperDimension: X80MM\n"
         "*PaperDimension X80MM: \"226.77 841.89\"\n"
         "*OpenUI *Resolution/Resolution: PickOne\n"
         "*DefaultResolution: 203dpi\n"
         "*Resolution 203dpi/203 dpi: \"\"\n"
         "*CloseUI: *Resolution\n";
}

}  // namespace

std::unique_ptr<PrivateCups> PrivateCups::Start(const std::string& queue, std::string* why) {
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<PrivateCups> cups(new PrivateCups());
  cups->queue_ = queue;
  // Under /tmp itself and open to all: the scheduler runs its filters as another user, who must
  // reach the spooled documents.
  char templ[] = "/tmp/zavro-cups-XXXXXX";
  if (!::mkdtemp(templ)) {
    *why = "cannot make a folder for the scheduler";
    // root_ is still empty here, so the destructor removes nothing.
    return nullptr;
  }
  cups->root_ = templ;
  ::chmod(templ, 0755);
  // Each attempt asks for a port and rewrites the configuration in the same folder. After three
  // failures `why` holds the last reason.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (cups->launch(why)) return cups;
  }
  // Dropping the object here runs the destructor, which removes the folder with its logs; that is
  // why launch copies log text into `why`.
  return nullptr;
}

bool PrivateCups::launch(std::string* why) {
  const char* cupsd = nullptr;
  for (const char* path : kCupsd) {
    // The search does not stop at the first hit: with both installed, the later entry,
    // /usr/local/sbin/cupsd, is used.
    if (::access(path, X_OK) == 0) cupsd = path;
  }
  if (!cupsd) {
    *why = "cupsd is not installed (Debian package cups-daemon)";
    return false;
  }
  if (::access(kCopyFilter, X_OK) != 0) {
    *why = std::string(kCopyFilter) + " is not installed (Debian package cups-core-drivers)";
    return false;
  }
  const fs::path root(root_);
  std::error_code ec;
  for (const char* sub :
       {"conf", "conf/ppd", "spool", "spool/tmp", "cache", "state", "log", "out"}) {
    fs::create_directories(root / sub, ec);
    ::chmod((root / sub).c_str(), 0755);
  }
  port_ = zavropos::testing::FreeLoopbackPort();
  output_ = (root / "out" / "receipt.pdf").string();
  const std::string r = root_;
  // The writes are chained, so the first that fails stops the rest. FileDevice Yes is needed for a
  // file: device, PreserveJobHistory keeps finished jobs visible to Jobs, and the PPD must bear
  // the queue's name for cupsd to find it.
  bool written =
      writeText(root / "conf/cupsd.conf",
                "Listen 127.0.0.1:" + std::to_string(port_) +
                    "\n"
                    "ServerName 127.0.0.1\n"
                    "LogLevel info\n"
                    "WebInterface No\n"
                    "Browsing No\n"
                    "BrowseLocalProtocols none\n"
                    "DefaultAuthType None\n"
                    "PreserveJobHistory Yes\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n"
                    "  JobPrivateAccess all\n  JobPrivateValues none\n"
                    "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
                    "  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                    "</Policy>\n") &&
      writeText(root / "conf/cups-files.conf",
                "ServerRoot " + r + "/conf\nRequestRoot " + r + "/spool\nTempDir " + r +
                    "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r + "/state\nErrorLog " +
                    r + "/log/error_log\nAccessLog " + r + "/log/access_log\nPageLog " + r +
                    "/log/page_log\nPrintcap " + r + "/state/printcap\nServerBin " + kServerBin +
                    "\nFileDevice Yes\n") &&
      writeText(root / "conf/printers.conf",
                "<Printer " + queue_ + ">\nInfo Receipt file printer\nDeviceURI file://" + output_ +
                    "\nState Idle\nAccepting Yes\n</Printer>\n") &&
      writeText(root / "conf/ppd" / (queue_ + ".ppd"), receiptPpd());
  if (!written) {
    *why = "cannot write the scheduler's configuration in " + root_;
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string out = r + "/log/cupsd.out";
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // Comes after the open of descriptor 1, so that both output streams end up in the same file.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const std::string conf = r + "/conf/cupsd.conf", files = r + "/conf/cups-files.conf";
  // -f keeps cupsd in the foreground, so the spawned pid stays the scheduler's own and waitpid can
  // watch it.
  std::vector<std::string> args = {cupsd, "-f", "-c", conf, "-s", files};
  std::vector<char*> argv;
  // argv points into the strings of args, which must not change or go away before posix_spawn
  // returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, cupsd, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *why = std::string("cannot run ") + cupsd;
    return false;
  }
  pid_ = pid;
  // 200 rounds of 50 ms give the 10 s named in the message below.
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    // Looks for an early exit before trying the port, so a daemon that refuses its configuration
    // is reported at once with its output.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child is already reaped; clearing the pid keeps the destructor from signalling a
      // process that may have taken over the number.
      pid_ = -1;
      *why = "cupsd ended at its start:\n" + readText(out) + ErrorLog();
      return false;
    }
    if (accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  *why = "cupsd did not listen within 10 s:\n" + ErrorLog();
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

PrivateCups::~PrivateCups() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    // Allows up to 100 * 50 ms = 5 s for an orderly end before the kill. The folder is removed
    // only after the child is reaped, so the daemon no longer writes into it.
    for (int i = 0; i < 100 && !ended; ++i) {
      ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

std::string PrivateCups::Server() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<PrivateCups::Job> PrivateCups::Jobs() const {
  std::vector<Job> out;
  // Host and port are given explicitly, so the CUPS_SERVER a test sets plays no part. The
  // connection attempt gives up after 5000 ms.
  http_t* http =
      httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr);
  if (!http) return out;
  cups_job_t* jobs = nullptr;
  // The 0 asks for the jobs of all users, not just the caller's own.
  int n = cupsGetJobs2(http, &jobs, queue_.c_str(), 0, CUPS_WHICHJOBS_ALL);
  for (int i = 0; i < n; ++i) {
    out.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : "", int(jobs[i].state)});
  }
  cupsFreeJobs(n, jobs);
  httpClose(http);
  return out;
}

// Polls every 50 ms. An empty list counts as ended, so a queue without jobs or a scheduler that
// does not answer returns at once; submit before waiting.
std::vector<PrivateCups::Job> PrivateCups::WaitJobsEnded(int seconds) const {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    std::vector<Job> jobs = Jobs();
    bool ended = true;
    // Canceled is 7, aborted 8 and completed 9, so one comparison covers the three final states.
    for (const Job& j : jobs) ended = ended && j.state >= IPP_JSTATE_CANCELED;
    // The deadline is checked after a query, so even 0 seconds gives one look. On a timeout the
    // list may still hold unfinished jobs.
    if (ended || std::chrono::steady_clock::now() >= until) return jobs;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string PrivateCups::ErrorLog() const { return readText(fs::path(root_) / "log/error_log"); }

}  // namespace zavropos::usbprinter
