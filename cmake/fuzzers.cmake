# The fuzzers need clang, so they are a project of their own (fuzz/), built from here; a short run
# of each is a test, and make fuzz runs them longer.
include(ExternalProject)
find_program(CLANGXX clang++ REQUIRED)
ExternalProject_Add(fuzzers
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
    BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)

set(FUZZ_SECONDS 10 CACHE STRING "how long each fuzzer runs as a test")
math(EXPR FUZZ_TIMEOUT "${FUZZ_SECONDS} + 60")
foreach(name ${FUZZERS})
    # New inputs go into a scratch folder; the checked-in corpus is only read.
    add_test(NAME Fuzz.${name}
             COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                     ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh ${CMAKE_BINARY_DIR}/fuzz/fuzz_${name}
                     ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name} ${CMAKE_BINARY_DIR}/fuzz-work/${name}
                     ${FUZZ_SECONDS})
    set_tests_properties(Fuzz.${name} PROPERTIES TIMEOUT ${FUZZ_TIMEOUT})
endforeach()

# make fuzz: every fuzzer at once for FUZZ_SECONDS (an environment variable, 300 unless given).
add_custom_target(fuzz
                  COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz_all.sh ${CMAKE_BINARY_DIR} ${FUZZERS}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} USES_TERMINAL DEPENDS fuzzers)
