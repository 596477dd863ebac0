// The GTK 3 + WebKitGTK window. Commands from other threads are queued and run by an idle
// callback on the GTK thread; the caller waits for the result. Once the loop has ended, queued
// and later commands are answered with their defaults without touching GTK.
#include "platform/webshell/gtk_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "platform/base/log.h"

namespace zavropos::webshell {

// Runs one GTK window with a web view and lets any thread command it. Run builds the widgets and
// stays in the GTK loop until the window is destroyed; the other window methods pass a function to
// onMain, which runs it directly on the GTK thread or queues it and blocks for the result.
// Navigation outside the program's origin is cancelled in the view and handed to the desktop's
// browser. That hand-over uses no widgets, so it also works without a window; it reports only a
// failure to start xdg-open, not what xdg-open does later.
Status OpenInBrowser(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    return Status::Error("only http and https addresses are opened");
  }
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    Status st = Status::Error(std::string("cannot start xdg-open: ") + error->message);
    g_error_free(error);
    return st;
  }
  return Status();
}

// The mutex guards running and queue. window and view belong to the GTK thread, and a null window
// there means that it has been destroyed or not yet made.
struct GtkShellWindow::Impl {
  WindowOptions options;
  std::thread::id mainThread;
  std::mutex mutex;
  bool running = false;                         // the loop runs and the widgets exist
  std::deque<std::function<void(bool)>> queue;  // bool: the widgets still exist
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::atomic<bool> fullscreen{false};
  std::function<void()> onStarted;
  std::string url;

  static gboolean drain(gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::deque<std::function<void(bool)>> jobs;
    {
      std::lock_guard lock(impl->mutex);
      // The jobs are taken out and run without the lock: a file dialog runs a nested loop that may
      // call drain again, which would deadlock on a held mutex. Each command adds its own idle
      // callback, so a later one may find the queue empty.
      jobs.swap(impl->queue);
    }
    // The window is checked anew for each job, since an earlier one in the batch may have
    // destroyed it.
    for (auto& job : jobs) job(impl->window != nullptr);
    return G_SOURCE_REMOVE;
  }

  // Runs f(live) on the GTK thread and returns its result; `fallback` when the loop is not
  // running (before Run or after the window closed).
  template <class T, class F>
  T onMain(T fallback, F f) {
    // Waiting here for the queue would block the very thread that empties it, so the call runs
    // directly.
    if (std::this_thread::get_id() == mainThread) return window ? f() : fallback;
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    {
      std::lock_guard lock(mutex);
      // Checked under the same lock that Run takes to clear the flag and empty the queue. A
      // command is thus either queued in time to be answered or refused here; none is left
      // waiting.
      if (!running) return fallback;
      queue.push_back(
          [promise, f, fallback](bool live) mutable { promise->set_value(live ? f() : fallback); });
    }
    g_idle_add(&Impl::drain, this);
    // The caller stays blocked until the job is done, which is why jobs may capture its locals by
    // reference.
    return future.get();
  }

  void run(std::function<void()> f) {
    // The 0 is a dummy result, so that commands without one can use onMain. They still wait until
    // done, and do nothing when there is no window.
    onMain(0, [&f] {
      f();
      return 0;
    });
  }

