#ifndef TURNOUT_RENDER_H
#define TURNOUT_RENDER_H

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "turnout/parser.h"

namespace turnout {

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

// A value between double quotes, escaped so that every character shows.
std::string quote_text(std::string_view text);

}  // namespace turnout

#endif
