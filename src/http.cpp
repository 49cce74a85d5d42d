#include "http.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "frame.h"
#include "rhost/build.h"
#include "rhost/convert.h"
#include "rhost/guard.h"
#include "router.h"
#include "turnout/pattern_text.h"
#include "turnout/small_vector.h"
#include "url_path.h"

namespace brindle {
namespace {

// Any R value. These routines check their arguments themselves, so that an
// error names the argument.
struct RValue {
  SEXP sexp;
};

}  // namespace

template <>
struct ArgTraits<RValue> {
  static constexpr std::string_view type_text = "SEXP";
  using Held = SEXP;
  static rhost::Conversion<Held> convert(SEXP value) { return value; }
  static RValue pass(Held held) { return RValue{held}; }
};

namespace {

constexpr char kRouteRequest[] = "route_request";
constexpr char kRouterUrl[] = "router_url";

constexpr std::string_view kGet = "GET";
constexpr std::string_view kHead = "HEAD";
constexpr std::string_view kOptions = "OPTIONS";
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A failure whose message is made for the occasion. It stays here until the
// call frame has copied it.
[[noreturn]] void fail(std::string message) {
  static std::string text;
  text = std::move(message);
  throw rhost::UserError{text.c_str()};
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string route_pattern(const turnout::Turnout& table, std::size_t route) {
  return turnout::pattern_text(table.tokens(route));
}

std::string_view text_arg(SEXP value, const char* message) {
  auto conversion = rhost::as_text_scalar(value);
  if (const auto* text = std::get_if<std::string_view>(&conversion)) return *text;
  throw rhost::UserError{message};
}

// Whether `value` is the second of two choices; the first is the default.
bool second_choice(SEXP value, std::string_view first, std::string_view second, const char* message) {
  const std::string_view text = text_arg(value, message);
  if (text == first) return false;
  if (text == second) return true;
  throw rhost::UserError{message};
}

constexpr char kRoutersShape[] =
    "`routers` must be a list of routers named by HTTP method, such as list(GET = create_router())";

// The routers of a request, by method, as `routers` lists them.
class Methods {
 public:
  explicit Methods(SEXP routers) {
    if (TYPEOF(routers) != VECSXP) throw rhost::UserError{kRoutersShape};
    const R_xlen_t count = rhost::length_of(routers);
    if (count == 0) return;
    SEXP names = Rf_getAttrib(routers, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP || rhost::length_of(names) != count) throw rhost::UserError{kRoutersShape};
    for (R_xlen_t i = 0; i < count; ++i) {
      SEXP name = rhost::string_elt(names, i);
      if (name == R_NaString || LENGTH(name) == 0) throw rhost::UserError{kRoutersShape};
      const std::string_view text = rhost::char_bytes(name);
      for (SEXP earlier : names_) {
        if (rhost::char_bytes(earlier) == text) fail("`routers` has more than one router for " + quoted(text));
      }
      SEXP element =
          ALTREP(routers) == 0 ? VECTOR_ELT(routers, i) : cpp11::unwind_protect([&] { return VECTOR_ELT(routers, i); });
      auto router = as_router(element);
      if (auto* error = std::get_if<rhost::ConversionError>(&router)) {
        fail("`routers$" + std::string(text) + "` is not a router: " + error->message);
      }
      names_.push_back(name);
      routers_.push_back(std::get<BrindleRouter*>(router));
    }
  }

  std::size_t size() const { return routers_.size(); }
  SEXP name_char(std::size_t i) const { return names_[i]; }
  std::string_view name(std::size_t i) const { return rhost::char_bytes(names_[i]); }
  BrindleRouter& router(std::size_t i) const { return *routers_[i]; }
  std::size_t find(std::string_view method) const {
    for (std::size_t i = 0; i < size(); ++i) {
      if (name(i) == method) return i;
    }
    return kNone;
  }

 private:
  turnout::SmallVector<SEXP, 8> names_;
  turnout::SmallVector<BrindleRouter*, 8> routers_;
};

bool finds(BrindleRouter& router, std::string_view path) {
  const BrindleRouter::Use use(router, false);
  turnout::RouteMatch match;
  return router.table().find(path, match, kRInterrupt);
}

// The methods whose routers find a path, in the order of `routers`. The
// OPTIONS router is not among them: the answer always names OPTIONS last,
// since a path's OPTIONS are answered whether or not a router has it.
struct Allowed {
  turnout::SmallVector<std::size_t, 8> methods;
  bool by_options_router = false;
  bool head_after_get = false;

  bool any() const { return !methods.empty() || by_options_router; }
};

// `skip`: a router known not to find the path.
Allowed allowed_for(const Methods& methods, std::string_view path, std::size_t skip = kNone) {
  Allowed allowed;
  allowed.head_after_get = methods.find(kHead) == kNone;
  for (std::size_t i = 0; i < methods.size(); ++i) {
    if (i == skip || !finds(methods.router(i), path)) continue;
    if (methods.name(i) == kOptions) {
      allowed.by_options_router = true;
    } else {
      allowed.methods.push_back(i);
    }
  }
  return allowed;
}

// Every method of `routers`, for OPTIONS *.
Allowed all_methods(const Methods& methods) {
  Allowed allowed;
  allowed.head_after_get = methods.find(kHead) == kNone;
  for (std::size_t i = 0; i < methods.size(); ++i) {
    if (methods.name(i) != kOptions) allowed.methods.push_back(i);
  }
  return allowed;
}

// SAFETY: may long-jump.
SEXP alloc_allow(const Methods& methods, const Allowed& allowed) {
  std::size_t count = allowed.methods.size() + 1;
  for (std::size_t i : allowed.methods) {
    if (allowed.head_after_get && methods.name(i) == kGet) ++count;
  }
  SEXP out = Rf_protect(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(count)));
  R_xlen_t at = 0;
  for (std::size_t i : allowed.methods) {
    SET_STRING_ELT(out, at++, methods.name_char(i));
    if (allowed.head_after_get && methods.name(i) == kGet) SET_STRING_ELT(out, at++, rhost::alloc_char(kHead));
  }
  SET_STRING_ELT(out, at, rhost::alloc_char(kOptions));
  Rf_unprotect(1);
  return out;
}

rhost::ConstantStrings answer_names{"status", "id", "pattern", "params", "allow", "location", "error"};
enum Field : R_xlen_t { kStatus, kId, kPattern, kParams, kAllow, kLocation, kError };

// The statuses, each an integer vector made once and shared by every answer:
// R copies it before any change.
constexpr int kStatuses[] = {200, 204, 301, 308, 400, 404, 405};
SEXP status_values[std::size(kStatuses)] = {};

// SAFETY: may throw cpp11::unwind_exception (on a status's first use).
SEXP status_value(int status) {
  std::size_t i = 0;
  while (kStatuses[i] != status) ++i;
  if (status_values[i] == nullptr) {
    status_values[i] = cpp11::unwind_protect([&] {
      SEXP value = Rf_protect(Rf_ScalarInteger(status));
      MARK_NOT_MUTABLE(value);
      R_PreserveObject(value);
      Rf_unprotect(1);
      return value;
    });
  }
  return status_values[i];
}

// An answer that no route gives: 204 (OPTIONS), a redirect, 400, 404 or 405.
// SAFETY: may throw cpp11::unwind_exception.
SEXP plain_answer(int status, const Methods* methods = nullptr, const Allowed* allowed = nullptr,
                  const std::string* location = nullptr, url::PathProblem problem = url::PathProblem::None) {
  SEXP names = answer_names.get();
  SEXP status_sexp = status_value(status);
  return cpp11::unwind_protect([&] {
    SEXP out = Rf_protect(rhost::alloc_named_list(names));
    SET_VECTOR_ELT(out, kStatus, status_sexp);
    if (allowed != nullptr) SET_VECTOR_ELT(out, kAllow, alloc_allow(*methods, *allowed));
    if (location != nullptr) SET_VECTOR_ELT(out, kLocation, rhost::alloc_string(*location));
    if (problem != url::PathProblem::None) SET_VECTOR_ELT(out, kError, rhost::alloc_string(url::problem_text(problem)));
    Rf_unprotect(1);
    return out;
  });
}

SEXP bad_request(url::PathProblem problem) { return plain_answer(400, nullptr, nullptr, nullptr, problem); }

// A captured value: its text as it stands in the path, and where its decoded
// text is in the buffer of decoded values when it has escapes.
struct Value {
  std::string_view raw;
  std::size_t decoded_at;
  std::size_t decoded_size;
};

// The decoded values of one answer, kept between calls so that decoding
// allocates only when values outgrow it.
std::string decoded_values;

// The answer of a route found for the request.
// SAFETY: may throw cpp11::unwind_exception.
// Whether a value of `path` begins or ends inside an escape, which a pattern
// whose text after a parameter begins with a hex digit can make it do. Every
// "%" of a checked path begins an escape.
bool cuts_escape(std::string_view path, std::string_view value) {
  const auto at = static_cast<std::size_t>(value.data() - path.data());
  const std::size_t end = at + value.size();
  const auto escape_before = [&](std::size_t offset) {
    return (offset >= 1 && path[offset - 1] == '%') || (offset >= 2 && path[offset - 2] == '%');
  };
  return escape_before(at) || escape_before(end);
}

SEXP route_answer(BrindleRouter& router, const turnout::RouteMatch& match, std::string_view path, int status,
                  const Methods* methods = nullptr, const Allowed* allowed = nullptr) {
  // A value cut inside a character (possible only where a pattern's
  // parameter stands right before another) is not UTF-8 either.
  const std::size_t captured = std::min(match.name_count, match.captured.size());
  for (std::size_t i = 0; i < captured; ++i) {
    if (!match.captured[i].has_value()) return bad_request(url::PathProblem::NotUtf8);
  }
  turnout::SmallVector<std::uint32_t, 8> names;
  turnout::SmallVector<Value, 8> values;
  decoded_values.clear();
  url::PathProblem problem = url::PathProblem::None;
  match.each_param([&](std::uint32_t place, const turnout::NameSpan&, std::string_view raw) {
    if (cuts_escape(path, raw)) {
      problem = url::PathProblem::BadEscape;
      return false;
    }
    Value value{raw, 0, 0};
    if (url::has_escape(raw)) {
      value.decoded_at = decoded_values.size();
      url::append_decoded(decoded_values, raw);
      value.decoded_size = decoded_values.size() - value.decoded_at;
      // The path as a whole decodes to UTF-8, but a value may end inside an
      // encoded character that the pattern's text completes.
      if (url::cuts_character(std::string_view(decoded_values).substr(value.decoded_at))) {
        problem = url::PathProblem::NotUtf8;
      }
    }
    names.push_back(place);
    values.push_back(value);
    return problem == url::PathProblem::None;
  });
  if (problem != url::PathProblem::None) return bad_request(problem);
  const auto text_of = [&](const Value& value) {
    return url::has_escape(value.raw) ? std::string_view(decoded_values).substr(value.decoded_at, value.decoded_size)
                                      : value.raw;
  };
  // The path has no dot segment, but a parameter inside a segment can still
  // take "." or ".." from it ("/:name.zip" and "/...zip").
  for (const Value& value : values) {
    if (url::has_dot_piece(text_of(value))) return bad_request(url::PathProblem::DotValue);
  }

  SEXP field_names = answer_names.get();
  SEXP status_sexp = status_value(status);
  const std::string pattern = route_pattern(router.table(), match.id);
  return cpp11::unwind_protect([&] {
    SEXP out = Rf_protect(rhost::alloc_named_list(field_names));
    SET_VECTOR_ELT(out, kStatus, status_sexp);
    SEXP id = Rf_allocVector(STRSXP, 1);
    SET_VECTOR_ELT(out, kId, id);
    SEXP kept = value_string(router, match);
    SET_STRING_ELT(id, 0, kept != nullptr ? kept : rhost::alloc_char(match.value()));
    SET_VECTOR_ELT(out, kPattern, rhost::alloc_string(pattern));
    const auto count = static_cast<R_xlen_t>(values.size());
    SEXP params = Rf_allocVector(VECSXP, count);
    SET_VECTOR_ELT(out, kParams, params);
    SEXP keys = Rf_allocVector(STRSXP, count);
    Rf_setAttrib(params, R_NamesSymbol, keys);
    for (R_xlen_t i = 0; i < count; ++i) {
      const turnout::NameSpan& span = match.name_pool[names[i]];
      const std::string_view name(match.name_bytes + span.offset, span.size);
      SEXP name_kept = name_string(router, match, names[i], name);
      SET_STRING_ELT(keys, i, name_kept != nullptr ? name_kept : rhost::alloc_char(name));
      SET_VECTOR_ELT(params, i, rhost::alloc_string(text_of(values[i])));
    }
    if (allowed != nullptr) SET_VECTOR_ELT(out, kAllow, alloc_allow(*methods, *allowed));
    Rf_unprotect(1);
    return out;
  });
}

// The path with its final "/" taken off, or put on; empty when there is no
// such form, or when it would begin with "//" or "/\", which a browser reads
// as the address of another server.
std::string other_form(std::string_view path) {
  if (path.size() <= 1) return {};
  std::string other(path.back() == '/' ? path.substr(0, path.size() - 1) : path);
  if (path.back() != '/') other += '/';
  if (other.size() >= 2 && (other[1] == '/' || other[1] == '\\')) return {};
  return other;
}

SEXP redirect(int status, const std::string& target) {
  std::string location;
  url::append_location(location, target);
  return plain_answer(status, nullptr, nullptr, &location);
}

SEXP route_request(RValue routers_arg, RValue method_arg, RValue path_arg, RValue dots_arg, RValue slash_arg) {
  const Methods methods(routers_arg.sexp);
  const std::string_view method = text_arg(method_arg.sexp, "`method` must be a single string, such as \"GET\"");
  std::string_view path =
      text_arg(path_arg.sexp, "`path` must be a single string: the request's path, still percent-encoded");
  const bool remove_dots =
      second_choice(dots_arg.sexp, "reject", "remove", "`dot_segments` must be \"reject\" or \"remove\"");
  const bool strict_slash =
      second_choice(slash_arg.sexp, "redirect", "strict", "`trailing_slash` must be \"redirect\" or \"strict\"");
  const bool options = method == kOptions;

  if (options && path == "*") {
    const Allowed allowed = all_methods(methods);
    return plain_answer(204, &methods, &allowed);
  }
  std::string normalized;
  if (remove_dots && !path.empty() && path[0] == '/' && url::has_dot_segment(path)) {
    normalized = url::remove_dot_segments(path);
    path = normalized;
  }
  const url::PathProblem problem = url::check_path(path);
  if (problem != url::PathProblem::None) return bad_request(problem);

  // The request's own router: HEAD's is GET's unless HEAD has one.
  std::size_t own = methods.find(method);
  if (own == kNone && method == kHead) own = methods.find(kGet);
  if (own != kNone) {
    BrindleRouter& router = methods.router(own);
    const BrindleRouter::Use use(router, false);
    turnout::RouteMatch match;
    if (router.table().find(path, match, kRInterrupt)) {
      if (!options) return route_answer(router, match, path, 200);
      const Allowed allowed = allowed_for(methods, path);
      return route_answer(router, match, path, 200, &methods, &allowed);
    }
  }

  if (options) {
    const Allowed allowed = allowed_for(methods, path, own);
    if (allowed.any()) return plain_answer(204, &methods, &allowed);
  }
  if (!strict_slash) {
    const std::string other = other_form(path);
    if (!other.empty()) {
      bool found = false;
      if (options) {
        found = allowed_for(methods, other).any();
      } else if (own != kNone) {
        found = finds(methods.router(own), other);
      }
      // 308 makes a client repeat the method and body; GET and HEAD have
      // none, and 301 is what every client knows.
      if (found) return redirect(method == kGet || method == kHead ? 301 : 308, other);
    }
  }
  if (!options) {
    const Allowed allowed = allowed_for(methods, path, own);
    if (allowed.any()) return plain_answer(405, &methods, &allowed);
  }
  return plain_answer(404);
}

// router_url()

struct Given {
  std::string_view name;
  std::string_view value;
};

// R code passes the names and values as two character vectors of one length.
std::vector<Given> given_values(SEXP names, SEXP values) {
  constexpr char kShape[] = "`params` must be a named list of values";
  if (TYPEOF(names) != STRSXP || TYPEOF(values) != STRSXP) throw rhost::UserError{kShape};
  const R_xlen_t count = rhost::length_of(names);
  if (rhost::length_of(values) != count) throw rhost::UserError{kShape};
  std::vector<Given> given;
  for (R_xlen_t i = 0; i < count; ++i) {
    SEXP name = rhost::string_elt(names, i);
    SEXP value = rhost::string_elt(values, i);
    if (name == R_NaString || value == R_NaString) throw rhost::UserError{kShape};
    given.push_back(Given{rhost::char_bytes(name), rhost::char_bytes(value)});
  }
  return given;
}

const Given* given_for(const std::vector<Given>& given, std::string_view name) {
  for (const Given& g : given) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

bool needs_value(turnout::ParamKind kind) {
  return kind == turnout::ParamKind::Normal || kind == turnout::ParamKind::OneOrMore;
}

bool keeps_slash(turnout::ParamKind kind) {
  return kind == turnout::ParamKind::OneOrMore || kind == turnout::ParamKind::ZeroOrMore ||
         kind == turnout::ParamKind::ZeroOrMoreSegment;
}

// Why a route does not take the values given, or nothing when it does: every
// name given must be one of its parameters, and every parameter that cannot
// be empty needs a value that is not.
std::string fit_problem(const turnout::PatternTokens& tokens, const std::vector<Given>& given) {
  for (const Given& g : given) {
    const bool known = std::any_of(tokens.begin(), tokens.end(), [&](const turnout::PatternToken& token) {
      const auto* parameter = std::get_if<turnout::Parameter>(&token);
      return parameter != nullptr && turnout::param_name_text(parameter->name) == g.name;
    });
    if (!known) return "has no parameter `" + std::string(g.name) + "`";
  }
  for (const turnout::PatternToken& token : tokens) {
    const auto* parameter = std::get_if<turnout::Parameter>(&token);
    if (parameter == nullptr || !needs_value(parameter->kind)) continue;
    const std::string_view name = turnout::param_name_text(parameter->name);
    const Given* g = given_for(given, name);
    if (g == nullptr) return "needs a value for `" + std::string(name) + "`";
    if (g->value.empty()) return "needs a value for `" + std::string(name) + "` that is not empty";
  }
  return {};
}

std::string build_path(const turnout::PatternTokens& tokens, const std::vector<Given>& given) {
  std::string path;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (const auto* text = std::get_if<turnout::String>(&tokens[i])) {
      path += text->bytes;
      continue;
    }
    const auto& parameter = std::get<turnout::Parameter>(tokens[i]);
    const Given* g = given_for(given, turnout::param_name_text(parameter.name));
    // A value that held the first byte of the text after it would end where
    // that byte stands.
    int also = -1;
    if (i + 1 < tokens.size()) {
      if (const auto* next = std::get_if<turnout::String>(&tokens[i + 1])) {
        also = static_cast<unsigned char>(next->bytes[0]);
      }
    }
    if (g != nullptr) url::append_encoded(path, g->value, keeps_slash(parameter.kind), also);
  }
  return path;
}

// Routes `path` as route_request() would and fails unless it reaches `route`
// with the values given.
void check_round_trip(BrindleRouter& router, std::size_t route, const std::vector<Given>& given,
                      const std::string& path, const std::string& pattern) {
  const std::string made = "the values make the path " + quoted(path) + " for route " + quoted(pattern);
  const url::PathProblem problem = url::check_path(path);
  if (problem != url::PathProblem::None) {
    fail(made + ", which route_request() answers with 400: " + url::problem_text(problem));
  }
  const turnout::Turnout& table = router.table();
  turnout::RouteMatch match;
  if (!table.find(path, match, kRInterrupt)) fail(made + ", which reaches no route");
  if (match.id != route) {
    fail(made + ", which reaches route " + quoted(route_pattern(table, match.id)) + " (handler id " +
         quoted(match.value()) + ") instead");
  }
  std::size_t k = 0;
  std::string decoded;
  for (const turnout::PatternToken& token : table.tokens(route)) {
    const auto* parameter = std::get_if<turnout::Parameter>(&token);
    if (parameter == nullptr) continue;
    const std::string_view name = turnout::param_name_text(parameter->name);
    const Given* g = given_for(given, name);
    const std::string_view wanted = g != nullptr ? g->value : std::string_view();
    decoded.clear();
    const bool has = k < match.captured.size() && match.captured[k].has_value();
    // Decoded, such a value could equal the one given all the same.
    if (has && cuts_escape(path, *match.captured[k])) {
      fail(made + ", which route_request() answers with 400: the value of `" + std::string(name) +
           "` would begin or end inside a percent-escape");
    }
    if (has) url::append_decoded(decoded, *match.captured[k]);
    if (has && url::has_dot_piece(decoded)) {
      fail(made + ", which route_request() answers with 400: the value of `" + std::string(name) + "` would be " +
           quoted(decoded));
    }
    if (!has || decoded != wanted) {
      fail(made + ", from which route_request() reads `" + std::string(name) + "` as " +
           (has ? quoted(decoded) : std::string("no text")) + " instead");
    }
    ++k;
  }
}

std::string router_url(BrindleRouter& router, std::string_view id, RValue names_arg, RValue values_arg) {
  const std::vector<Given> given = given_values(names_arg.sexp, values_arg.sexp);
  const BrindleRouter::Use use(router, false);
  const turnout::Turnout& table = router.table();
  std::vector<std::size_t> routes;
  for (std::size_t route = 0; route < table.id(); ++route) {
    if (table.value(route) == id) routes.push_back(route);
  }
  if (routes.empty()) fail("no route has the handler id " + quoted(id));

  // The first route added with the id that takes the values.
  std::string problems;
  for (std::size_t route : routes) {
    const std::string problem = fit_problem(table.tokens(route), given);
    const std::string pattern = route_pattern(table, route);
    if (problem.empty()) {
      std::string path = build_path(table.tokens(route), given);
      check_round_trip(router, route, given, path, pattern);
      return path;
    }
    if (routes.size() == 1) fail("route " + quoted(pattern) + " (handler id " + quoted(id) + ") " + problem);
    problems += problems.empty() ? "" : "; ";
    problems += quoted(pattern) + " " + problem;
  }
  fail("none of the " + std::to_string(routes.size()) + " routes with the handler id " + quoted(id) +
       " takes these values: " + problems);
}

}  // namespace

SideRoutine route_request_routine() { return side_routine<kRouteRequest, route_request>(); }
SideRoutine router_url_routine() { return side_routine<kRouterUrl, router_url>(); }

}  // namespace brindle
