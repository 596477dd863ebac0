// The single-instance lock within one process (the program's tests show it across two): the
// later launch hands over its arguments and gets no instance; the lock is free again afterwards.
#include "platform/webshell/single_instance.h"

#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>

namespace zavropos::webshell {
namespace {

using ::testing::ElementsAre;

std::string scratch(const std::string& name) {
  auto dir = std::filesystem::current_path() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  return dir.string();
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsOverAndEnds) {
  SingleInstance::Options o{"test-instance", scratch("si_handover"), {}};
  std::promise<SecondLaunchData> got;
  auto first = SingleInstance::Acquire(o, {}, [&](const SecondLaunchData& d) {
    got.set_value(d);
    return true;
  });
  ASSERT_TRUE(first.ok()) << first.status().message();
  ASSERT_NE(*first, nullptr);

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
  SingleInstance::Options o{"test-ending", scratch("si_ending"), std::chrono::seconds(60)};
  std::promise<void> declined;
  auto first = SingleInstance::Acquire(o, {}, [&](const SecondLaunchData&) {
    declined.set_value();
    return false;
  });
  ASSERT_TRUE(first.ok());
  std::thread ender([&] {
    declined.get_future().wait();
    first->reset();  // the restarting copy ends
  });
  auto second = SingleInstance::Acquire(o, {{"restart"}, "/"}, nullptr);
  ender.join();
  ASSERT_TRUE(second.ok()) << second.status().message();
  EXPECT_NE(*second, nullptr);
}

TEST(SingleInstance, AFolderOthersMayWriteIsRefused) {
  std::string dir = scratch("si_open");
  ::chmod(dir.c_str(), 0777);
  auto r = SingleInstance::Acquire({"x", dir, {}}, {}, nullptr);
  EXPECT_FALSE(r.ok());
}

}  // namespace
}  // namespace zavropos::webshell
