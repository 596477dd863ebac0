// Where a fault arose: the throw sites recorded on each thread and their source frames. Private
// to the panic guard.
#pragma once

#include <string>
#include <vector>

namespace zavropos::gfunc::panic_detail {

inline constexpr int kMaxThrowFrames = 48;

// The raw call chain of one throw, innermost first, beginning inside the throw hook.
struct ThrowSite {
  const void* object = nullptr;  // the thrown object
  int depth = 0;
  void* frames[kMaxThrowFrames] = {};
};

// Records the chain of the throw in progress on this thread (called by the throw hook only).
void RecordThrowSite(const void* object);

// The newest site on this thread whose object is `object`, or the newest site at all when
// `object` is nullptr. False when none is known (the exception was thrown on another thread, or
// too many others were thrown since).
bool FindThrowSite(const void* object, ThrowSite& out);

// One frame of source: the position and the qualified name of its function, without parameters.
struct SourceFrame {
  std::string file;
  int line = 0;
  std::string function;
};

// The source frames of the chain, innermost first; an inlined call yields a frame of its own
// (the callee's position, then the call's position in its caller). Addresses without line
// information are passed over. Frames of the throw hook are left out.
std::vector<SourceFrame> DescribeThrowSite(const ThrowSite& site);

// The qualified name of a demangled function name: its parameter list, qualifiers after it and
// any " [clone …]" suffix removed ("ns::f(int) const" -> "ns::f").
std::string QualifiedName(std::string demangled);

}  // namespace zavropos::gfunc::panic_detail
