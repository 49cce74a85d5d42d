# Writes R/wrappers.R with the installed package's own generator. Run from the
# repository root (make wrappers).
invisible(loadNamespace("brindle"))
script <- .Call("wrap__make_brindle_wrappers", TRUE, "brindle", PACKAGE = "brindle")
writeBin(charToRaw(script), file.path("R", "wrappers.R"))
