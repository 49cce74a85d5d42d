# Makevars for the sanitizer build (make test-sanitizers): AddressSanitizer
# and UndefinedBehaviorSanitizer, every finding fatal. cpp11's headers are
# system headers here, as in tools/warnings.mk.
CPP11_INCLUDE := $(shell "$(R_HOME)/bin/Rscript" -e 'cat(system.file("include", package = "cpp11"))')
CXX17FLAGS = -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all \
             -Wall -Wextra -pedantic -Wshadow -isystem $(CPP11_INCLUDE)
LDFLAGS += -fsanitize=address,undefined
