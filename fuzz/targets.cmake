# The fuzz targets, as fuzz/targets.txt lists them. Each body is built two
# ways: with libFuzzer and the sanitizers for searching (fuzz/CMakeLists.txt),
# and with the ordinary compiler as a replay of its committed corpus, which
# runs with the engine's native tests. Needs the target `turnout` only: the
# harness they share with the native tests is plain C++.
set(BRINDLE_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
file(STRINGS ${BRINDLE_FUZZ_DIR}/targets.txt BRINDLE_FUZZ_LINES REGEX "^[a-z]")
set(BRINDLE_FUZZ_TARGETS)
foreach(line IN LISTS BRINDLE_FUZZ_LINES)
  string(REGEX REPLACE " .*" "" name "${line}")
  list(APPEND BRINDLE_FUZZ_TARGETS ${name})
endforeach()

function(brindle_fuzz_executable name target)
  add_executable(${target} ${BRINDLE_FUZZ_DIR}/${name}_fuzzer.cpp ${ARGN})
  target_include_directories(${target} PRIVATE ${BRINDLE_FUZZ_DIR} ${BRINDLE_FUZZ_DIR}/../native/tests)
  target_link_libraries(${target} PRIVATE turnout)
endfunction()

function(brindle_add_fuzz_replays)
  foreach(name IN LISTS BRINDLE_FUZZ_TARGETS)
    brindle_fuzz_executable(${name} ${name}_replay ${BRINDLE_FUZZ_DIR}/replay_main.cpp)
    add_test(NAME fuzz_corpus_${name} COMMAND ${name}_replay ${BRINDLE_FUZZ_DIR}/corpus/${name})
  endforeach()
endfunction()
