// The shared rules of release files.
#include "zavropos/app/initialize/upgrade/release_files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <thread>
#include <vector>

#include "zavropos/app/common/gfunc/text.h"

namespace zavropos::upgrade {

// Each part between slashes is compared whole, so "a/../b" is refused while "a/..b" passes. With
// "a/.." the parts tested are 0 to 1 and 2 to 4, and the second one matches. A path ending in "/"
// gives one last empty part at start == size, which is a valid position for compare.
bool EscapesFolder(std::string path) {
  if (path.find('\0') != std::string::npos) return true;
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty() && path[0] == '/') return true;
  if (path.size() >= 2 && path[1] == ':') return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string PackageName(const std::string& url) {
  size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  // The search for "." starts at index 1, so ".zip" alone counts as no file name while "a.zip"
  // passes. The explicit length 3 keeps the NUL in the character set, as a plain literal would end
  // before it.
  bool unusable = name.empty() || name.find('.', 1) == std::string::npos ||
                  name.find_first_of(std::string("\\:\0", 3)) != std::string::npos ||
                  name.find("..") != std::string::npos;
  return unusable ? gfunc::GetGuid() + ".zip" : name;
}

unsigned InstalledMode(const std::string& path, int replacedMode) {
  // The mask looks at execute bits only, so a full st_mode can be passed: 0100744 gives 0755 and
  // 0100640 gives 0644.
  if (replacedMode >= 0) return (replacedMode & 0111) ? 0755 : 0644;
  std::ifstream in(path, std::ios::binary);
  char head[4] = {};
  in.read(head, 4);
  bool program =
      in.gcount() == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
  return program ? 0755 : 0644;
}

std::string WithoutZip(const std::string& name) {
  if (name.size() < 4) return name;
  std::string tail = name.substr(name.size() - 4);
  for (auto& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".zip" ? name.substr(0, name.size() - 4) : name;
}

// Workers draw indexes from one atomic counter, so no index runs twice. With n = 10 and workers =
// 4 four threads start; workers = 0 still gives one, and n = 0 none. A job must not throw, since
// an exception leaving a std::thread ends the process.
void ForEachBounded(size_t n, size_t workers, const std::function<void(size_t)>& job) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  size_t count = std::min(n, std::max<size_t>(workers, 1));
  threads.reserve(count);
  for (size_t t = 0; t < count; ++t) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < n; i = next++) job(i);
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace zavropos::upgrade
