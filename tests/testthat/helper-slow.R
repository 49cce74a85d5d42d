# Tests too slow for every run are switched on by an environment variable,
# which the hardening targets of the Makefile set.
skip_unless_enabled <- function(variable) {
  skip_if_not(identical(Sys.getenv(variable), "true"), paste0("set ", variable, "=true to run"))
}

# Bytes as an R string, whether or not they are UTF-8.
bytes <- function(...) rawToChar(as.raw(c(...)))