  bool ownAddress(const std::string& uri) const {
    const std::string& o = options.origin;
    // The "/" after the origin matters: without it an origin ending in port 80 would also match
    // port 8080. An empty origin matches nothing.
    return !o.empty() && (uri == o || uri.rfind(o + "/", 0) == 0);
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // FALSE leaves the decision to WebKit's default handling; TRUE means it was made here.
      return FALSE;
    }
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string uri = raw ? raw : "";
    if (impl->ownAddress(uri) || uri == "about:blank") {
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // The program has one window: a page of ours asked for a new one opens in it.
        webkit_policy_decision_ignore(decision);
        webkit_web_view_load_uri(impl->view, uri.c_str());
        return TRUE;
      }
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    // Schemes other than http and https are refused by OpenInBrowser, so such links are cancelled
    // and only logged.
    if (Status st = OpenInBrowser(uri); !st.ok()) logger::Error("打开链接失败:%s", st.message());
    return TRUE;
  }

  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                gpointer) {
    return TRUE;  // no context menu
  }

  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    // Taken from the window's reported state rather than from our own request, so it also follows
    // changes made by the window manager.
    impl->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }

  static gboolean onStart(gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    if (impl->onStarted) impl->onStarted();
    // onStarted may already have closed the window, which clears view.
    if (impl->view) webkit_web_view_load_uri(impl->view, impl->url.c_str());
    return G_SOURCE_REMOVE;
  }

  static void onDestroy(GtkWidget*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    // Cleared before the loop ends, so that jobs still to run see no window and return their
    // defaults.
    impl->window = nullptr;
    impl->view = nullptr;
    gtk_main_quit();
  }

  Result<std::vector<std::string>> dialog(const OpenDialogOptions& o, bool multiple) {
    using Answer = Result<std::vector<std::string>>;
    // Cancelling gives an empty list, while a closed window gives an error, so callers can tell
    // them apart.
    return onMain<Answer>(Answer(Status::Error("the window is closed")), [&]() -> Answer {
      GtkWidget* chooser =
          gtk_file_chooser_dialog_new(o.Title.empty() ? nullptr : o.Title.c_str(),
                                      GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                      GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
      auto* fc = GTK_FILE_CHOOSER(chooser);
      gtk_file_chooser_set_select_multiple(fc, multiple);
      gtk_file_chooser_set_show_hidden(fc, o.ShowHiddenFiles);
      gtk_file_chooser_set_local_only(fc, TRUE);
      if (!o.DefaultDirectory.empty()) {
        gtk_file_chooser_set_current_folder(fc, o.DefaultDirectory.c_str());
      }
      if (!o.DefaultFilename.empty()) {
        std::string full = o.DefaultDirectory.empty()
                               ? o.DefaultFilename
                               : o.DefaultDirectory + "/" + o.DefaultFilename;
        gtk_file_chooser_set_filename(fc, full.c_str());
      }
      for (const auto& f : o.Filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter,
                                 f.DisplayName.empty() ? f.Pattern.c_str() : f.DisplayName.c_str());
        size_t start = 0;
        // Splits the pattern at ";" and trims spaces: "*.png; *.jpg" gives "*.png" from 0 to 5,
        // then "*.jpg" from 6 to 12, and start becomes 13, which ends the loop. Empty pieces are
        // skipped.
        while (start <= f.Pattern.size()) {
          size_t end = f.Pattern.find(';', start);
          if (end == std::string::npos) end = f.Pattern.size();
          std::string p = f.Pattern.substr(start, end - start);
          while (!p.empty() && p.front() == ' ') p.erase(0, 1);
          while (!p.empty() && p.back() == ' ') p.pop_back();
          if (!p.empty()) gtk_file_filter_add_pattern(filter, p.c_str());
          start = end + 1;
        }
        // The chooser takes over the new filter's floating reference, so it is not released here.
        gtk_file_chooser_add_filter(fc, filter);
      }
      std::vector<std::string> paths;
      if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(fc);
        for (GSList* it = files; it; it = it->next) {
          paths.emplace_back(static_cast<char*>(it->data));
          // The names and the list are separate allocations; each name is copied and then freed.
          g_free(it->data);
        }
        g_slist_free(files);
      }
      gtk_widget_destroy(chooser);
      return paths;
    });
  }
};

// Only stores the options; GTK is first touched in Run, and until then commands return their
// defaults.
GtkShellWindow::GtkShellWindow(const WindowOptions& options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
}

GtkShellWindow::~GtkShellWindow() = default;

