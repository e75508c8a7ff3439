# The libraries the player is built on, all from Debian's packages. Each
# library of the program names the ones it uses: PUBLIC where its own
# headers include them, PRIVATE where only its sources do.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl>=1.2)
pkg_check_modules(SDL_MIXER REQUIRED IMPORTED_TARGET SDL_mixer)
pkg_check_modules(LZO REQUIRED IMPORTED_TARGET lzo2)
find_package(Threads REQUIRED)

# UCL ships no pkg-config file.
find_path(UCL_INCLUDE_DIR ucl/ucl.h REQUIRED)
find_library(UCL_LIBRARY ucl REQUIRED)
add_library(UCL::UCL UNKNOWN IMPORTED)
set_target_properties(UCL::UCL PROPERTIES
  IMPORTED_LOCATION ${UCL_LIBRARY} INTERFACE_INCLUDE_DIRECTORIES ${UCL_INCLUDE_DIR})
