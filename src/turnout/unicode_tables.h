#ifndef TURNOUT_UNICODE_TABLES_H
#define TURNOUT_UNICODE_TABLES_H

namespace turnout {

// Character properties for quoting values in the route table's text; the
// tables behind them are generated from the Unicode Character Database.
bool is_printable(char32_t c);
bool is_grapheme_extend(char32_t c);

}  // namespace turnout

#endif
