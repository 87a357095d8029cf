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
  set_target_properties(${name} PROPERTIES KV_PORTABLE ON)
endfunction()

# The seconds the longer Windows tests take (tests/wine-test-costs.txt, from a run at -j8):
# CTest starts the longest first by them in a tree that has no timings of its own yet, as in
# a fresh clone, instead of meeting the long tests last in the order they were declared.
if(WIN32 AND EXISTS ${CMAKE_SOURCE_DIR}/tests/wine-test-costs.txt)
  file(STRINGS ${CMAKE_SOURCE_DIR}/tests/wine-test-costs.txt kv_cost_lines REGEX "^[A-Za-z0-9_]+ +[0-9.]+$")
  foreach(line IN LISTS kv_cost_lines)
    string(REGEX REPLACE " +" ";" line "${line}")
    list(GET line 0 kv_cost_name)
    list(GET line 1 kv_cost_seconds)
    set_property(GLOBAL PROPERTY KV_TEST_COST_${kv_cost_name} ${kv_cost_seconds})
  endforeach()
endif()

# kv_set_test_cost(<test>): the test's COST from that table, for a test of the current folder.
function(kv_set_test_cost name)
  get_property(cost GLOBAL PROPERTY KV_TEST_COST_${name})
  if(cost)
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
endfunction()

# kv_add_test(<name> SOURCES <files...> | PROGRAM <test target>
#             [LIBS <targets...>] [LABELS <labels...>] [TIMEOUT <s>] [FILTER <gtest filter>]
#             [LOCKS <names...>] [MODULES <targets...>] [ENVIRONMENT <VAR=value...>]
#             [APP_DEFAULTS <"Key/Value=Data"...>])
# One GoogleTest program = one CTest test (PROGRAM runs another test's program again, with
# FILTER choosing its cases, for cases that need a process of their own). Under the Windows
# build it runs through wine-exec after the wine_prefix fixture has prepared the prefix, with
# a data folder of its own (KV_TEST_NAME). Windows-only options, ignored natively:
#   LOCKS         prefix state the test changes while it runs (e.g. compressor_categories,
#                 dvd_navigator, capture_devices): a CTest resource lock each. Two names
#                 instead ask for a screen of the test's own (a display, a prefix and a Wine
#                 server) out of the run's `screens` resource, see scripts/with-wine:
#                 `screen` for windows that take the focus or read the screen, `options` for
#                 a test that writes the program's option store (the prefix's registry).
#                 A test with a screen of its own needs no lock: no one shares its prefix.
#   MODULES       targets the program loads at run time (filter modules, bridges, helper
#                 programs) that are built with it when it is built alone.
#   APP_DEFAULTS  Wine settings for this program alone, below Wine's AppDefaults key, e.g.
#                 "X11 Driver/Managed=N" or "DllOverrides/wmvcore=native".
function(kv_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT;PROGRAM;FILTER" "SOURCES;LIBS;LABELS;LOCKS;MODULES;ENVIRONMENT;APP_DEFAULTS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_PROGRAM)
    set(program ${T_PROGRAM})
  else()
    set(program ${name})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE kv_settings ${T_LIBS} kv_gtest_main)
    set_target_properties(${name} PROPERTIES KV_TEST ON)
    if(WIN32)
      target_link_options(${name} PRIVATE -mconsole)
    endif()
  endif()
  set(arguments --gtest_color=no)
  if(T_FILTER)
    list(APPEND arguments "--gtest_filter=${T_FILTER}")
  endif()
  add_test(NAME ${name} COMMAND ${program} ${arguments})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
  if(NOT WIN32)
    return()
  endif()
  kv_set_test_cost(${name})
  set(environment KV_TEST_NAME=${name} ${T_ENVIRONMENT})
  set(locks ${T_LOCKS})
  set(screen_test OFF)
  if("screen" IN_LIST locks OR "options" IN_LIST locks)
    # The screen's prefix is the test's alone while it runs: the prefix state the other
    # names stand for cannot be shared with a neighbour, so CTest locks nothing. Without
    # screens (no resource spec) wine-exec takes the names as locks on the tree's prefix.
    list(REMOVE_ITEM locks screen options)
    set(screen_test ON)
    list(APPEND environment KV_SCREEN_TEST=1)
    set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "screens:1")
  endif()
  if(locks)
    string(REPLACE ";" "," prefix_locks "${locks}")
    list(APPEND environment KV_PREFIX_LOCKS=${prefix_locks})
    if(NOT screen_test)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_prefix ENVIRONMENT "${environment}")
  foreach(module IN LISTS T_MODULES)
    if(TARGET ${module})
      add_dependencies(${program} ${module})
    endif()
  endforeach()
  foreach(setting IN LISTS T_APP_DEFAULTS)
    if(NOT setting MATCHES "^([^/]+)/([^=]+)=(.*)$")
      message(FATAL_ERROR "kv_add_test(${name}): APP_DEFAULTS wants Key/Value=Data, not ${setting}")
    endif()
    set_property(GLOBAL APPEND_STRING PROPERTY KV_APP_DEFAULTS
      "\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\${program}.exe\\${CMAKE_MATCH_1}]\n\"${CMAKE_MATCH_2}\"=\"${CMAKE_MATCH_3}\"\n")
  endforeach()
endfunction()

