#include "turnout/render.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "turnout/lib.h"
#include "turnout/unicode_tables.h"
#include "turnout/utf8.h"

namespace turnout {
namespace {

// The route table's text is produced twice by the same code: once into a
// sink that only counts bytes, so that a text too large to return is refused
// before any of it is built, and once into a string. The pad that begins the
// lines of a subtree is kept as a stack of pieces.

class CountingSink {
 public:
  explicit CountingSink(std::size_t limit) : limit_(limit) {}

  void put(std::string_view text) { add(text.size()); }
  void put(char) { add(1); }
  void push_pad(std::string_view piece) {
    pieces_.push_back(static_cast<std::uint8_t>(piece.size()));
    pad_size_ += piece.size();
  }
  void pop_pad() {
    pad_size_ -= pieces_.back();
    pieces_.pop_back();
  }
  void put_pad() { add(pad_size_); }
  std::size_t size() const { return size_; }

 private:
  void add(std::size_t n) {
    // Stopping at the limit also bounds the time spent on a huge drawing.
    if (n > limit_ - size_) throw std::length_error("the route table's text is too large");
    size_ += n;
  }

  std::size_t limit_;
  std::size_t size_ = 0;
  std::size_t pad_size_ = 0;
  std::vector<std::uint8_t> pieces_;
};

class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}

  void put(std::string_view text) { out_.append(text); }
  void put(char c) { out_.push_back(c); }
  void push_pad(std::string_view piece) {
    pieces_.push_back(static_cast<std::uint8_t>(piece.size()));
    pad_.append(piece);
  }
  void pop_pad() {
    pad_.resize(pad_.size() - pieces_.back());
    pieces_.pop_back();
  }
  void put_pad() { out_.append(pad_); }
  std::size_t size() const { return out_.size(); }

 private:
  std::string& out_;
  std::string pad_;
  std::vector<std::uint8_t> pieces_;
};

// A byte string as "[47, 97]".
template <typename Sink>
void write_bytes(Sink& sink, std::string_view bytes) {
  sink.put('[');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) sink.put(", ");
    sink.put(std::to_string(static_cast<unsigned>(static_cast<unsigned char>(bytes[i]))));
  }
  sink.put(']');
}

// A token's debug form: "String([47, 97])", "Parameter(Named([105, 100]), Normal)",
// "Parameter(Index(1, [42, 49]), ZeroOrMoreSegment)".
template <typename Sink>
void write_token(Sink& sink, const PatternToken& token) {
  if (const String* text = std::get_if<String>(&token)) {
    sink.put("String(");
    write_bytes(sink, text->bytes);
    sink.put(')');
    return;
  }
  const Parameter& parameter = std::get<Parameter>(token);
  sink.put("Parameter(");
  if (const Index* index = std::get_if<Index>(&parameter.name)) {
    sink.put("Index(");
    sink.put(std::to_string(index->number));
    sink.put(", ");
    write_bytes(sink, index->name);
    sink.put(')');
  } else {
    sink.put("Named(");
    write_bytes(sink, std::get<Named>(parameter.name).name);
    sink.put(')');
  }
  sink.put(", ");
  sink.put(param_kind_name(parameter.kind));
  sink.put(')');
}

constexpr std::string_view kRouteMark = " \u2022";
constexpr std::string_view kBranch = "\u251c\u2500\u2500";
constexpr std::string_view kLastBranch = "\u2514\u2500\u2500";
constexpr std::string_view kIndent = "\u2502  ";
constexpr std::string_view kLastIndent = "   ";