Status GtkShellWindow::Run(const std::string& url, const std::function<void()>& onStarted) {
  Impl& im = *impl_;
  // Set first, so that calls made on this thread from GTK callbacks run directly instead of
  // waiting for themselves.
  im.mainThread = std::this_thread::get_id();
  if (!gtk_init_check(nullptr, nullptr)) return Status::Error("cannot open the display");

  const WindowOptions& o = im.options;
  WebKitWebsiteDataManager* data = nullptr;
  if (!o.dataDir.empty()) {
    std::string base = o.dataDir + "/data";
    std::string cache = o.dataDir + "/cache";
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
  } else {
    // Without a data folder, what the page stores lives in memory and is gone when the program
    // ends.
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the manager, as the view does to the context below.
  g_object_unref(data);

  im.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* w = GTK_WINDOW(im.window);
  gtk_window_set_title(w, o.title.c_str());
  gtk_window_set_default_size(w, o.width, o.height);
  gtk_window_set_decorated(w, !o.frameless);
  gtk_window_set_icon(w, nullptr);

  // Colour channels go from 0..255 to 0..1, so 255 becomes 1.0; alpha is passed on unchanged. The
  // window and the view get the same colour.
  GdkRGBA bg{o.background.r / 255.0, o.background.g / 255.0, o.background.b / 255.0,
             o.background.a};
  GtkCssProvider* css = gtk_css_provider_new();
  gchar* color = gdk_rgba_to_string(&bg);
  std::string rule = std::string("window { background-color: ") + color + "; }";
  g_free(color);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(im.window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  // The context can only be set while the view is being constructed, hence g_object_new with the
  // property.
  im.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_unref(context);
  webkit_web_view_set_background_color(im.view, &bg);
  WebKitSettings* settings = webkit_web_view_get_settings(im.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(im.view, "decide-policy", G_CALLBACK(&Impl::onDecidePolicy), &im);
  g_signal_connect(im.view, "context-menu", G_CALLBACK(&Impl::onContextMenu), &im);
  gtk_container_add(GTK_CONTAINER(im.window), GTK_WIDGET(im.view));

  g_signal_connect(im.window, "window-state-event", G_CALLBACK(&Impl::onWindowState), &im);
  g_signal_connect(im.window, "destroy", G_CALLBACK(&Impl::onDestroy), &im);
  // Asked for before the window is shown, so that it starts out minimised.
  if (o.startMinimised) gtk_window_iconify(w);
  gtk_widget_show_all(im.window);

  im.onStarted = onStarted;
  im.url = url;
  {
    std::lock_guard lock(im.mutex);
    // Set only when the widgets exist; until then commands from other threads get their defaults.
    im.running = true;
  }
  // Runs once the loop is going, so onStarted can use the window before the page starts to load.
  g_idle_add(&Impl::onStart, &im);
  gtk_main();

  // The window is gone: answer what is still queued with the defaults, refuse new commands.
  std::deque<std::function<void(bool)>> rest;
  {
    std::lock_guard lock(im.mutex);
    im.running = false;
    rest.swap(im.queue);
  }
  // Each job sets its fallback as the result, which wakes the thread blocked in onMain.
  for (auto& job : rest) job(false);
  // Let the web processes finish writing what the page stored before the process ends.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  return Status();
}

void GtkShellWindow::Maximise() {
  impl_->run([&] { gtk_window_maximize(GTK_WINDOW(impl_->window)); });
}
void GtkShellWindow::Unmaximise() {
  impl_->run([&] { gtk_window_unmaximize(GTK_WINDOW(impl_->window)); });
}
bool GtkShellWindow::IsMaximised() {
  return impl_->onMain(false,
                       [&] { return bool(gtk_window_is_maximized(GTK_WINDOW(impl_->window))); });
}
void GtkShellWindow::Fullscreen() {
  impl_->run([&] { gtk_window_fullscreen(GTK_WINDOW(impl_->window)); });
}
void GtkShellWindow::Unfullscreen() {
  impl_->run([&] { gtk_window_unfullscreen(GTK_WINDOW(impl_->window)); });
}
bool GtkShellWindow::IsFullscreen() {
  // Goes through onMain although the flag is atomic, so that a closed window reports false and not
  // its last state.
  return impl_->onMain(false, [&] { return impl_->fullscreen.load(); });
}
void GtkShellWindow::SetSize(int width, int height) {
  impl_->run([&] { gtk_window_resize(GTK_WINDOW(impl_->window), width, height); });
}
void GtkShellWindow::SetPosition(int x, int y) {
  impl_->run([&] { gtk_window_move(GTK_WINDOW(impl_->window), x, y); });
}
WindowPosition GtkShellWindow::GetPosition() {
  return impl_->onMain(WindowPosition{}, [&] {
    WindowPosition p;
    gtk_window_get_position(GTK_WINDOW(impl_->window), &p.x, &p.y);
    return p;
  });
}
void GtkShellWindow::SetAlwaysOnTop(bool onTop) {
  impl_->run([&] { gtk_window_set_keep_above(GTK_WINDOW(impl_->window), onTop); });
}
void GtkShellWindow::Minimise() {
  impl_->run([&] { gtk_window_iconify(GTK_WINDOW(impl_->window)); });
}
void GtkShellWindow::Unminimise() {
  impl_->run([&] { gtk_window_deiconify(GTK_WINDOW(impl_->window)); });
}
void GtkShellWindow::Show() {
  impl_->run([&] {
    gtk_widget_show(impl_->window);
    gtk_window_present(GTK_WINDOW(impl_->window));
  });
}
void GtkShellWindow::Quit() {
  // Destroying the window calls onDestroy, which ends the loop and lets Run return.
  impl_->run([&] { gtk_widget_destroy(impl_->window); });
}
Status GtkShellWindow::OpenURL(const std::string& url) { return OpenInBrowser(url); }

Result<std::string> GtkShellWindow::OpenFileDialog(const OpenDialogOptions& options) {
  auto paths = impl_->dialog(options, false);
  if (!paths.ok()) return paths.status();
  // A cancelled dialog gives an empty string with success; an error means there was no window.
  return paths->empty() ? std::string() : paths->front();
}

Result<std::vector<std::string>> GtkShellWindow::OpenMultipleFilesDialog(
    const OpenDialogOptions& options) {
  return impl_->dialog(options, true);
}

}  // namespace zavropos::webshell
