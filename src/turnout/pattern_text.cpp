#include "turnout/pattern_text.h"

#include <cstddef>
#include <string_view>
#include <variant>

#include "turnout/utf8.h"

namespace turnout {
namespace {

// What a literal token holds, which decides how it can be written.
enum class Holds {
  Backslash,  // text that begins with a backslash
  Marker,     // one of ":", "*" and "+" alone
  One,        // any other single character
  Several,    // several characters, none of them special
  Loose,      // several with a special one among them (no pattern gives that)
};

bool is_special(char c) { return c == ':' || c == '*' || c == '+' || c == '\\'; }

Holds holds(std::string_view text) {
  if (!text.empty() && text[0] == '\\') return Holds::Backslash;
  // A byte that does not decode counts as one character, as the parser takes it.
  const bool one = text.size() <= 1 || utf8_sequence_length(text, 0) == text.size();
  if (one) return text == ":" || text == "*" || text == "+" ? Holds::Marker : Holds::One;
  for (char c : text) {
    if (is_special(c)) return Holds::Loose;
  }
  return Holds::Several;
}

enum class Form { Verbatim, Escaped, EveryMarkerEscaped };

const String* text_at(const PatternTokens& tokens, std::size_t i) {
  return i < tokens.size() ? std::get_if<String>(&tokens[i]) : nullptr;
}

// Whether text right after parameter `before` is read as text as it stands.
// After a named Normal parameter only a character that ends a name may come
// first; after an Optional or ZeroOrMore parameter that follows a "/", a "/"
// would make the parameter a whole segment.
bool verbatim_after(const Parameter& before, bool before_follows_slash, std::string_view text) {
  const char first = text.empty() ? '\0' : text[0];
  if (std::holds_alternative<Named>(before.name) && before.kind == ParamKind::Normal) {
    if (first != '-' && first != '.' && first != '/' && first != '~') return false;
  }
  if ((before.kind == ParamKind::Optional || before.kind == ParamKind::ZeroOrMore) && before_follows_slash &&
      first == '/') {
    return false;
  }
  return true;
}

// Whether an escape of `escaped` takes just its own bytes when `text` follows
// it: the parser's escape takes a whole UTF-8 character, so a byte that does
// not decode alone may decode with the bytes after it.
bool escape_ends_before(std::string_view escaped, std::string_view text) {
  std::string joined(escaped);
  joined.append(text.substr(0, 4));
  const std::size_t length = utf8_sequence_length(joined, 0);
  return (length == 0 ? 1 : length) == escaped.size();
}

// How literal token `i` is written, given how the one before it was.
Form form_of(const PatternTokens& tokens, std::size_t i, Holds what, Form previous_form, Holds previous_holds) {
  switch (what) {
    case Holds::Several: return Form::Verbatim;
    case Holds::Backslash:
    case Holds::Marker: return Form::Escaped;
    case Holds::Loose: return Form::EveryMarkerEscaped;
    case Holds::One: break;
  }
  // A character before text of several must stand alone: an escape ends its token.
  if (const String* next = text_at(tokens, i + 1); next != nullptr && holds(next->bytes) == Holds::Several) {
    return Form::Escaped;
  }
  if (i == 0) return Form::Verbatim;
  const std::string_view text = std::get<String>(tokens[i]).bytes;
  if (const Parameter* before = std::get_if<Parameter>(&tokens[i - 1])) {
    const String* two_before = i >= 2 ? text_at(tokens, i - 2) : nullptr;
    const bool follows_slash = two_before != nullptr && !two_before->bytes.empty() && two_before->bytes.back() == '/';
    return verbatim_after(*before, follows_slash, text) ? Form::Verbatim : Form::Escaped;
  }
  // Text after text: the earlier must have ended where this begins. An escape
  // of one character ends its token, so what follows it may stand as it is;
  // anything else would run on into this character.
  const bool ended = previous_form == Form::Escaped && previous_holds != Holds::Backslash &&
                     escape_ends_before(std::get<String>(tokens[i - 1]).bytes, text);
  return ended ? Form::Verbatim : Form::Escaped;
}

const char* suffix_of(ParamKind kind) {
  switch (kind) {
    case ParamKind::Normal: return "";
    case ParamKind::Optional:
    case ParamKind::OptionalSegment: return "?";
    case ParamKind::OneOrMore: return "+";
    case ParamKind::ZeroOrMore:
    case ParamKind::ZeroOrMoreSegment: return "*";
  }
  return "";
}

}  // namespace

std::string pattern_text(const PatternTokens& tokens, const InterruptCheck& interrupt) {
  std::string out;
  Form previous_form = Form::Verbatim;
  Holds previous_holds = Holds::Several;
  constexpr std::size_t kTokensBetweenChecks = kInterruptEvery / 16;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i % kTokensBetweenChecks == kTokensBetweenChecks - 1) interrupt();
    if (const Parameter* parameter = std::get_if<Parameter>(&tokens[i])) {
      if (const Index* index = std::get_if<Index>(&parameter->name)) {
        // The marker alone: the parser numbers unnamed parameters itself.
        out.push_back(index->name.empty() ? (parameter->kind == ParamKind::OneOrMore ? '+' : '*') : index->name[0]);
      } else {
        out.push_back(':');
        out += std::get<Named>(parameter->name).name;
        out += suffix_of(parameter->kind);
      }
      continue;
    }
    const std::string& text = std::get<String>(tokens[i]).bytes;
    const Holds what = holds(text);
    const Form form = form_of(tokens, i, what, previous_form, previous_holds);
    switch (form) {
      case Form::Verbatim: out += text; break;
      case Form::Escaped:
        out.push_back('\\');
        out += text;
        break;
      case Form::EveryMarkerEscaped:
        for (char c : text) {
          if (is_special(c)) out.push_back('\\');
          out.push_back(c);
        }
        break;
    }
    previous_form = form;
    previous_holds = what;
  }
  return out;
}

}  // namespace turnout
