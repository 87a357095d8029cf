# Shared settings and helper functions for every target of the tree.

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)

set(KV_SOURCE_DIR ${CMAKE_SOURCE_DIR})

add_library(kv_settings INTERFACE)
target_compile_options(kv_settings INTERFACE -Wall -Wextra)
target_include_directories(kv_settings INTERFACE ${CMAKE_SOURCE_DIR})

option(KV_SANITIZE "Native build with AddressSanitizer and UBSan" OFF)
option(KV_BENCHMARKS "Build the Google Benchmark programs (native build)" OFF)
option(KV_FUZZ "Native build of the libFuzzer harnesses (clang, ASan, UBSan)" OFF)

if(WIN32)
  # ANSI text APIs, Windows 7 API level, no min/max macros.
  target_compile_definitions(kv_settings INTERFACE
    WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0800 NOMINMAX STRICT)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(KV_WINE_TESTS_DEFAULT ON)
  else()
    set(KV_WINE_TESTS_DEFAULT OFF)
  endif()
  option(KV_WINE_TESTS "Build the test programs and run them under wine64" ${KV_WINE_TESTS_DEFAULT})
  # Bridged Linux libraries (PE half in x86_64-windows/, Unix half in x86_64-unix/).
  set(KV_WINE_DLL_DIR ${CMAKE_BINARY_DIR}/wine/dlls)
  if(KV_WINE_TESTS)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-exec.in ${CMAKE_BINARY_DIR}/wine-exec @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-exec)
  endif()
else()
  if(KV_SANITIZE)
    target_compile_options(kv_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kv_settings INTERFACE -fsanitize=address,undefined)
  endif()
  if(KV_FUZZ)
    # Every library is instrumented for the fuzzer; only the harnesses link its main.
    target_compile_options(kv_settings INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(kv_settings INTERFACE -fsanitize=address,undefined)
  endif()
endif()

# kv_portable_library(<name> <sources...>): code without Windows headers, built in every build.
function(kv_portable_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC kv_settings)
endfunction()

# kv_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>])
# One GoogleTest program = one CTest test. Under the Windows build it runs through wine-exec
# after the prefix fixture has prepared the private Wine prefix.
function(kv_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE kv_settings ${T_LIBS} kv_gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix)
    target_link_options(${name} PRIVATE -mconsole)
  endif()
endfunction()

# Adds every immediate sub-folder that holds a CMakeLists.txt, in name order; each folder
# decides for itself what it builds natively and what only for Windows.
function(kv_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# kv_add_filter_module(<name> DEF <file.def> SOURCES <files...> [LIBS <targets...>])
# An in-process COM server and DirectShow filter module "<name>.ax".
function(kv_add_filter_module name)
  cmake_parse_arguments(M "" "DEF" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES} ${M_DEF})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".ax")
  target_link_libraries(${name} PRIVATE kv_settings ${M_LIBS} ole32 oleaut32 uuid strmiids winmm)
  target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup)
endfunction()
