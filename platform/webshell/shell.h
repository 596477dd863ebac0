// The shell: runs the program's pages in a window. It takes the single-instance lock, binds the
// objects the pages call, starts the loopback server, opens the window on the server's address,
// calls the start-up hook with the window context once the window runs and the shut-down hook
// when it has closed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/webshell/assets.h"
#include "platform/webshell/host.h"
#include "platform/webshell/registry.h"
#include "platform/webshell/server.h"
#include "platform/webshell/single_instance.h"
#include "platform/webshell/window.h"

namespace zavropos::webshell {

struct AppOptions {
  WindowOptions window;                   // title, size, frame, colour, start state, data folder
  std::string windowKind = "headless";    // "gtk" or "headless"
  int port = 0;                           // loopback port of the pages; 0: any free port
  ServerLimits serverLimits;              // the pages' server against other local processes
  std::vector<Assets> assets;             // the embedded pages
  FallbackHandler fallback;               // files the embedded pages do not hold
  std::vector<BoundObject> bind;          // the objects the pages call, in binding order
  std::function<void(Host&)> onStartup;   // once the window runs, before the page loads
  std::function<void(Host&)> onShutdown;  // once the window has closed
  // Each time a page's event stream opens (the page has loaded), on a task of its own, after
  // the start-up hook.
  std::function<void(Host&)> onPageReady;
  // The single-instance lock, its identifier and the callback for a later launch.
  std::optional<SingleInstance::Options> singleInstance;
  SingleInstance::OnLaunch onSecondInstanceLaunch;
  // Called once this launch has passed the single-instance step: it runs as the one copy, or it
  // has handed its launch over to the copy that runs (and Run is about to return).
  std::function<void()> onSingleInstance;
  SecondLaunchData launch;  // this launch, handed over when another copy runs
  std::chrono::milliseconds pagesGoneGrace{3000};
  // Whether Run waits for every call still running when the window has closed. The program
  // itself does not: its background tasks end with the process.
  bool waitForTasks = true;
  bool quitOnSignals = false;  // SIGINT, SIGTERM and SIGHUP close the window
  // Called once the server listens, with the address the window opens (tests and tools).
  std::function<void(const std::string& startUrl)> onListening;
};

// Runs until the window has closed. When another copy of the program holds the lock, hands this
// launch over to it and returns success at once. A failure when the lock, the port or the window
// cannot be had.
Status Run(AppOptions options);

}  // namespace zavropos::webshell
