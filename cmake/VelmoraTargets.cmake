# velmora_library(NAME <target> [QT] [LIBS ...])
# One static library from every .cpp below the current source directory
# (sub-folders included). QT adds Qt Widgets, PrintSupport and Network.
function(velmora_library)
  cmake_parse_arguments(ARG "QT" "NAME" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${ARG_NAME} STATIC ${sources})
  target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_QT)
    target_link_libraries(${ARG_NAME} PUBLIC Qt6::Widgets Qt6::PrintSupport Qt6::Network)
  endif()
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
endfunction()

# velmora_gtest(NAME <target> [LIBS ...])
# One test executable from every .cpp in the current source directory,
# its cases found by gtest_discover_tests. The cases run in the top build
# directory, the directory the compiler ran in, so a fixture found through
# __FILE__ is found whether the compiler (or ccache) gave it a relative path
# or an absolute one.
function(velmora_gtest)
  cmake_parse_arguments(ARG "" "NAME" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${ARG_NAME} ${sources})
  target_link_libraries(${ARG_NAME} PRIVATE velmora_testsupport ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # The sanitizer build runs several times slower.
  set(timeout 300)
  set(discovery 60)
  if(VELMORA_SANITIZE)
    set(timeout 1200)
    set(discovery 180)
  endif()
  gtest_discover_tests(${ARG_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    DISCOVERY_TIMEOUT ${discovery}
    PROPERTIES TIMEOUT ${timeout}
    DISCOVERY_MODE PRE_TEST)
endfunction()
