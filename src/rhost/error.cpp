#include "rhost/error.h"

#include <cstdlib>
#include <cstring>

#include "rhost/r.h"

namespace rhost {
namespace {

char* error_text = nullptr;

// Used when there is no memory left to copy a message into.
constexpr char kNoMemoryText[] = "out of memory while reporting an error";

}  // namespace

void store_error_text(std::initializer_list<std::string_view> parts) noexcept {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  char* text = static_cast<char*>(std::malloc(size + 1));
  if (text != nullptr) {
    char* at = text;
    for (std::string_view part : parts) {
      if (!part.empty()) std::memcpy(at, part.data(), part.size());
      at += part.size();
    }
    *at = '\0';
  }
  std::free(error_text);
  error_text = text;
}

void raise_stored_error() {
  // The text is always an argument, never the format: a "%" in it is data.
  Rf_error("%s", error_text != nullptr ? error_text : kNoMemoryText);
}

}  // namespace rhost
