# Included by tests/CMakeLists.txt: the allocation counts, the check that the
# benchmarks' frame is the game's own, and the soak under sanitizers.

set(PW_BENCH_DIR ${PROJECT_SOURCE_DIR}/bench)

# The bench's way of running frames against WinMain, through pinchwell-replay.
pw_add_test(frame_replica_test frame_replica_test.cpp $<TARGET_OBJECTS:pinchwell_game>)
target_include_directories(frame_replica_test PRIVATE ${PW_BENCH_DIR} ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(frame_replica_test PRIVATE pinchwell_platform_recording pinchwell_entry)
add_dependencies(frame_replica_test pinchwell-replay)

# Heap allocations counted over frames of play, once per platform.
pw_add_test(alloc_test alloc_test.cpp alloc_hook.c $<TARGET_OBJECTS:pinchwell_game>)
target_include_directories(alloc_test PRIVATE ${PW_BENCH_DIR} ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(alloc_test PRIVATE pinchwell_platform_recording pinchwell_entry)
set_target_properties(alloc_test PROPERTIES ENABLE_EXPORTS ON)  # names in the stacks
if(TARGET pinchwell_platform_sdl)
  # no_pacing.c: the frames run back to back instead of at 60 a second
  pw_add_test(alloc_sdl_test alloc_test.cpp alloc_hook.c ${PW_BENCH_DIR}/no_pacing.c $<TARGET_OBJECTS:pinchwell_game>)
  target_include_directories(alloc_sdl_test PRIVATE ${PW_BENCH_DIR} ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/platform/recording)
  target_compile_definitions(alloc_sdl_test PRIVATE PW_ALLOC_SDL)
  target_link_libraries(alloc_sdl_test PRIVATE pinchwell_platform_sdl pinchwell_entry)
  set_target_properties(alloc_sdl_test PROPERTIES ENABLE_EXPORTS ON)
endif()

# The soak: the game and the recording platform compiled again, with
# AddressSanitizer (and its leak check) and UndefinedBehaviorSanitizer,
# every finding fatal. PW_SOAK_FRAMES=1000000 for the long run by hand.
set(PW_SANITIZE -fsanitize=address,undefined,float-divide-by-zero,float-cast-overflow
  -fno-sanitize-recover=all -fno-omit-frame-pointer)
pw_add_test(soak_test soak_test.cpp
  ${PROJECT_SOURCE_DIR}/game/main.cpp
  ${PROJECT_SOURCE_DIR}/game/balls.cpp
  ${PROJECT_SOURCE_DIR}/game/catch.cpp
  ${PROJECT_SOURCE_DIR}/game/crane.cpp
  ${PROJECT_SOURCE_DIR}/game/coins.cpp
  ${PROJECT_SOURCE_DIR}/game/result.cpp
  ${PROJECT_SOURCE_DIR}/platform/recording/recording_platform.cpp
  ${PROJECT_SOURCE_DIR}/platform/core/common/common.cpp
  ${PROJECT_SOURCE_DIR}/platform/core/common/demo.cpp
  ${PROJECT_SOURCE_DIR}/platform/core/common/assets.cpp
  ${PROJECT_SOURCE_DIR}/platform/core/common/formats.cpp
  ${PROJECT_SOURCE_DIR}/platform/core/common/sha256.cpp
  ${PROJECT_BINARY_DIR}/generated/data_files.cpp
  ${PROJECT_SOURCE_DIR}/platform/posix/posix_files.cpp
  ${PROJECT_SOURCE_DIR}/platform/posix/posix_save.cpp)
target_include_directories(soak_test PRIVATE ${PROJECT_SOURCE_DIR}/game ${PROJECT_SOURCE_DIR}/platform
  ${PROJECT_SOURCE_DIR}/platform/core ${PROJECT_SOURCE_DIR}/platform/core/common
  ${PROJECT_SOURCE_DIR}/platform/recording ${PROJECT_SOURCE_DIR}/platform/posix)
target_compile_options(soak_test PRIVATE ${PINCHWELL_FP_FLAGS} ${PW_SANITIZE})
target_link_options(soak_test PRIVATE ${PW_SANITIZE})
