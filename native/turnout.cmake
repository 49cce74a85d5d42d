# The route engine as a static library, for every standalone build (tests,
# benchmarks, fuzzers). Include it from a CMakeLists.txt; it defines the
# target `turnout`. It sees no R header.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

option(TURNOUT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(TURNOUT_WERROR "Treat compiler warnings as errors" ON)

set(TURNOUT_SRC_DIR ${CMAKE_CURRENT_LIST_DIR}/../src)
file(GLOB TURNOUT_SOURCES CONFIGURE_DEPENDS ${TURNOUT_SRC_DIR}/turnout/*.cpp)

add_library(turnout STATIC ${TURNOUT_SOURCES})
target_include_directories(turnout PUBLIC ${TURNOUT_SRC_DIR})
target_compile_options(turnout PUBLIC -Wall -Wextra -pedantic -Wshadow)
if(TURNOUT_WERROR)
  target_compile_options(turnout PUBLIC -Werror)
endif()
if(TURNOUT_SANITIZE)
  target_compile_options(turnout PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(turnout PUBLIC -fsanitize=address,undefined)
endif()
