// Source frames of a recorded throw, from the program's DWARF through libdw: the line table
// gives the innermost position, the inline scopes around the address give one frame for each
// inlined call (so a fault inside an inlined library template still names the program's line
// that called it), and the scope's linkage name gives the function.
#include "zavropos/app/common/gfunc/panic_trace.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "zavropos/app/common/utils/logger/stack.h"

namespace zavropos::gfunc::panic_detail {
namespace {

struct DwflCloser {
  void operator()(Dwfl* d) const { dwfl_end(d); }
};

std::unique_ptr<Dwfl, DwflCloser> openProcess() {
  static const Dwfl_Callbacks callbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = dwfl_standard_find_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  std::unique_ptr<Dwfl, DwflCloser> d(dwfl_begin(&callbacks));
  if (!d) return d;
  if (dwfl_linux_proc_report(d.get(), getpid()) != 0 ||
      dwfl_report_end(d.get(), nullptr, nullptr) != 0) {
    d.reset();
  }
  return d;
}

std::string demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (status != 0 || !out) return name;
  std::string text(out);
  std::free(out);
  return text;
}

// The DIE an inlined or out-of-line instance stands for: its abstract origin, then the
// declaration that origin specifies.
Dwarf_Die declarationOf(Dwarf_Die* die) {
  Dwarf_Die current = *die;
  for (int attr : {DW_AT_abstract_origin, DW_AT_specification}) {
    Dwarf_Attribute a;
    Dwarf_Die next;
    if (dwarf_attr(&current, attr, &a) && dwarf_formref_die(&a, &next)) current = next;
  }
  return current;
}

// The function a scope DIE stands for, qualified: its linkage name demangled, or else its name
// behind the names of the namespaces and classes around its declaration.
std::string functionOf(Dwarf_Die* die) {
  Dwarf_Attribute attr;
  for (int name : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
    if (dwarf_attr_integrate(die, name, &attr)) {
      if (const char* s = dwarf_formstring(&attr)) return QualifiedName(demangle(s));
    }
  }
  Dwarf_Die decl = declarationOf(die);
  const char* own = dwarf_diename(&decl);
  if (!own) return "";
  std::string qualified = own;
  Dwarf_Die* scopes = nullptr;
  int n = dwarf_getscopes_die(&decl, &scopes);
  for (int i = 1; i < n; ++i) {
    int tag = dwarf_tag(&scopes[i]);
    if (tag != DW_TAG_namespace && tag != DW_TAG_class_type && tag != DW_TAG_structure_type &&
        tag != DW_TAG_union_type) {
      continue;
    }
    const char* name = dwarf_diename(&scopes[i]);
    qualified = std::string(name                      ? name
                            : tag == DW_TAG_namespace ? "(anonymous namespace)"
                                                      : "{unnamed type}") +
                "::" + qualified;
  }
  std::free(scopes);
  return qualified;
}

std::string absolute(const char* path, Dwarf_Die* cu) {
  Dwarf_Attribute attr;
  const char* dir = dwarf_attr(cu, DW_AT_comp_dir, &attr) ? dwarf_formstring(&attr) : nullptr;
  return logger::SourcePath(path, dir);
}

bool isHookFile(std::string_view file) {
  constexpr std::string_view hook = "gfunc/throw_hook.cpp";
  return file.size() >= hook.size() && file.substr(file.size() - hook.size()) == hook;
}

// Appends the frames of one return address (the call is one byte before it).
void describe(Dwfl* dwfl, uintptr_t addr, std::vector<SourceFrame>& out) {
  Dwfl_Module* mod = dwfl_addrmodule(dwfl, addr);
  if (!mod) return;
  Dwfl_Line* dl = dwfl_module_getsrc(mod, addr);
  if (!dl) return;
  int line = 0;
  const char* src = dwfl_lineinfo(dl, nullptr, &line, nullptr, nullptr, nullptr);
  if (!src) return;
  SourceFrame frame{logger::SourcePath(src, dwfl_line_comp_dir(dl)), line, ""};

  Dwarf_Addr bias = 0;
  Dwarf_Die* cu = dwfl_module_addrdie(mod, addr, &bias);
  // dwarf_getscopes continues an inlined scope with its abstract definition's scopes; the
  // chain of the concrete callers comes from the DIE tree above the innermost scope.
  Dwarf_Die* scopes = nullptr;
  int n = cu ? dwarf_getscopes(cu, addr - bias, &scopes) : 0;
  if (n > 0) {
    Dwarf_Die innermost = scopes[0];
    std::free(scopes);
    scopes = nullptr;
    n = dwarf_getscopes_die(&innermost, &scopes);
  }
  Dwarf_Files* files = nullptr;
  size_t nfiles = 0;
  bool haveFiles = cu && dwarf_getsrcfiles(cu, &files, &nfiles) == 0;
  bool closed = false;
  for (int i = 0; i < n; ++i) {
    int tag = dwarf_tag(&scopes[i]);
    if (tag == DW_TAG_inlined_subroutine) {
      frame.function = functionOf(&scopes[i]);
      out.push_back(frame);
      // The caller's frame continues at the call's position.
      Dwarf_Attribute attr;
      Dwarf_Word file = 0, callLine = 0;
      if (dwarf_formudata(dwarf_attr(&scopes[i], DW_AT_call_file, &attr), &file) != 0 ||
          dwarf_formudata(dwarf_attr(&scopes[i], DW_AT_call_line, &attr), &callLine) != 0 ||
          !haveFiles || file >= nfiles) {
        frame = SourceFrame{};
        continue;
      }
      frame.file = absolute(dwarf_filesrc(files, file, nullptr, nullptr), cu);
      frame.line = static_cast<int>(callLine);
    } else if (tag == DW_TAG_subprogram) {
      // The symbol names the outermost function best (lambdas, clones, internal linkage).
      const char* sym = dwfl_module_addrname(mod, addr);
      frame.function = sym ? QualifiedName(demangle(sym)) : functionOf(&scopes[i]);
      out.push_back(frame);
      closed = true;
      break;
    }
  }
  std::free(scopes);
  if (!closed && !frame.file.empty()) {
    // No scope information (a library without debug information): the symbol's name.
    if (const char* sym = dwfl_module_addrname(mod, addr))
      frame.function = QualifiedName(demangle(sym));
    out.push_back(frame);
  }
}

}  // namespace

