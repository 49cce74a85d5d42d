# Makevars for the sanitizer build (make test-sanitizers): AddressSanitizer
# and UndefinedBehaviorSanitizer, every finding fatal.
CXX17FLAGS = -g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all \
             -Wall -Wextra -pedantic
LDFLAGS += -fsanitize=address,undefined
