// Call frames of a failure: return addresses from backtrace(), source file and line from the
// program's DWARF line tables through libdw.
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "zavropos/app/common/utils/logger/stack.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::logger {
namespace {

std::mutex dwflMutex;
Dwfl* dwflHandle = nullptr;

Dwfl* openDwfl() {
  static const Dwfl_Callbacks callbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = dwfl_standard_find_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  Dwfl* d = dwfl_begin(&callbacks);
  if (!d) return nullptr;
  if (dwfl_linux_proc_report(d, getpid()) != 0 || dwfl_report_end(d, nullptr, nullptr) != 0) {
    dwfl_end(d);
    return nullptr;
  }
  return d;
}

// Source position of an address, or false when no line table covers it.
bool sourceOf(uintptr_t addr, std::string& file, int& line) {
  std::lock_guard lock(dwflMutex);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!dwflHandle) dwflHandle = openDwfl();
    if (!dwflHandle) return false;
    Dwfl_Module* mod = dwfl_addrmodule(dwflHandle, addr);
    if (!mod) {
      // A library loaded after the last report: read the process's maps again once.
      dwfl_end(dwflHandle);
      dwflHandle = nullptr;
      continue;
    }
    Dwfl_Line* dl = dwfl_module_getsrc(mod, addr);
    if (!dl) return false;
    int lineNo = 0;
    const char* src = dwfl_lineinfo(dl, nullptr, &lineNo, nullptr, nullptr, nullptr);
    if (!src) return false;
    file = SourcePath(src, dwfl_line_comp_dir(dl));
    line = lineNo;
    return true;
  }
  return false;
}

bool isThisFile(std::string_view file) {
  constexpr std::string_view self = "utils/logger/stack.cpp";
  return file.size() >= self.size() && file.substr(file.size() - self.size()) == self;
}

}  // namespace

std::string SourcePath(const char* name, const char* compDir) {
  if (!name || !*name) return "";
  std::filesystem::path p(name);
  if (p.is_relative() && compDir && *compDir) p = std::filesystem::path(compDir) / p;
  return p.lexically_normal().string();
}

std::string FrameText(std::string_view path, int line) {
  std::string p(path);
  for (auto& c : p)
    if (c == '\\') c = '/';
  std::string_view root = ZAVRO_SOURCE_DIR;
  std::string_view rel = p;
  bool inTree = false;
  if (rel.size() > root.size() && rel.substr(0, root.size()) == root && rel[root.size()] == '/') {
    rel = rel.substr(root.size() + 1);
    inTree = true;
  }
  size_t slash = rel.rfind('/');
  size_t dot = rel.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    dot = rel.size();
  std::string text;
  size_t app = std::string("/" + std::string(rel)).find("/app/");
  if (app != std::string::npos && app + 4 < dot) {
    // Position within rel: the search ran over "/" + rel.
    size_t start = app + 4;  // skip "app/" (the leading "/" was prepended)
    text = std::string(rel.substr(start, dot - start));
  } else {
    std::string_view base = rel.substr(slash == std::string_view::npos ? 0 : slash + 1);
    base = base.substr(0, base.rfind('.') == std::string_view::npos ? base.size() : base.rfind('.'));
    size_t depth = 0;
    for (char c : rel)
      if (c == '/') ++depth;
    if (inTree && depth <= 1 && (base == "main" || base == "app")) text = std::string(base);
  }
  if (text.empty()) return "";
  for (auto& c : text)
    if (c == '/') c = '_';
  return text + "_" + std::to_string(line);
}

std::vector<std::string> CallerFrames(int skip) {
  void* addrs[64];
  int n = backtrace(addrs, 64);
  struct Pos {
    bool known = false;
    std::string file;
    int line = 0;
  };
  std::vector<Pos> pos(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // A return address points after the call; the call itself is one byte earlier.
    pos[i].known = sourceOf(reinterpret_cast<uintptr_t>(addrs[i]) - 1, pos[i].file, pos[i].line);
  }
  // The chain begins inside this file (CallerFrames, WithStack, however they were inlined),
  // possibly below a sanitizer's interceptor of backtrace(); the caller's frames follow them.
  int first = 0;
  for (int i = 0; i < n; ++i)
    if (pos[i].known && isThisFile(pos[i].file)) first = i + 1;
    else if (first > 0) break;
  std::vector<std::string> frames;
  for (int i = first + skip; i < n && frames.size() < 32; ++i) {
    if (!pos[i].known) continue;
    std::string text = FrameText(pos[i].file, pos[i].line);
    if (!text.empty()) frames.push_back(std::move(text));
  }
  return frames;
}

Status WithStack(const Status& err) {
  if (err.ok()) return err;
  return err.Wrap(CallerFrames(0));
}

void PrepareSourcePositions() {
  std::thread([] {
    // Only the process's modules: their debug information is read when a frame asks for it.
    std::lock_guard lock(dwflMutex);
    if (!dwflHandle) dwflHandle = openDwfl();
  }).detach();
}

}  // namespace zavropos::logger