# Writes the Wine settings the tests asked for (kv_add_test's APP_DEFAULTS) where
# scripts/wine-prefix imports them into every prefix of the tree. Called once all tests exist.
function(kv_write_app_defaults)
  get_property(entries GLOBAL PROPERTY KV_APP_DEFAULTS)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/wine/app-defaults.reg CONTENT "REGEDIT4\n${entries}" @ONLY)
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

# Parsing the Windows headers (and GoogleTest's) was most of every Windows object's compile
# time. Without a compiler launcher (a clean build, as in CI) each C++ target of the tree that
# is not portable code takes one header precompiled once per tree: <windows.h>, plus
# <gtest/gtest.h> for the test programs. A launcher such as ccache keeps plain compiles, which
# it caches. A target whose flags the header does not fit compiles the header as text.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(kv_pch_default OFF)
else()
  set(kv_pch_default ON)
endif()
option(KV_PRECOMPILED_HEADERS "Precompiled Windows and GoogleTest headers in the Windows trees" ${kv_pch_default})

function(kv_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    kv_collect_targets(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once all targets exist (Windows trees only).
function(kv_use_precompiled_headers)
  if(NOT WIN32 OR NOT KV_PRECOMPILED_HEADERS)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/kv_pch.cpp "// Holder of the precompiled headers.\n")
  add_library(kv_pch_windows STATIC ${CMAKE_BINARY_DIR}/kv_pch.cpp)
  target_link_libraries(kv_pch_windows PRIVATE kv_settings)
  target_precompile_headers(kv_pch_windows PRIVATE <windows.h>)
  set(holders kv_pch_windows)
  if(TARGET gtest)
    add_library(kv_pch_tests STATIC ${CMAKE_BINARY_DIR}/kv_pch.cpp)
    target_link_libraries(kv_pch_tests PRIVATE kv_settings gtest)
    target_precompile_headers(kv_pch_tests PRIVATE <windows.h> <gtest/gtest.h>)
    list(APPEND holders kv_pch_tests)
  endif()
  kv_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    get_target_property(portable ${t} KV_PORTABLE)
    get_target_property(sources ${t} SOURCES)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR portable OR t IN_LIST holders OR NOT dir MATCHES "^${CMAKE_SOURCE_DIR}/"
       OR NOT sources MATCHES "\\.cpp(;|$)" OR sources MATCHES "\\.c(;|$)")
      continue()
    endif()
    get_target_property(test ${t} KV_TEST)
    if(test AND TARGET kv_pch_tests)
      target_precompile_headers(${t} REUSE_FROM kv_pch_tests)
    else()
      target_precompile_headers(${t} REUSE_FROM kv_pch_windows)
    endif()
  endforeach()
endfunction()

# kv_linux_dll_import(<target> HEADER <linux header> HEADER_DEST <relative path> DLL <name.dll> DEF <file.def>)
# An INTERFACE target for a library that Windows code links as a DLL: a copy of its header in a
# folder of its own (adding /usr/include to a mingw build would pull in Linux headers) and the
# import library made from the .def, for i686 and x86_64.
function(kv_linux_dll_import target)
  cmake_parse_arguments(L "" "HEADER;HEADER_DEST;DLL;DEF" "" ${ARGN})
  if(NOT EXISTS ${L_HEADER})
    message(FATAL_ERROR "${L_HEADER} not found: run scripts/setup")
  endif()
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/include)
  configure_file(${L_HEADER} ${include_dir}/${L_HEADER_DEST} COPYONLY)

  set(implib_name "${L_DLL}.a")
  if(NOT implib_name MATCHES "^lib")
    set(implib_name "lib${implib_name}")
  endif()
  set(implib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/${implib_name})
  file(MAKE_DIRECTORY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY})
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_CURRENT_SOURCE_DIR}/${L_DEF} -D ${L_DLL} -l ${implib_name}
    WORKING_DIRECTORY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${L_DEF}
    COMMENT "Generating the ${L_DLL} import library"
    VERBATIM)
  add_custom_target(${target}_implib ALL DEPENDS ${implib})

  add_library(${target} INTERFACE)
  target_include_directories(${target} INTERFACE ${include_dir})
  target_link_libraries(${target} INTERFACE ${implib})
  add_dependencies(${target} ${target}_implib)
  set(${target}_INCLUDE_DIR ${include_dir} PARENT_SCOPE)
endfunction()

# kv_check_shipped_links(<targets...>)
# Fails the configuration when a shipped module links, itself or through the targets it links,
# a target defined under platform/wine/: what only the Wine prefix gets never ships.
function(kv_check_shipped_links)
  set(wine_dir "${PROJECT_SOURCE_DIR}/platform/wine/")
  foreach(shipped IN LISTS ARGN)
    set(pending ${shipped})
    set(seen "")
    while(pending)
      list(POP_FRONT pending target)
      if(target IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${target})
      get_target_property(dir ${target} SOURCE_DIR)
      string(FIND "${dir}/" "${wine_dir}" at)
      if(at EQUAL 0)
        message(FATAL_ERROR "${shipped} links ${target}, which only the Wine prefix gets (${dir})")
      endif()
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${target} ${property})
        foreach(lib IN LISTS libs)
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
          if(TARGET "${lib}")
            list(APPEND pending ${lib})
          endif()
        endforeach()
      endforeach()
    endwhile()
  endforeach()
endfunction()
