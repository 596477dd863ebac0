// The recorded window of the headless kind.
#include "platform/webshell/headless_window.h"

#include <cstdio>

namespace zavropos::webshell {

// Stands in for a real window by keeping what the commands would have changed in one state record
// and logging each state-changing command as text. Run blocks its caller until Quit sets the quit
// flag, so Quit has to come from the started callback or another thread. Dialogs take their
// results from a queue filled beforehand, one entry for each call. One mutex guards the state, the
// command log, the addresses and the queue, and the accessors return copies made under it.
HeadlessWindow::HeadlessWindow(const WindowOptions& options) {
  state_.width = options.width;
  state_.height = options.height;
  state_.minimised = options.startMinimised;
}

Status HeadlessWindow::Run(const std::string& url, const std::function<void()>& onStarted) {
  // The callback runs before the mutex is taken, so it may call window commands without deadlock.
  // If it calls Quit, the wait below sees the flag already set and returns at once.
  if (onStarted) onStarted();
  std::printf("Open %s in a browser\n", url.c_str());
  std::fflush(stdout);
  std::unique_lock lock(mutex_);
  quit_.wait(lock, [&] { return state_.quit; });
  return Status();
}

// Callers must already hold mutex_. It is not recursive, so locking here would deadlock them, and
// the shared lock keeps log order equal to the order of state changes.
void HeadlessWindow::record(std::string command) { commands_.push_back(std::move(command)); }

void HeadlessWindow::Maximise() {
  std::lock_guard lock(mutex_);
  state_.maximised = true;
  // Maximising also ends the minimised state, as Fullscreen does; the opposite commands leave that
  // flag alone.
  state_.minimised = false;
  record("maximise");
}
void HeadlessWindow::Unmaximise() {
  std::lock_guard lock(mutex_);
  state_.maximised = false;
  record("unmaximise");
}
bool HeadlessWindow::IsMaximised() {
  std::lock_guard lock(mutex_);
  return state_.maximised;
}
void HeadlessWindow::Fullscreen() {
  std::lock_guard lock(mutex_);
  state_.fullscreen = true;
  state_.minimised = false;
  record("fullscreen");
}
void HeadlessWindow::Unfullscreen() {
  std::lock_guard lock(mutex_);
  state_.fullscreen = false;
  record("unfullscreen");
}
bool HeadlessWindow::IsFullscreen() {
  std::lock_guard lock(mutex_);
  return state_.fullscreen;
}
void HeadlessWindow::SetSize(int width, int height) {
  std::lock_guard lock(mutex_);
  state_.width = width;
  state_.height = height;
  record("setSize " + std::to_string(width) + " " + std::to_string(height));
}
void HeadlessWindow::SetPosition(int x, int y) {
  std::lock_guard lock(mutex_);
  state_.x = x;
  state_.y = y;
  record("setPosition " + std::to_string(x) + " " + std::to_string(y));
}
WindowPosition HeadlessWindow::GetPosition() {
  std::lock_guard lock(mutex_);
  return {state_.x, state_.y};
}
void HeadlessWindow::SetAlwaysOnTop(bool onTop) {
  std::lock_guard lock(mutex_);
  state_.alwaysOnTop = onTop;
  record(onTop ? "setAlwaysOnTop true" : "setAlwaysOnTop false");
}
void HeadlessWindow::Minimise() {
  std::lock_guard lock(mutex_);
  state_.minimised = true;
  record("minimise");
}
void HeadlessWindow::Unminimise() {
  std::lock_guard lock(mutex_);
  state_.minimised = false;
  record("unminimise");
}
void HeadlessWindow::Show() {
  std::lock_guard lock(mutex_);
  state_.visible = true;
  record("show");
}
void HeadlessWindow::Quit() {
  {
    // The flag changes under the mutex Run waits with, so the wakeup cannot fall between Run's
    // check and its sleep. The inner block releases the lock before notifying.
    std::lock_guard lock(mutex_);
    state_.quit = true;
    record("quit");
  }
  quit_.notify_all();
}

Status HeadlessWindow::OpenURL(const std::string& url) {
  // The prefix match is case-sensitive, and a refused address leaves no trace in either list.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    return Status::Error("only http and https addresses are opened");
  }
  std::lock_guard lock(mutex_);
  urls_.push_back(url);
  record("openURL");
  return Status();
}

Result<std::vector<std::string>> HeadlessWindow::nextAnswer() {
  std::lock_guard lock(mutex_);
  // The request is logged even when nothing is queued, which then counts as a cancelled dialog.
  // Both dialog kinds log this same text.
  record("openFileDialog");
  if (answers_.empty()) return std::vector<std::string>{};
  Answer a = std::move(answers_.front());
  answers_.pop_front();
  // An empty failure text marks a normal answer, so queueing a failure with "" yields its empty
  // path list instead.
  if (!a.failure.empty()) return Status::Error(a.failure);
  return std::move(a.paths);
}

Result<std::string> HeadlessWindow::OpenFileDialog(const OpenDialogOptions&) {
  auto paths = nextAnswer();
  if (!paths.ok()) return paths.status();
  // With "a" and "b" queued this returns "a", and "b" is dropped with the answer.
  return paths->empty() ? std::string() : paths->front();
}

Result<std::vector<std::string>> HeadlessWindow::OpenMultipleFilesDialog(const OpenDialogOptions&) {
  return nextAnswer();
}

HeadlessWindow::State HeadlessWindow::GetState() const {
  std::lock_guard lock(mutex_);
  return state_;
}
std::vector<std::string> HeadlessWindow::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}
std::vector<std::string> HeadlessWindow::OpenedUrls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}
void HeadlessWindow::QueueDialogAnswer(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  answers_.push_back({std::move(paths), ""});
}
void HeadlessWindow::QueueDialogFailure(std::string failure) {
  std::lock_guard lock(mutex_);
  answers_.push_back({{}, std::move(failure)});
}

}  // namespace zavropos::webshell
