# Every engine and game module is an object library built from the sources of its folder.
# Components register themselves from static initialisers; object libraries put every object file
# into the executable, where a static archive would let the linker drop the registrations. An
# executable therefore names every module it needs (see tg_link_modules).
function(tg_module name dir)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(tg_${name} OBJECT ${srcs})
  target_include_directories(tg_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(tg_${name} PUBLIC ${M_DEPS})
endfunction()

function(tg_link_modules target)
  foreach(m ${ARGN})
    target_link_libraries(${target} PRIVATE tg_${m})
  endforeach()
endfunction()

# One test executable per module folder under tests/, registered with ctest case by case.
function(tg_test_module name dir)
  cmake_parse_arguments(T "" "" "MODULES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  tg_link_modules(test_${name} ${T_MODULES})
  target_link_libraries(test_${name} PRIVATE GTest::gtest_main)
  gtest_discover_tests(test_${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} DISCOVERY_TIMEOUT 60)
endfunction()
