// The pages' window commands on the recorded headless window, and the dialog options' JSON.
#include <gmock/gmock.h>

#include <thread>

#include "platform/webshell/headless_window.h"
#include "platform/webshell/json.h"

namespace zavropos::webshell {
namespace {

using ::testing::ElementsAre;

// The rows run in order on one window, so each question checks the command before it: isMaximised
// is false at first and true after "maximise".
TEST(RunWindowCommand, EveryCommandReachesTheWindowAndQuestionsAreAnswered) {
  // The two true values are frameless and startMinimised, which is why the window is minimised
  // before any command.
  HeadlessWindow w(WindowOptions{"ZavroPOS", 1366, 768, true, true, {}, "", ""});
  EXPECT_TRUE(w.GetState().minimised);
  struct Row {
    const char* cmd;
    Json args;
    // nullptr becomes JSON null, which is what commands without an answer return.
    Json value;
  };
  const Row rows[] = {
      {"isMaximised", Json::array(), false},
      {"maximise", Json::array(), nullptr},
      {"isMaximised", Json::array(), true},
      {"unmaximise", Json::array(), nullptr},
      {"isFullscreen", Json::array(), false},
      {"fullscreen", Json::array(), nullptr},
      {"isFullscreen", Json::array(), true},
      {"unfullscreen", Json::array(), nullptr},
      {"setSize", Json::array({160, 80}), nullptr},
      {"setPosition", Json::array({3, 4}), nullptr},
      {"setAlwaysOnTop", Json::array({true}), nullptr},
      {"minimise", Json::array(), nullptr},
      {"openURL", Json::array({"https://example.com/help"}), nullptr},
  };
  for (const auto& row : rows) {
    auto got = RunWindowCommand(w, row.cmd, row.args);
    // Stops the test here, because *got below needs a value.
    ASSERT_TRUE(got.ok()) << row.cmd << ": " << got.status().message();
    EXPECT_EQ(*got, row.value) << row.cmd;
  }
  // Questions leave no trace in the record. openURL is listed without its address, which is kept
  // in OpenedUrls.
  EXPECT_THAT(w.Commands(),
              ElementsAre("maximise", "unmaximise", "fullscreen", "unfullscreen", "setSize 160 80",
                          "setPosition 3 4", "setAlwaysOnTop true", "minimise", "openURL"));
  EXPECT_THAT(w.OpenedUrls(), ElementsAre("https://example.com/help"));
  auto s = w.GetState();
  EXPECT_EQ(s.width, 160);
  EXPECT_EQ(s.x, 3);
  EXPECT_TRUE(s.alwaysOnTop);
  EXPECT_TRUE(s.minimised);
  EXPECT_EQ(w.GetPosition().y, 4);

  // The single argument 1 is neither a string nor a boolean, so openURL and setAlwaysOnTop fail on
  // its type, and "explode" on its name.
  for (const char* bad : {"explode", "openURL", "setAlwaysOnTop"}) {
    EXPECT_FALSE(RunWindowCommand(w, bad, Json::array({1})).ok()) << bad;
  }
  // A string passes the argument check, so this refusal comes from the window's own OpenURL.
  EXPECT_FALSE(RunWindowCommand(w, "openURL", Json::array({"javascript:alert(1)"})).ok());
}

TEST(HeadlessWindow, RunsUntilQuitAfterTheStartHook) {
  HeadlessWindow w;
  bool started = false;
  // Waits for the Show recorded by the start hook, so Quit arrives only once Run has got that far.
  // Without a recorded command this thread would spin forever.
  std::thread quitter([&] {
    while (w.Commands().empty()) std::this_thread::yield();
    w.Quit();
  });
  EXPECT_TRUE(w.Run("http://127.0.0.1:1/?token=t", [&] {
                 // Run calls the hook on the thread that called it, so a plain bool is enough.
                 started = true;
                 w.Show();
               }).ok());
  quitter.join();
  EXPECT_TRUE(started);
  EXPECT_TRUE(w.GetState().quit);
}

// Both kinds of dialog draw on one queue, in the order it was filled, and a queued failure takes
// its turn like an answer. Once the queue is empty, a dialog answers as if cancelled: an empty
// path or an empty list.
TEST(HeadlessWindow, DialogsAnswerWhatWasQueued) {
  HeadlessWindow w;
  w.QueueDialogAnswer({"/a.png", "/b.png"});
  w.QueueDialogAnswer({"/c.png"});
  w.QueueDialogFailure("no display");
  EXPECT_THAT(*w.OpenMultipleFilesDialog({}), ElementsAre("/a.png", "/b.png"));
  EXPECT_EQ(*w.OpenFileDialog({}), "/c.png");
  EXPECT_EQ(w.OpenFileDialog({}).status().message(), "no display");
  EXPECT_EQ(*w.OpenFileDialog({}), "");  // cancelled
  EXPECT_TRUE(w.OpenMultipleFilesDialog({})->empty());
}

// "title", "filters" and "displayName" differ from the field names only in case and are still
// found.
TEST(OpenDialogOptions, ReadsThePagesKeysRegardlessOfCase) {
  Json j = {{"title", "选择图片"},
            {"DefaultDirectory", "/home"},
            {"filters",
             {{{"displayName", "Images(*.jpg;*.png)"}, {"pattern", "*.jpg;*.png"}},
              {{"DisplayName", "empty"}}}},
            {"ShowHiddenFiles", true},
            {"CanCreateDirectories", "yes"}};
  OpenDialogOptions o = OpenDialogOptionsFromJson(j);
  EXPECT_EQ(o.Title, "选择图片");
  EXPECT_EQ(o.DefaultDirectory, "/home");
  // The second filter has a name but no pattern, so one of the two remains.
  ASSERT_EQ(o.Filters.size(), 1u);
  EXPECT_EQ(o.Filters[0].DisplayName, "Images(*.jpg;*.png)");
  EXPECT_EQ(o.Filters[0].Pattern, "*.jpg;*.png");
  EXPECT_TRUE(o.ShowHiddenFiles);
  // "yes" is a string, not a boolean, so the default stays.
  EXPECT_FALSE(o.CanCreateDirectories);
}

// "name" finds "lower" although "Name" comes first, because an exact key wins. "NAME" has no exact
// match and takes the first key that fits when case is ignored, "Name". "Nam" shows that a prefix
// is not enough.
TEST(JsonMember, ExactKeyFirstThenAsciiCaseForEitherJsonType) {
  Json j = Json::parse(R"({"Name":"exact","name":"lower","PAY_WAY":"upper","数量":"1"})");
  struct Row {
    const char* key;
    const char* want;  // nullptr: no member
  } rows[] = {{"Name", "exact"}, {"name", "lower"}, {"NAME", "exact"}, {"pay_way", "upper"},
              {"数量", "1"},      {"Nam", nullptr},  {"", nullptr}};
  for (const auto& r : rows) {
    const Json* v = Member(j, r.key);
    if (!r.want) {
      EXPECT_EQ(v, nullptr) << r.key;
    } else {
      ASSERT_NE(v, nullptr) << r.key;
      EXPECT_EQ(*v, r.want) << r.key;
    }
  }
  // Values that are not objects have no members: the lookup gives nullptr and does not throw.
  EXPECT_EQ(Member(Json::array({1, 2}), "a"), nullptr);
  EXPECT_EQ(Member(Json("text"), "a"), nullptr);
  // The same lookup on the library's default JSON type.
  nlohmann::json plain = {{"IsChanged", true}};
  ASSERT_NE(Member(plain, "ischanged"), nullptr);
  EXPECT_TRUE(Member(plain, "ischanged")->get<bool>());
}

// Changes the environment of the whole process and leaves all three variables unset. ZAVRO_WINDOW
// is tried first, then removed, since it would override the display checks.
TEST(WindowKind, FromTheEnvironment) {
  ::setenv("ZAVRO_WINDOW", "headless", 1);
  EXPECT_EQ(WindowKindFromEnvironment(), "headless");
  ::unsetenv("ZAVRO_WINDOW");
  ::setenv("DISPLAY", ":99", 1);
  EXPECT_EQ(WindowKindFromEnvironment(), "gtk");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // Both display variables had to go first, as either one alone selects "gtk".
  EXPECT_EQ(WindowKindFromEnvironment(), "headless");
  EXPECT_FALSE(MakeWindow("qt", {}).ok());
}

}  // namespace
}  // namespace zavropos::webshell