std::string QualifiedName(std::string name) {
  if (auto clone = name.find(" [clone "); clone != std::string::npos) name.erase(clone);
  // The parameter list is the parenthesised group that closes last; what follows it are
  // qualifiers (" const", " &"). Groups inside the name (templates, lambdas) keep their own.
  if (size_t close = name.rfind(')'); close != std::string::npos) {
    int depth = 0;
    for (size_t i = close + 1; i-- > 0;) {
      if (name[i] == ')') ++depth;
      if (name[i] == '(' && --depth == 0) {
        name.erase(i);
        break;
      }
    }
  }
  // A template function's name begins with its return type: keep what follows the last blank
  // outside any brackets.
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<' || c == '(' || c == '[' || c == '{') ++depth;
    if (c == '>' || c == ')' || c == ']' || c == '}') --depth;
    if (c == ' ' && depth == 0) start = i + 1;
  }
  return name.substr(start);
}

std::vector<SourceFrame> DescribeThrowSite(const ThrowSite& site) {
  std::vector<SourceFrame> frames;
  auto dwfl = openProcess();
  if (!dwfl) return frames;
  for (int i = 0; i < site.depth; ++i) {
    describe(dwfl.get(), reinterpret_cast<uintptr_t>(site.frames[i]) - 1, frames);
  }
  // The chain begins inside the hook, possibly below a sanitizer's interceptor of backtrace():
  // everything up to the hook's outermost frame belongs to the recording, not to the fault.
  size_t first = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (isHookFile(frames[i].file)) first = i + 1;
  }
  frames.erase(frames.begin(), frames.begin() + static_cast<long>(first));
  return frames;
}

}  // namespace zavropos::gfunc::panic_detail
