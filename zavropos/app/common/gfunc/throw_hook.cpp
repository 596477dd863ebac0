// The throw hook: every C++ throw of the program passes through here on its way to the run
// time, which records the call chain of the throw. By the time a guard catches the exception
// the stack has been unwound, and this record is the only trace of where the fault arose.
// (No <cxxabi.h> here: it declares __cxa_throw in its own namespace.)
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <typeinfo>

#include "zavropos/app/common/gfunc/panic_trace.h"

namespace zavropos::gfunc::panic_detail {
namespace {

constexpr int kRing = 8;

// A few sites per thread: the one being caught is nearly always the newest, but a destructor
// that throws and catches inside the unwinding would otherwise replace it.
struct Ring {
  ThrowSite sites[kRing];
  int next = 0;
  int used = 0;
};
thread_local Ring ring;

}  // namespace

void RecordThrowSite(const void* object) {
  ThrowSite& s = ring.sites[ring.next];
  s.object = object;
  s.depth = backtrace(s.frames, kMaxThrowFrames);
  ring.next = (ring.next + 1) % kRing;
  if (ring.used < kRing) ++ring.used;
}

bool FindThrowSite(const void* object, ThrowSite& out) {
  for (int i = 1; i <= ring.used; ++i) {
    const ThrowSite& s = ring.sites[(ring.next - i + kRing) % kRing];
    if (object == nullptr || s.object == object) {
      out = s;
      return true;
    }
  }
  return false;
}

}  // namespace zavropos::gfunc::panic_detail

using RealThrow = void (*)(void*, std::type_info*, void (*)(void*));

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type,
                                         void (*destroy)(void*)) {
  // The run time's own entry, found once (after any sanitizer's interceptor of it).
  static const RealThrow real = reinterpret_cast<RealThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  if (!real) std::abort();
  zavropos::gfunc::panic_detail::RecordThrowSite(object);
  real(object, type, destroy);
  __builtin_unreachable();
}
