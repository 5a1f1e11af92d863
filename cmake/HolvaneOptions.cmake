# Warnings for our own targets (third-party code is not built here).
add_library(holvane_warnings INTERFACE)
target_compile_options(holvane_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<BOOL:${HOLVANE_WERROR}>:-Werror>)
# GCC 12's -Wrestrict fires inside libstdc++'s own string concatenation when
# optimising ("accessing 9223372036854775810 or more bytes"), a known compiler
# fault with no fault of ours behind it; it hid real warnings in Release logs.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(holvane_warnings INTERFACE -Wno-restrict)
endif()

# Sanitizers instrument everything, tests and tools included.
if(HOLVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HOLVANE_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
elseif(HOLVANE_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(HOLVANE_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT HOLVANE_SANITIZE STREQUAL "")
  message(FATAL_ERROR "HOLVANE_SANITIZE must be empty, 'address' or 'thread'")
endif()
