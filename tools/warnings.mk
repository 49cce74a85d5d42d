# Extra warnings for development builds (make install); not part of the
# package, since R CMD check refuses non-portable flags in src/Makevars.
# cpp11's headers are read as system headers here, so that the warnings are
# about this package's code only.
CPP11_INCLUDE := $(shell "$(R_HOME)/bin/Rscript" -e 'cat(system.file("include", package = "cpp11"))')
CXX17FLAGS += -Wall -Wextra -pedantic -Wshadow -isystem $(CPP11_INCLUDE)
