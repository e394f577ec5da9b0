# The sound checks decode the committed MP3s with libmpg123 (the decoder
# SDL_mixer plays them through), make MP3s of other shapes with LAME (as
# tools/sound does the game's own) and read the tune's length from the
# generator's header.
# (the SDL platform has looked libmpg123 up already)
if(NOT TARGET PkgConfig::MPG123)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
endif()
# LAME ships no pkg-config file on every system, so look for it directly.
find_path(LAME_INCLUDE_DIR lame/lame.h REQUIRED)
find_library(LAME_LIBRARY NAMES mp3lame REQUIRED)
add_library(pw_sound_test_deps INTERFACE)
target_link_libraries(pw_sound_test_deps INTERFACE PkgConfig::MPG123 ${LAME_LIBRARY})
target_include_directories(pw_sound_test_deps SYSTEM INTERFACE ${LAME_INCLUDE_DIR})
target_include_directories(pw_sound_test_deps INTERFACE ${PROJECT_SOURCE_DIR}/tools/sound)
