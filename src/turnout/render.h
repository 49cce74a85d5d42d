#ifndef TURNOUT_RENDER_H
#define TURNOUT_RENDER_H

#include <string>
#include <string_view>

namespace turnout {

// A value between double quotes, escaped so that every character shows.
std::string quote_text(std::string_view text);

}  // namespace turnout

#endif
