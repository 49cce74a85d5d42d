# The debug forms of tokens, as the route table's text writes them.
bytes_text <- function(x) {
  vapply(enc2utf8(x), function(text) {
    paste0("[", paste(as.integer(charToRaw(text)), collapse = ", "), "]")
  }, character(1), USE.NAMES = FALSE)
}
lit <- function(text) sprintf("String(%s)", bytes_text(text))
named <- function(name, kind = "Normal") sprintf("Parameter(Named(%s), %s)", bytes_text(name), kind)
unnamed <- function(number, name, kind) {
  sprintf("Parameter(Index(%d, %s), %s)", number, bytes_text(name), kind)
}

router_with <- function(patterns, ids = patterns) {
  r <- create_router()
  for (i in seq_along(patterns)) router_add_path(r, patterns[[i]], ids[[i]])
  r
}

# The drawing of the route tree, one element per line.
tree_lines <- function(router) {
  text <- format_router(router)
  drawing <- sub("(?s)^.*?, node: \n", "", text, perl = TRUE)
  strsplit(sub("\n }$", "", drawing), "\n", fixed = TRUE)[[1]]
}

# The route list of the table's text, between "routes: [" and "], node:".
routes_text <- function(router) {
  sub("(?s)^Turnout \\{ id: \\d+, routes: \\[(.*?)\\], node: .*$", "\\1", format_router(router), perl = TRUE)
}

# Lines of a tree drawing written in ASCII: "+-- " and "`-- " are the
# branches "\u251c\u2500\u2500 " and "\u2514\u2500\u2500 ", "|" in the pad is "\u2502", and " #N" at the
# end of a line is the mark " \u2022N" of route N.
ascii_tree <- function(...) {
  lines <- c(...)
  pad <- regmatches(lines, regexpr("^[ |]*([+`]-- )?", lines))
  rest <- substring(lines, nchar(pad) + 1)
  pad <- gsub("|", "\u2502", pad, fixed = TRUE)
  pad <- sub("+-- ", "\u251c\u2500\u2500 ", pad, fixed = TRUE)
  pad <- sub("`-- ", "\u2514\u2500\u2500 ", pad, fixed = TRUE)
  paste0(pad, sub(" #([0-9]+)$", " \u2022\\1", rest))
}
