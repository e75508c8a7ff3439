# vek_module(name [PUBLIC libs...] [PRIVATE libs...]): the static library
# vek_<name> built from every .cpp file in the folder <name>/ (and its
# subfolders); the glob is checked at every build, so a new file joins its
# library at the next build.
function(vek_module name)
  cmake_parse_arguments(M "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  add_library(vek_${name} STATIC ${sources})
  target_include_directories(vek_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(vek_${name} PUBLIC ${M_PUBLIC} PRIVATE ${M_PRIVATE})
endfunction()

# vek_test_suite(name DIR folder [DEPENDS libs...] [X11]): one GoogleTest
# program from every .cpp file in tests/<folder>/. Tests run headless on
# SDL's dummy drivers; an X11 suite gets the real X driver (the test script
# runs the suite under xvfb-run). This is the one place the tests' drivers
# are set, so ctest gives them however it is run (a preset, --test-dir,
# build.sh); a test that starts a player sets the player's own.
function(vek_test_suite name)
  cmake_parse_arguments(T "X11" "DIR" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${T_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_DEPENDS} vek_test_support GTest::gtest_main GTest::gmock)
  if(T_X11)
    set(video x11)
  else()
    set(video dummy)
  endif()
  # Every test process (and its discovery) starts through env(1) with the
  # drivers set.
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "env;SDL_VIDEODRIVER=${video};SDL_AUDIODRIVER=dummy")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
