# One static library per source folder. Sources are picked up by folder so that
# adding a file needs no edit here; subfolders named in SUBDIRS belong to the
# same target (a layer that is split into folders only for reading).
function(tv_add_library name)
  cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS;SYSTEM_DEPS" ${ARGN})
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub IN LISTS ARG_SUBDIRS)
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} ${ARG_SYSTEM_DEPS})
endfunction()

# One test executable per library: every *.cpp below the test folder.
function(tv_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()

# The application's library: like tv_add_library, with Qt Widgets linked and
# the meta-object compiler run over the Q_OBJECT classes (AUTOMOC finds each
# one's header beside the .cpp of the same name).
function(tv_add_qt_library name)
  tv_add_library(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PUBLIC Qt6::Widgets)
endfunction()

# One QtTest program per application library. Every test class lives in a
# file named after it (FooTest.cpp holds class FooTest) and runs as a CTest
# test of its own (the program runs the class named by its first argument),
# on Qt's offscreen platform so that no display is needed.
function(tv_add_qt_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::Test)
  target_compile_definitions(${name} PRIVATE
    TV_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  file(GLOB test_classes CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(file IN LISTS test_classes)
    get_filename_component(class ${file} NAME_WE)
    add_test(NAME ${name}.${class} COMMAND ${name} ${class})
    set_tests_properties(${name}.${class} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  endforeach()
endfunction()
