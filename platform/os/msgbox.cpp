// GTK message dialog with a fallback to standard error.
#include "platform/os/msgbox.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace zavropos::os {
namespace {

std::mutex boxMutex;
std::shared_ptr<std::function<void(const std::string&, const std::string&)>> testBox;

struct Pending {
  const std::string* title;
  const std::string* text;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

void toStderr(const std::string& title, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  std::fflush(stderr);
}

bool haveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Runs on the thread that owns GTK's main context (or on the caller's when none does).
gboolean runDialog(gpointer data) {
  auto* p = static_cast<Pending*>(data);
  bool ready = gdk_display_get_default() != nullptr || gtk_init_check(nullptr, nullptr);
  if (!ready) {
    toStderr(*p->title, *p->text);
  } else {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_OK, "%s", p->text->c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), p->title->c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    while (gtk_events_pending()) gtk_main_iteration();
  }
  {
    std::lock_guard lock(p->m);
    p->done = true;
  }
  p->cv.notify_all();
  return G_SOURCE_REMOVE;
}

}  // namespace

void ShowMessageBox(const std::string& title, const std::string& text) {
  std::shared_ptr<std::function<void(const std::string&, const std::string&)>> box;
  {
    std::lock_guard lock(boxMutex);
    box = testBox;
  }
  if (box) {
    (*box)(title, text);
    return;
  }
  if (!haveDisplay()) {
    toStderr(title, text);
    return;
  }
  Pending p{&title, &text, {}, {}, false};
  g_main_context_invoke(nullptr, runDialog, &p);
  std::unique_lock lock(p.m);
  p.cv.wait(lock, [&] { return p.done; });
}

void SetMessageBoxForTest(std::function<void(const std::string&, const std::string&)> box) {
  std::lock_guard lock(boxMutex);
  testBox = box ? std::make_shared<std::function<void(const std::string&, const std::string&)>>(
                      std::move(box))
                : nullptr;
}

}  // namespace zavropos::os
