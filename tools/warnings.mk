# Extra warnings for development builds (make install); not part of the
# package, since R CMD check refuses non-portable flags in src/Makevars.
CXX17FLAGS += -Wall -Wextra -pedantic
