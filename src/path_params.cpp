/*
 * Parses a path pattern and gives R its parameter names and a glue template, so "/users/:user"
 * yields the key "user" and the glue "/users/{`user`}". Parsing and checks that throw come first;
 * the R list is built last, under one unwind protection.
 */
#include "path_params.h"

#include <stdexcept>
#include <string>
#include <variant>

#include "rhost/build.h"
#include "rhost/kept.h"
#include "turnout/parser.h"
#include "turnout/small_vector.h"
#include "turnout/utf8.h"

namespace brindle {
namespace {

rhost::ConstantStrings result_names{"keys", "glue"};

// Both results are marked as UTF-8 when they become R strings, so other bytes are refused here.
std::string_view checked_utf8(std::string_view text) {
  if (!turnout::is_valid_utf8(text)) throw std::domain_error("pattern token is not valid UTF-8");
  return text;
}

}  // namespace

SEXP path_params(std::string_view path) {
  turnout::PatternTokens tokens = turnout::parse_pattern(path);
  turnout::SmallVector<std::string_view, 8> keys;
  std::string glue;
  for (const turnout::PatternToken& token : tokens) {
    if (const turnout::String* text = std::get_if<turnout::String>(&token)) {
      glue += checked_utf8(text->bytes);
      continue;
    }
    std::string_view name = checked_utf8(turnout::param_name_text(std::get<turnout::Parameter>(token).name));
    keys.push_back(name);
    // Glue evaluates what stands in braces as R code; the backticks let a name that is not a
    // syntactic R name work there.
    glue += "{`";
    glue += name;
    glue += "`}";
  }
  // Checking glue covers the keys as well, since each key is contained in it and so is shorter.
  rhost::check_r_string_size(glue);
  SEXP names = result_names.get();
  return cpp11::unwind_protect([&] {
    SEXP out = Rf_protect(rhost::alloc_named_list(names));
    SET_VECTOR_ELT(out, 0, rhost::alloc_strings(keys.size(), [&](std::size_t i) { return keys[i]; }));
    SET_VECTOR_ELT(out, 1, rhost::alloc_string(glue));
    Rf_unprotect(1);
    return out;
  });
}

}  // namespace brindle
