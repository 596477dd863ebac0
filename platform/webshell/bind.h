// MakeMethod: a bound method from a typed C++ callable. The argument types follow from the
// parameters (text, boolean, integers, floating point, JSON, lists, records with from_json); the
// result is turned into JSON (a record with ToJson() by it, void into null).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/webshell/registry.h"

namespace zavropos::webshell {
namespace bind_detail {

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T>
constexpr ArgType argTypeOf() {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, std::string>)
    return ArgType::String;
  else if constexpr (std::is_same_v<D, bool>)
    return ArgType::Bool;
  else if constexpr (std::is_integral_v<D> && sizeof(D) <= 4)
    return ArgType::Int32;
  else if constexpr (std::is_integral_v<D>)
    return ArgType::Int64;
  else if constexpr (std::is_floating_point_v<D>)
    return ArgType::Number;
  else if constexpr (std::is_same_v<D, Json> || std::is_same_v<D, nlohmann::json>)
    return ArgType::Any;
  else if constexpr (IsVector<D>::value)
    return ArgType::Array;
  else
    return ArgType::Object;
}

// The argument as T; null gives T's zero value.
template <class T>
T argAs(const Json& value) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, Json>) {
    return value;
  } else {
    if (value.is_null()) return D{};
    return value.get<D>();
  }
}

template <class R>
Json resultToJson(R&& r) {
  if constexpr (requires { r.ToJson(); }) {
    return Json(r.ToJson());
  } else {
    return Json(std::forward<R>(r));
  }
}

template <class R, class... A, size_t... I>
Method make(std::function<R(A...)> fn, std::index_sequence<I...>) {
  Method m;
  m.params = {argTypeOf<A>()...};
  m.run = [fn = std::move(fn)](const Json& args) -> Json {
    if constexpr (std::is_void_v<R>) {
      fn(argAs<A>(args[I])...);
      return Json();
    } else {
      return resultToJson(fn(argAs<A>(args[I])...));
    }
  };
  return m;
}

}  // namespace bind_detail

// A bound method calling `fn` with the page's arguments converted to its parameter types.
template <class F>
Method MakeMethod(F fn) {
  std::function f(std::move(fn));
  return [&]<class R, class... A>(std::function<R(A...)>& g) {
    return bind_detail::make(std::move(g), std::index_sequence_for<A...>{});
  }(f);
}

}  // namespace zavropos::webshell
