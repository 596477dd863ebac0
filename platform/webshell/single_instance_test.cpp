// The single-instance lock within one process (the program's tests show it across two): the
// later launch hands over its arguments and gets no instance; the lock is free again afterwards.
#include "platform/webshell/single_instance.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace zavropos::webshell {
namespace {

using ::testing::ElementsAre;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  // A file that can't be opened yields an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A private folder with a short path, whatever the checkout's: a Unix socket path has at most
// 107 bytes. Removed when the test ends.
class Scratch {
 public:
  explicit Scratch(const std::string& name) {
    // mkdtemp overwrites the six X's in place, hence the writable copy, and creates the folder
    // with mode 0700, which passes the owner and mode check in Acquire.
    std::string templ = "/tmp/" + name + "-XXXXXX";
    if (::mkdtemp(templ.data())) dir_ = templ;
  }
  ~Scratch() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  operator std::string() const { return dir_; }

 private:
  std::string dir_;
};

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsOverAndEnds) {
  Scratch dir("si_handover");
  // The empty braces make waitForLock zero, not its default of 30 seconds; this copy takes the
  // launch over, so nothing waits on it.
  SingleInstance::Options o{"test-instance", dir, {}, "", ""};
  std::promise<SecondLaunchData> got;
  auto first = SingleInstance::Acquire(o, {}, [&](const SecondLaunchData& d) {
    got.set_value(d);
    return true;
  });
  ASSERT_TRUE(first.ok()) << first.status().message();
  ASSERT_NE(*first, nullptr);

  // An flock belongs to the open file description, so a second open of the lock file conflicts
  // even within one process. The callback runs on the first instance's thread while this call
  // blocks for the reply.
  auto second = SingleInstance::Acquire(o, {{"--x", "中文 arg"}, "/tmp/where"}, nullptr);
  ASSERT_TRUE(second.ok()) << second.status().message();
  EXPECT_EQ(*second, nullptr);
  SecondLaunchData d = got.get_future().get();
  EXPECT_THAT(d.Args, ElementsAre("--x", "中文 arg"));
  EXPECT_EQ(d.WorkingDirectory, "/tmp/where");

  first->reset();
  auto third = SingleInstance::Acquire(o, {}, nullptr);
  ASSERT_TRUE(third.ok());
  EXPECT_NE(*third, nullptr);
}

TEST(SingleInstance, ALaunchDeclinedByAnEndingCopyRunsOnceThatCopyHasEnded) {
  Scratch dir("si_ending");
  SingleInstance::Options o{"test-ending", dir, std::chrono::seconds(60), "", ""};
  std::promise<void> declined;
  auto first = SingleInstance::Acquire(o, {}, [&](const SecondLaunchData&) {
    declined.set_value();
    return false;
  });
  ASSERT_TRUE(first.ok());
  // The first copy must end on a third thread: this one is blocked in Acquire, and the destructor
  // joins the thread that runs the callback. That join also lets the "ending" reply go out before
  // the lock is released.
  std::thread ender([&] {
    declined.get_future().wait();
    first->reset();  // the restarting copy ends
  });
  auto second = SingleInstance::Acquire(o, {{"restart"}, "/"}, nullptr);
  // Joined before the assertions, since a failed ASSERT returns and destroying a joinable thread
  // terminates the process.
  ender.join();
  ASSERT_TRUE(second.ok()) << second.status().message();
  EXPECT_NE(*second, nullptr);
}

TEST(SingleInstance, AFolderOthersMayWriteIsRefused) {
  Scratch scratch("si_open");
  std::string dir = scratch;
  ::chmod(dir.c_str(), 0777);
  // 0777 & 022 is nonzero, so Acquire fails before it creates a lock file.
  auto r = SingleInstance::Acquire({"x", dir, {}, "", ""}, {}, nullptr);
  EXPECT_FALSE(r.ok());
}

TEST(SingleInstance, ACopyOfAnotherRuntimeFolderOnAHeldFolderLockFailsWithTheProgramsText) {
  Scratch first("si_session1"), second("si_session2"), work("si_work");
  const std::string folderLock = std::string(work) + "/zavropos.lock";
  SingleInstance::Options one{"test-folder", first, std::chrono::seconds(60), folderLock, "busy"};
  SingleInstance::Options two = one;
  // With separate runtime folders the identifier locks and sockets never meet; only the folder
  // lock is contested.
  two.dir = second;
  auto running = SingleInstance::Acquire(one, {}, nullptr);
  ASSERT_TRUE(running.ok()) << running.status().message();
  ASSERT_NE(*running, nullptr);

  // The identifier lock is had at the first try, so the deadline is already due and the 60 seconds
  // don't apply.
  auto refused = SingleInstance::Acquire(two, {}, nullptr);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().message(), "busy");
  EXPECT_EQ(std::stoi(ReadText(folderLock)), ::getpid()) << "the holder is named in the file";

  running->reset();
  auto after = SingleInstance::Acquire(two, {}, nullptr);
  ASSERT_TRUE(after.ok()) << after.status().message();
  EXPECT_NE(*after, nullptr);
}

TEST(SingleInstance, ALaunchDeclinedByAnEndingCopyWaitsForItsFolderLockToo) {
  Scratch dir("si_fending"), work("si_fwork");
  SingleInstance::Options o{"test-fending", dir, std::chrono::seconds(60),
                            std::string(work) + "/zavropos.lock", "busy"};
  std::promise<void> declined;
  auto first = SingleInstance::Acquire(o, {}, [&](const SecondLaunchData&) {
    declined.set_value();
    return false;
  });
  ASSERT_TRUE(first.ok());
  std::thread ender([&] {
    declined.get_future().wait();
    first->reset();
  });
  // The destructor closes the folder lock before the identifier lock, so this launch finds both
  // free once it gets the second.
  auto second = SingleInstance::Acquire(o, {{"restart"}, "/"}, nullptr);
  ender.join();
  ASSERT_TRUE(second.ok()) << second.status().message();
  EXPECT_NE(*second, nullptr);
}

}  // namespace
}  // namespace zavropos::webshell
