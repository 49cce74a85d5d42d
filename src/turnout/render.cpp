#include "turnout/render.h"

#include <cstdio>

#include "turnout/lib.h"
#include "turnout/unicode_tables.h"
#include "turnout/utf8.h"

namespace turnout {
namespace {

constexpr std::string_view kRouteMark = " \u2022";
constexpr std::string_view kBranch = "\u251c\u2500\u2500";
constexpr std::string_view kLastBranch = "\u2514\u2500\u2500";
constexpr std::string_view kIndent = "\u2502  ";
constexpr std::string_view kLastIndent = "   ";

template <typename Sink>
void write_quoted(Sink& sink, std::string_view text) {
  std::string encoded;
  sink.put('"');
  decode_utf8_lossy(text, [&](char32_t c) {
    switch (c) {
      case '"': sink.put("\\\""); return;
      case '\\': sink.put("\\\\"); return;
      case '\n': sink.put("\\n"); return;
      case '\r': sink.put("\\r"); return;
      case '\t': sink.put("\\t"); return;
      case 0: sink.put("\\0"); return;
      default: break;
    }
    if (!is_printable(c) || is_grapheme_extend(c)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
      sink.put(std::string_view(hex));
      return;
    }
    encoded.clear();
    encode_utf8(c, encoded);
    sink.put(std::string_view(encoded));
  });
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
  decode_utf8_lossy(node.key, [&](char32_t c) {
    if (c == ':' || c == '?' || c == '+') sink.put('\\');
    encoded.clear();
    encode_utf8(c, encoded);
    sink.put(std::string_view(encoded));
  });
}

template <typename Sink>
void write_node_line(Sink& sink, const Node& node) {
  write_key(sink, node);
  if (node.has_route()) {
    sink.put(kRouteMark);
    sink.put(std::to_string(node.route));
  }
  sink.put('\n');
}

// The drawing of the tree, depth first with an explicit stack: each level
// below the root indents its children by one more pad piece.
template <typename Sink>
void write_tree(Sink& sink, const Node& root) {
  struct Level {
    const Node* node;
    std::size_t next;  // next child to draw, literals first, then parameters
  };
  std::vector<Level> stack;
  sink.put('\n');
  write_node_line(sink, root);
  stack.push_back(Level{&root, 0});
  while (!stack.empty()) {
    Level& level = stack.back();
    const Node& node = *level.node;
    const std::size_t literal_count = node.literals.size();
    const std::size_t count = literal_count + node.parameters.size();
    const bool is_root = stack.size() == 1;
    if (level.next == count) {
      stack.pop_back();
      if (!is_root) sink.pop_pad();
      continue;
    }
    const std::size_t i = level.next++;
    const Node& child = i < literal_count ? node.literals[i] : node.parameters[i - literal_count];
    // Only the very last child of a node gets the corner: literal children
    // followed by parameter children never end in one.
    const bool last = i + 1 == count;
    const std::string_view space = is_root ? "" : " ";
    sink.put_pad();
    sink.put(space);
    sink.put(last ? kLastBranch : kBranch);
    sink.put(' ');
    write_node_line(sink, child);
    std::string piece(space);
    piece += last ? kLastIndent : kIndent;
    sink.push_pad(piece);
    stack.push_back(Level{&child, 0});
  }
}

template <typename Sink>
void write_table(Sink& sink, const Turnout& table) {
  sink.put("Turnout { id: ");
  sink.put(std::to_string(table.id()));
  sink.put(", routes: [");
  bool first = true;
  for (const Route& route : table.routes()) {
    if (!first) sink.put(", ");
    first = false;
    sink.put('(');
    write_quoted(sink, route.value);
    sink.put(", [");
    for (std::size_t i = 0; i < route.tokens.size(); ++i) {
      if (i != 0) sink.put(", ");
      write_token(sink, route.tokens[i]);
    }
    sink.put("])");
  }
  sink.put("], node: ");
  write_tree(sink, table.node());
  sink.put(" }");
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::string out;
  StringSink sink(out);
  write_quoted(sink, text);
  return out;
}

std::string Turnout::debug_text(std::size_t max_size) const {
  CountingSink counter(max_size);
  write_table(counter, *this);
  std::string out;
  out.reserve(counter.size());
  StringSink sink(out);
  write_table(sink, *this);
  return out;
}

}  // namespace turnout
