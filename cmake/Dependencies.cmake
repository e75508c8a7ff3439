# The libraries the player is built on, all from Debian's packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl>=1.2)
pkg_check_modules(SDL_MIXER REQUIRED IMPORTED_TARGET SDL_mixer)
pkg_check_modules(LZO REQUIRED IMPORTED_TARGET lzo2)
find_path(UCL_INCLUDE_DIR ucl/ucl.h REQUIRED)
find_library(UCL_LIBRARY ucl REQUIRED)
find_package(Threads REQUIRED)
# Only the test-data writer encodes Ogg Vorbis; the player decodes it through SDL_mixer.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)

add_library(vek_deps INTERFACE)
target_include_directories(vek_deps INTERFACE ${PROJECT_SOURCE_DIR} ${UCL_INCLUDE_DIR})
target_link_libraries(vek_deps INTERFACE
  PkgConfig::SDL_MIXER PkgConfig::SDL PkgConfig::LZO ${UCL_LIBRARY} Threads::Threads m)