// Printable ASCII that stands for itself between the quotes.
bool plain_ascii(char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// `step()` is called every so many bytes: a value can be long.
template <typename Sink, typename Step>
void write_quoted(Sink& sink, std::string_view text, Step&& step) {
  constexpr std::size_t kStepEvery = std::size_t{1} << 16;
  std::string encoded;
  sink.put('"');
  std::size_t at = 0;
  std::size_t next_step = kStepEvery;
  while (at < text.size()) {
    if (at >= next_step) {
      next_step = at + kStepEvery;
      step();
    }
    // Runs of plain ASCII, most of every id, go out whole.
    std::size_t end = at;
    while (end < text.size() && end - at < kStepEvery && plain_ascii(text[end])) ++end;
    if (end != at) {
      sink.put(text.substr(at, end - at));
      at = end;
      continue;
    }
    // One character, or one replacement for bytes that do not decode.
    std::size_t length = utf8_sequence_length(text, at);
    const bool valid = length != 0;
    if (!valid) length = detail::utf8_invalid_prefix(text, at);
    const char32_t c = valid ? detail::utf8_decode_at(text, at, length) : char32_t{0xFFFD};
    at += length;
    switch (c) {
      case '"': sink.put("\\\""); continue;
      case '\\': sink.put("\\\\"); continue;
      case '\n': sink.put("\\n"); continue;
      case '\r': sink.put("\\r"); continue;
      case '\t': sink.put("\\t"); continue;
      case 0: sink.put("\\0"); continue;
      default: break;
    }
    if (!is_printable(c) || is_grapheme_extend(c)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
      sink.put(std::string_view(hex));
      continue;
    }
    encoded.clear();
    encode_utf8(c, encoded);
    sink.put(std::string_view(encoded));
  }
  sink.put('"');
}

template <typename Sink>
void write_key(Sink& sink, const Node& node) {
  if (node.is_param) {
    static constexpr std::string_view kDrawn[kParamKindCount] = {":", "?", "??", "+", "*", "**"};
    sink.put(kDrawn[static_cast<int>(node.kind)]);
    return;
  }
  std::string encoded;
  decode_utf8_lossy(node.key(), [&](char32_t c) {
    if (c == ':' || c == '?' || c == '+') sink.put('\\');
    encoded.clear();
    encode_utf8(c, encoded);
    sink.put(std::string_view(encoded));
  });
}

template <typename Sink>
void write_node_line(Sink& sink, const Node& node, const Turnout& table) {
  write_key(sink, node);
  if (node.has_route()) {
    sink.put(kRouteMark);
    sink.put(std::to_string(table.number_at(node.route())));
  }
  sink.put('\n');
}

// Lets the host stop a long rendering: it hears from here every
// kInterruptEvery bytes of text, counted or written.
template <typename Sink>
class Pacer {
 public:
  Pacer(const Sink& sink, const InterruptCheck& interrupt) : sink_(sink), interrupt_(interrupt) {}
  void step() {
    if (sink_.size() >= next_) {
      next_ = sink_.size() + kInterruptEvery;
      interrupt_();
    }
  }

 private:
  const Sink& sink_;
  const InterruptCheck& interrupt_;
  std::size_t next_ = kInterruptEvery;
};

// The drawing of the tree, depth first with an explicit stack: each level
// below the root indents its children by one more pad piece.
template <typename Sink>
void write_tree(Sink& sink, const Turnout& table, Pacer<Sink>& pacer) {
  const Node& root = table.node();
  struct Level {
    const Node* node;
    std::size_t next;  // next child to draw, literals first, then parameters
  };
  std::vector<Level> stack;
  sink.put('\n');
  write_node_line(sink, root, table);
  stack.push_back(Level{&root, 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    const Node& node = *level.node;
    const std::size_t literal_count = node.literals.size();
    const std::size_t count = literal_count + node.parameters().size();
    const bool is_root = stack.size() == 1;
    if (level.next == count) {
      stack.pop_back();
      if (!is_root) sink.pop_pad();
      continue;
    }
    pacer.step();
    const std::size_t i = level.next++;
    const Node& child = i < literal_count ? node.literals[i] : node.parameters()[i - literal_count];
    // Only the very last child of a node gets the corner: literal children
    // followed by parameter children never end in one.
    const bool last = i + 1 == count;
    const std::string_view space = is_root ? "" : " ";
    sink.put_pad();
    sink.put(space);
    sink.put(last ? kLastBranch : kBranch);
    sink.put(' ');
    write_node_line(sink, child, table);
    std::string piece(space);
    piece += last ? kLastIndent : kIndent;
    sink.push_pad(piece);
    stack.push_back(Level{&child, 0});
  }
}

template <typename Sink>
void write_table(Sink& sink, const Turnout& table, const InterruptCheck& interrupt) {
  Pacer<Sink> pacer(sink, interrupt);
  sink.put("Turnout { id: ");
  sink.put(std::to_string(table.id()));
  sink.put(", routes: [");
  bool first = true;
  for (std::size_t id = 0; id < table.id(); ++id) {
    pacer.step();
    if (!first) sink.put(", ");
    first = false;
    sink.put('(');
    write_quoted(sink, table.value(id), [&] { pacer.step(); });
    sink.put(", [");
    const PatternTokens& tokens = table.tokens(id);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (i != 0) sink.put(", ");
      write_token(sink, tokens[i]);
      pacer.step();
    }
    sink.put("])");
  }
  sink.put("], node: ");
  write_tree(sink, table, pacer);
  sink.put(" }");
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::string out;
  StringSink sink(out);
  write_quoted(sink, text, [] {});
  return out;
}

std::string Turnout::debug_text(std::size_t max_size, const InterruptCheck& interrupt) const {
  CountingSink counter(max_size);
  write_table(counter, *this, interrupt);
  std::string out;
  out.reserve(counter.size());
  StringSink sink(out);
  write_table(sink, *this, interrupt);
  return out;
}

}  // namespace turnout
