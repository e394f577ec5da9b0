// libretro_api.h -- the part of the libretro API the cabinet's core speaks,
// declared here from the API's documented ABI (version 1): the functions a
// core exports, the callbacks a frontend hands it, the records they pass
// and the numbers of the environment's commands, devices and keys. Only
// what the core uses is here; the names follow the API's own, so that its
// documentation reads alongside.
//
// Never included by the game.
#ifndef PINCHWELL_LIBRETRO_API_H
#define PINCHWELL_LIBRETRO_API_H

#include <climits>
#include <cstddef>
#include <cstdint>

#define PW_RETRO_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {

// ---- the frontend's callbacks ------------------------------------------------

typedef bool (*retro_environment_t)(unsigned cmd, void* data);
// data null: the frame is the last one again (a dupe, where GET_CAN_DUPE allows).
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height,
                                      std::size_t pitch);
typedef void (*retro_audio_sample_t)(std::int16_t left, std::int16_t right);
// Interleaved stereo; returns the frames taken.
typedef std::size_t (*retro_audio_sample_batch_t)(const std::int16_t* data, std::size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef std::int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index,
                                            unsigned id);

enum retro_log_level {
    RETRO_LOG_DEBUG = 0,
    RETRO_LOG_INFO,
    RETRO_LOG_WARN,
    RETRO_LOG_ERROR,
    RETRO_LOG_DUMMY = INT_MAX
};
typedef void (*retro_log_printf_t)(enum retro_log_level level, const char* fmt, ...);
struct retro_log_callback {
    retro_log_printf_t log;
};

// ---- the records -------------------------------------------------------------

struct retro_system_info {
    const char* library_name;
    const char* library_version;
    const char* valid_extensions;  // "demo|txt": without dots, '|' between
    bool need_fullpath;            // false: the frontend reads the content into memory
    bool block_extract;
};

struct retro_game_geometry {
    unsigned base_width;
    unsigned base_height;
    unsigned max_width;
    unsigned max_height;
    float aspect_ratio;  // 0 or less: base_width / base_height
};

struct retro_system_timing {
    double fps;
    double sample_rate;
};

struct retro_system_av_info {
    struct retro_game_geometry geometry;
    struct retro_system_timing timing;
};

struct retro_game_info {
    const char* path;
    const void* data;
    std::size_t size;
    const char* meta;
};

struct retro_input_descriptor {
    unsigned port;
    unsigned device;
    unsigned index;
    unsigned id;
    const char* description;  // null ends the list
};

enum retro_pixel_format {
    RETRO_PIXEL_FORMAT_0RGB1555 = 0,
    RETRO_PIXEL_FORMAT_XRGB8888 = 1,
    RETRO_PIXEL_FORMAT_RGB565 = 2,
    RETRO_PIXEL_FORMAT_UNKNOWN = INT_MAX
};

// ---- what a core exports ------------------------------------------------------

PW_RETRO_EXPORT void retro_set_environment(retro_environment_t);
PW_RETRO_EXPORT void retro_set_video_refresh(retro_video_refresh_t);
PW_RETRO_EXPORT void retro_set_audio_sample(retro_audio_sample_t);
PW_RETRO_EXPORT void retro_set_audio_sample_batch(retro_audio_sample_batch_t);
PW_RETRO_EXPORT void retro_set_input_poll(retro_input_poll_t);
PW_RETRO_EXPORT void retro_set_input_state(retro_input_state_t);
PW_RETRO_EXPORT void retro_init(void);
PW_RETRO_EXPORT void retro_deinit(void);
PW_RETRO_EXPORT unsigned retro_api_version(void);
PW_RETRO_EXPORT void retro_get_system_info(struct retro_system_info* info);
PW_RETRO_EXPORT void retro_get_system_av_info(struct retro_system_av_info* info);
PW_RETRO_EXPORT void retro_set_controller_port_device(unsigned port, unsigned device);
PW_RETRO_EXPORT void retro_reset(void);
PW_RETRO_EXPORT void retro_run(void);
PW_RETRO_EXPORT std::size_t retro_serialize_size(void);
PW_RETRO_EXPORT bool retro_serialize(void* data, std::size_t size);
PW_RETRO_EXPORT bool retro_unserialize(const void* data, std::size_t size);
PW_RETRO_EXPORT void retro_cheat_reset(void);
PW_RETRO_EXPORT void retro_cheat_set(unsigned index, bool enabled, const char* code);
PW_RETRO_EXPORT bool retro_load_game(const struct retro_game_info* game);
PW_RETRO_EXPORT bool retro_load_game_special(unsigned game_type, const struct retro_game_info* info,
                                             std::size_t num_info);
PW_RETRO_EXPORT void retro_unload_game(void);
PW_RETRO_EXPORT unsigned retro_get_region(void);
PW_RETRO_EXPORT void* retro_get_memory_data(unsigned id);
PW_RETRO_EXPORT std::size_t retro_get_memory_size(unsigned id);

}  // extern "C"

namespace pw::retro {

constexpr unsigned kApiVersion = 1;
constexpr unsigned kRegionNtsc = 0;

// The environment's commands.
constexpr unsigned kEnvGetCanDupe = 3;            // bool*
constexpr unsigned kEnvShutdown = 7;              // null
constexpr unsigned kEnvGetSystemDirectory = 9;    // const char**
constexpr unsigned kEnvSetPixelFormat = 10;       // const retro_pixel_format*
constexpr unsigned kEnvSetInputDescriptors = 11;  // const retro_input_descriptor*
constexpr unsigned kEnvSetSupportNoGame = 18;     // const bool*
constexpr unsigned kEnvGetLogInterface = 27;      // retro_log_callback*

// Devices, and the buttons and axes of the RetroPad.
constexpr unsigned kDeviceJoypad = 1;
constexpr unsigned kDeviceKeyboard = 3;
constexpr unsigned kDeviceAnalog = 5;
constexpr unsigned kJoypadB = 0;
constexpr unsigned kJoypadY = 1;
constexpr unsigned kJoypadSelect = 2;
constexpr unsigned kJoypadStart = 3;
constexpr unsigned kJoypadUp = 4;
constexpr unsigned kJoypadDown = 5;
constexpr unsigned kJoypadLeft = 6;
constexpr unsigned kJoypadRight = 7;
constexpr unsigned kJoypadA = 8;
constexpr unsigned kJoypadX = 9;
constexpr unsigned kJoypadL = 10;
constexpr unsigned kJoypadR = 11;
constexpr unsigned kAnalogLeft = 0;  // the index of the left stick
constexpr unsigned kAnalogX = 0;
constexpr unsigned kAnalogY = 1;

// Keys of the keyboard device, by what they type (the API's own key codes).
constexpr unsigned kKeyTab = 9;
constexpr unsigned kKeyX = 120;
constexpr unsigned kKeyZ = 122;
constexpr unsigned kKeyF5 = 286;

}  // namespace pw::retro

#endif
