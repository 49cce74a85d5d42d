// The call frame of every .Call routine: it converts the R arguments in order,
// runs the body, converts the result, and turns every failure into an R error
// raised only after the C++ objects of the call are gone. Argument and result
// conversions, and the type texts of the metadata, all follow from the body's
// C++ signature: the frame converts the plain types below, and each routine's
// own types bring their conversions (ArgTraits, ResultTraits) beside them.
#ifndef BRINDLE_FRAME_H
#define BRINDLE_FRAME_H

#include <cstddef>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "metadata.h"
#include "rhost/build.h"
#include "rhost/convert.h"
#include "rhost/error.h"
#include "rhost/guard.h"
#include "rhost/r.h"

namespace brindle {

// How an argument of C++ type T is made from its R value: `Held` is what the
// conversion gives, `pass` what the body receives.
template <typename T>
struct ArgTraits;

template <>
struct ArgTraits<std::string_view> {
  static constexpr std::string_view type_text = "std::string_view";
  using Held = std::string_view;
  static rhost::Conversion<Held> convert(SEXP value) { return rhost::as_text_scalar(value); }
  static std::string_view pass(Held held) { return held; }
};

template <>
struct ArgTraits<bool> {
  static constexpr std::string_view type_text = "bool";
  using Held = bool;
  static rhost::Conversion<Held> convert(SEXP value) { return rhost::as_logical_scalar(value); }
  static bool pass(Held held) { return held; }
};

// How a body's result of C++ type T becomes an R value.
template <typename T>
struct ResultTraits;

template <>
struct ResultTraits<void> {
  static constexpr std::string_view type_text = kNoValueType;
};

template <>
struct ResultTraits<SEXP> {
  static constexpr std::string_view type_text = "SEXP";
  static SEXP to_r(SEXP value) { return value; }
};

template <>
struct ResultTraits<std::string> {
  static constexpr std::string_view type_text = "std::string";
  static SEXP to_r(const std::string& value) { return rhost::make_string(value); }
};

template <>
struct ResultTraits<int> {
  static constexpr std::string_view type_text = "int";
  static SEXP to_r(int value) { return rhost::make_int(value); }
};

// A result type whose trait says `made_after` becomes an R value only after
// the guarded work, with no unwind protection, when every C++ object of the
// call is gone: it must carry every R value it needs, kept by others, and
// have no destructor, since an R error may jump over it.
template <typename T, typename = void>
struct MadeAfter : std::false_type {};
template <typename T>
struct MadeAfter<T, std::void_t<decltype(ResultTraits<T>::made_after)>>
    : std::bool_constant<ResultTraits<T>::made_after> {};

template <typename T>
using SexpFor = SEXP;

// The .Call routine around `Body`; `Name` is the R function's name, used in
// the message of an internal failure.
template <const char* Name, auto Body>
struct Routine;

template <const char* Name, typename R, typename... A, R (*Body)(A...)>
struct Routine<Name, Body> {
  static constexpr std::size_t arity = sizeof...(A);

  static SEXP call(SexpFor<A>... args) {
    const SEXP argv[] = {args..., R_NilValue};
    SEXP out = R_NilValue;
    // Room for a result that becomes an R value only after the guarded work.
    // The body makes it there in place, since it is large, and only when the
    // work is done.
    struct NoResult {};
    using Result = std::conditional_t<MadeAfter<R>::value, R, NoResult>;
    static_assert(std::is_trivially_destructible_v<Result>, "an R error may jump over it");
    alignas(Result) unsigned char result[sizeof(Result)];
    // Leaves the result, or the continuation of an R error to resume, in `out`.
    const rhost::Outcome outcome =
        rhost::guard([&] { return convert_and_run(argv, out, result, std::index_sequence_for<A...>{}); }, out,
                     {"User function panicked: ", Name});
    rhost::raise_after(outcome, out);
    if constexpr (MadeAfter<R>::value) out = ResultTraits<R>::to_r(*std::launder(reinterpret_cast<R*>(result)));
    return out;
  }

 private:
  template <std::size_t... I>
  static rhost::Outcome convert_and_run([[maybe_unused]] const SEXP* argv, SEXP& out,
                                        [[maybe_unused]] unsigned char* result, std::index_sequence<I...>) {
    std::tuple<typename ArgTraits<A>::Held...> held;
    rhost::ConversionError error;
    // The fold stops at the first failure, so later arguments are not looked at.
    bool converted = (convert_one<A>(argv[I], std::get<I>(held), error) && ...);
    if (!converted) {
      rhost::store_error_text({error.message});
      return rhost::Outcome::Error;
    }
    if constexpr (std::is_void_v<R>) {
      Body(ArgTraits<A>::pass(std::get<I>(held))...);
      out = R_NilValue;
    } else if constexpr (MadeAfter<R>::value) {
      ::new (static_cast<void*>(result)) R(Body(ArgTraits<A>::pass(std::get<I>(held))...));
    } else {
      out = ResultTraits<R>::to_r(Body(ArgTraits<A>::pass(std::get<I>(held))...));
    }
    return rhost::Outcome::Done;
  }

  template <typename T>
  static bool convert_one(SEXP value, typename ArgTraits<T>::Held& held, rhost::ConversionError& error) {
    auto conversion = ArgTraits<T>::convert(value);
    if (auto* failure = std::get_if<rhost::ConversionError>(&conversion)) {
      error = std::move(*failure);
      return false;
    }
    held = std::get<typename ArgTraits<T>::Held>(conversion);
    return true;
  }
};

// The table entry of a routine: its names, its arguments with their type
// texts, its result's type text and its .Call address.
template <const char* Name, auto Body, typename R, typename... A, typename... ArgNames>
FunctionInfo describe_routine(R (*)(A...), std::string_view doc, bool hidden, ArgNames... arg_names) {
  static_assert(sizeof...(A) == sizeof...(ArgNames), "one name per argument");
  FunctionInfo info;
  info.doc = doc;
  info.native_name = Name;
  info.mod_name = Name;
  info.r_name = Name;
  (info.args.push_back(ArgumentInfo{arg_names, std::string(ArgTraits<A>::type_text), std::nullopt}), ...);
  info.return_type = ResultTraits<R>::type_text;
  // Through void (*)(), the generic function pointer type, as R's own DL_FUNC
  // casts do; R calls the routine with its registered argument count.
  info.routine = reinterpret_cast<RoutineAddress>(reinterpret_cast<void (*)()>(&Routine<Name, Body>::call));
  info.hidden = hidden;
  return info;
}

template <const char* Name, auto Body, typename... ArgNames>
FunctionInfo describe(std::string_view doc, bool hidden, ArgNames... arg_names) {
  return describe_routine<Name, Body>(Body, doc, hidden, arg_names...);
}

}  // namespace brindle

#endif
