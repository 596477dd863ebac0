// Walking a record's descriptor: every field of a described record in declaration order, each
// handed over with a compile-time tag (its Field entry and flags) and a reference to its value.
// The JSON codec, the SQL mapper and the log printer are all folds over this walk.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/model/describe_core.h"

namespace zavropos::model {

// Date-times of records are the program's moments, which reach every year from 0001 to 9999.
using TimePoint = os::TimePoint;

template <class T>
struct IsVectorT : std::false_type {};
template <class T, class A>
struct IsVectorT<std::vector<T, A>> : std::true_type {};
template <class T>
inline constexpr bool IsVector = IsVectorT<T>::value;

template <class T>
struct IsOptionalT : std::false_type {};
template <class T>
struct IsOptionalT<std::optional<T>> : std::true_type {};
template <class T>
inline constexpr bool IsOptional = IsOptionalT<T>::value;

template <class T>
struct IsTextMapT : std::false_type {};
template <class V, class C, class A>
struct IsTextMapT<std::map<std::string, V, C, A>> : std::true_type {};
template <class T>
inline constexpr bool IsTextMap = IsTextMapT<T>::value;

template <class E>
struct InheritBase {
  static constexpr bool value = false;
};
template <class B>
struct InheritBase<Inherit<B>> {
  static constexpr bool value = true;
  using type = B;
};

template <class E>
struct IsFieldEntry : std::false_type {};
template <class R, class M>
struct IsFieldEntry<Field<R, M>> : std::true_type {
  using member_type = M;
};

// The compile-time face of field I of record R.
template <class R, std::size_t I>
struct FieldTag {
  static constexpr const auto& entry = EntryAt<I>(Describe<R>::fields);
  using Entry = std::remove_cvref_t<decltype(entry)>;
  using Member = typename IsFieldEntry<Entry>::member_type;
  static constexpr std::string_view name = entry.name;
  static constexpr std::string_view column = entry.column;
  static constexpr std::string_view decl = entry.decl;
  static constexpr std::string_view json = entry.json;
  static constexpr unsigned flags = entry.flags;
  static constexpr bool stored = !column.empty() && (flags & ReadOnly) == 0;
  static constexpr bool embedded = (flags & Embed) != 0 && Described<Member>;
};

template <class R>
inline constexpr std::size_t EntryCount = ListSize<decltype(Describe<R>::fields)>;

namespace detail {

template <class R, std::size_t I, class Obj, class F>
void visitEntry(Obj& obj, F& fn);

template <class R, class Obj, class F, std::size_t... I>
void visitAll(Obj& obj, F& fn, std::index_sequence<I...>) {
  (visitEntry<R, I>(obj, fn), ...);
}

template <class R, std::size_t I, class Obj, class F>
void visitEntry(Obj& obj, F& fn) {
  using E = std::remove_cvref_t<decltype(EntryAt<I>(Describe<R>::fields))>;
  if constexpr (InheritBase<E>::value) {
    using B = typename InheritBase<E>::type;
    using BRef = std::conditional_t<std::is_const_v<Obj>, const B&, B&>;
    visitAll<B>(static_cast<BRef>(obj), fn, std::make_index_sequence<EntryCount<B>>{});
  } else if constexpr (IsFieldEntry<E>::value) {
    fn(FieldTag<R, I>{}, obj.*(EntryAt<I>(Describe<R>::fields).member));
  }
  // Column entries have no member: only the creation statement reads them.
}

template <class R, class Obj, class F>
void visitFlatImpl(Obj& obj, F& fn);

template <class F>
struct FlatVisitor {
  F& fn;
  template <class Tag, class V>
  void operator()(Tag tag, V& value) const {
    if constexpr (Tag::embedded) {
      visitFlatImpl<typename Tag::Member>(value, fn);
    } else {
      fn(tag, value);
    }
  }
};

template <class R, class Obj, class F>
void visitFlatImpl(Obj& obj, F& fn) {
  FlatVisitor<F> flat{fn};
  visitAll<R>(obj, flat, std::make_index_sequence<EntryCount<R>>{});
}

}  // namespace detail

// Calls fn(tag, value) for every field of `obj` in declaration order; fields of an inherited
// record come at the place of their Inherit entry. Embedded members arrive as one field.
template <Described R, class Obj, class F>
void VisitFields(Obj& obj, F&& fn) {
  detail::visitAll<R>(obj, fn, std::make_index_sequence<EntryCount<R>>{});
}

// As VisitFields, with the fields of every Embed member spliced in at its place (the shape of the
// record in SQL and in JSON).
template <Described R, class Obj, class F>
void VisitFlat(Obj& obj, F&& fn) {
  detail::visitFlatImpl<R>(obj, fn);
}

// Calls fn(column, decl) for every column of R's creation statement, in order: stored fields,
// Column entries and inherited or embedded columns, leaving out ReadOnly and AddedLater ones.
template <Described R, class F>
void VisitCreatedColumns(F&& fn);

namespace detail {

template <class R, std::size_t I, class F>
void createdEntry(F& fn) {
  constexpr const auto& e = EntryAt<I>(Describe<R>::fields);
  using E = std::remove_cvref_t<decltype(e)>;
  if constexpr (std::is_same_v<E, Column>) {
    fn(e.column, e.decl);
  } else if constexpr (InheritBase<E>::value) {
    VisitCreatedColumns<typename InheritBase<E>::type>(fn);
  } else if constexpr (IsFieldEntry<E>::value) {
    using Tag = FieldTag<R, I>;
    if constexpr (Tag::embedded) {
      VisitCreatedColumns<typename Tag::Member>(fn);
    } else if constexpr (Tag::stored && (Tag::flags & AddedLater) == 0) {
      fn(Tag::column, Tag::decl);
    }
  }
}

template <class R, class F, std::size_t... I>
void createdAll(F& fn, std::index_sequence<I...>) {
  (createdEntry<R, I>(fn), ...);
}

}  // namespace detail

template <Described R, class F>
void VisitCreatedColumns(F&& fn) {
  detail::createdAll<R>(fn, std::make_index_sequence<EntryCount<R>>{});
}

}  // namespace zavropos::model
