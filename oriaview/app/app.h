// The display program's entry: the start sequence, the window and its hooks, the service task
// and the watch task, each task under the failure guard that reports and goes on.
#pragma once

#include <functional>
#include <string>

namespace zavropos::oriaview {

// The whole program; its exit status. `listening`, when given, learns the working folder and the
// pages' address once the window listens (the test build writes them down for the tests).
int RunOriaview(
    int argc, char** argv,
    const std::function<void(const std::string& dir, const std::string& url)>& listening = nullptr);

}  // namespace zavropos::oriaview
