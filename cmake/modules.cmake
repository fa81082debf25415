# Each source folder is one object library, so a module's tests build only the
# modules they need and one folder's unfinished work never breaks another's build.
# All of them together form the one static library that the program links.

set_property(GLOBAL PROPERTY KESTRIX_MODULES "")

# kestrix_module(NAME [DIRS dir...] [DEPS module...] [LIBS library...])
# Compiles every .cpp file of the calling folder and its subfolders, or, with DIRS,
# of the named subfolders ("." for the files directly in the calling folder).
function(kestrix_module name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS;LIBS" ${ARGN})
  set(sources "")
  if(NOT ARG_DIRS)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  foreach(dir IN LISTS ARG_DIRS)
    if(dir STREQUAL ".")
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    endif()
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(kx_${name} OBJECT ${sources})
  target_include_directories(kx_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(kx_${name} PUBLIC kx_${dep})
  endforeach()
  target_link_libraries(kx_${name} PUBLIC ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY KESTRIX_MODULES kx_${name})
  set_property(GLOBAL PROPERTY KESTRIX_DEPS_${name} ${ARG_DEPS})
endfunction()

# The module itself and everything it builds on, depth first.
function(kestrix_module_closure out)
  set(result "")
  set(pending ${ARGN})
  while(pending)
    list(POP_FRONT pending m)
    if(NOT m IN_LIST result)
      list(APPEND result ${m})
      get_property(deps GLOBAL PROPERTY KESTRIX_DEPS_${m})
      list(APPEND pending ${deps})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The object libraries of the modules and of everything they build on, to link a program from.
function(kestrix_module_objects out)
  kestrix_module_closure(modules ${ARGN})
  list(TRANSFORM modules PREPEND kx_)
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# kestrix_test(NAME MODULES module... [SOURCES file...] [LIBS library...])
# A GoogleTest executable over the given modules and the test support code.
function(kestrix_test name)
  cmake_parse_arguments(ARG "" "" "MODULES;SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  kestrix_module_objects(objects ${ARG_MODULES})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${objects} kx_test_support GTest::gtest_main ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE
    KESTRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTRIX_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KESTRIX_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  if(TARGET kx_sanitizer_defaults)
    target_link_libraries(${name} PRIVATE kx_sanitizer_defaults)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
