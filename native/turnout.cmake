# The route engine as a static library, for every standalone build (tests,
# benchmarks, fuzzers). Include it from a CMakeLists.txt; it defines the
# target `turnout`, and turnout_library() for a variant of it. It sees no R
# header.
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
# node.cpp alone decides where node blocks come from; the rest is compiled
# once for every variant.
set(TURNOUT_NODE_SOURCE ${TURNOUT_SRC_DIR}/turnout/node.cpp)
list(REMOVE_ITEM TURNOUT_SOURCES ${TURNOUT_NODE_SOURCE})

set(TURNOUT_OPTIONS -Wall -Wextra -pedantic -Wshadow)
if(TURNOUT_WERROR)
  list(APPEND TURNOUT_OPTIONS -Werror)
endif()
if(TURNOUT_SANITIZE)
  list(APPEND TURNOUT_OPTIONS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()

add_library(turnout_common OBJECT ${TURNOUT_SOURCES})
target_include_directories(turnout_common PUBLIC ${TURNOUT_SRC_DIR})
target_compile_options(turnout_common PUBLIC ${TURNOUT_OPTIONS})

# turnout_library(NAME [DEFINITION...]): the engine, its node.cpp compiled
# with the definitions given.
function(turnout_library name)
  add_library(${name} STATIC ${TURNOUT_NODE_SOURCE} $<TARGET_OBJECTS:turnout_common>)
  target_include_directories(${name} PUBLIC ${TURNOUT_SRC_DIR})
  target_compile_options(${name} PUBLIC ${TURNOUT_OPTIONS})
  if(TURNOUT_SANITIZE)
    target_link_options(${name} PUBLIC -fsanitize=address,undefined)
  endif()
  if(ARGN)
    target_compile_definitions(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# Node blocks from the pool, as in the package.
turnout_library(turnout)
