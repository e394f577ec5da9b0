// A small libretro frontend of the suite's own: it loads a core with dlopen,
// answers its environment as a frontend does, drives retro_run with the
// RetroPad and keyboard states it is given, and keeps what the core handed
// back: the last picture, whether each frame was a dupe, the frame's
// samples, the log's lines, the descriptors, whether it asked to shut down.
// The libretro tests, the frame tool and the benchmark use it.
#ifndef PINCHWELL_TESTS_LIBRETRO_FRONTEND_H
#define PINCHWELL_TESTS_LIBRETRO_FRONTEND_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "libretro_api.h"

namespace pw::retrotest {

struct Descriptor {
    unsigned port, device, index, id;
    std::string description;
};

// What the frontend holds down on the next frame: RetroPad buttons by id
// (bit id), the left stick's axes, keyboard keys by the API's key codes.
struct Held {
    std::uint32_t buttons[4] = {};
    std::int16_t stick[4][2] = {};
    std::vector<unsigned> keys;
};

class Frontend {
public:
    Frontend() = default;
    ~Frontend() { Close(); }
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Loads the core and calls retro_set_* and retro_init, as RetroArch
    // does. False with *why.
    bool Open(const std::string& core, std::string* why);
    // retro_deinit, and the core unloaded.
    void Close();

    // The environment it answers with.
    std::string system;  // GET_SYSTEM_DIRECTORY; empty: refused
    bool candupe = true;

    // retro_load_game: no content (null), or a demo's bytes, or only a path.
    bool LoadNothing();
    bool LoadData(const std::string& path, const std::string& bytes);
    bool LoadPath(const std::string& path);
    void Unload();
    // One retro_run with held.
    void Run(const Held& held = Held{});
    void Reset();
    // A state in memory, and taken up again.
    bool Save(std::vector<unsigned char>* state);
    bool Restore(const std::vector<unsigned char>& state);

    // What the core handed back.
    std::vector<std::uint32_t> picture;  // the last picture given (0x00RRGGBB)
    unsigned width = 0, height = 0;
    long long pictures = 0;           // frames given a picture
    long long dupes = 0;              // frames given null
    bool lastdupe = false;            // the last frame was a dupe
    std::vector<std::int16_t> sound;  // the last frame's samples, interleaved
    std::size_t soundframes = 0;      // and its stereo frames
    std::vector<std::string> lines;   // the log, one line each, without the newline
    std::vector<Descriptor> descriptors;
    bool supportsnogame = false;
    int pixelformat = -1;
    bool shutdown = false;

    // The core's own answers.
    unsigned (*api_version)(void) = nullptr;
    void (*get_system_info)(retro_system_info*) = nullptr;
    void (*get_system_av_info)(retro_system_av_info*) = nullptr;
    std::size_t (*serialize_size)(void) = nullptr;

private:
    bool Environment(unsigned cmd, void* data);
    friend bool EnvironmentCallback(unsigned cmd, void* data);
    friend void VideoCallback(const void* data, unsigned w, unsigned h, std::size_t pitch);
    friend std::size_t AudioCallback(const std::int16_t* data, std::size_t frames);
    friend std::int16_t InputCallback(unsigned port, unsigned device, unsigned index, unsigned id);
    friend void LogCallback(retro_log_level level, const char* fmt, ...);

    void* handle_ = nullptr;
    bool loaded_ = false;
    Held held_;
    bool ran_ = false;  // within retro_run: the picture and sound belong to it

    void (*init_)(void) = nullptr;
    void (*deinit_)(void) = nullptr;
    void (*set_environment_)(retro_environment_t) = nullptr;
    void (*set_video_)(retro_video_refresh_t) = nullptr;
    void (*set_audio_)(retro_audio_sample_t) = nullptr;
    void (*set_audio_batch_)(retro_audio_sample_batch_t) = nullptr;
    void (*set_poll_)(retro_input_poll_t) = nullptr;
    void (*set_input_)(retro_input_state_t) = nullptr;
    bool (*load_game_)(const retro_game_info*) = nullptr;
    void (*unload_game_)(void) = nullptr;
    void (*run_)(void) = nullptr;
    void (*reset_)(void) = nullptr;
    bool (*serialize_)(void*, std::size_t) = nullptr;
    bool (*unserialize_)(const void*, std::size_t) = nullptr;
};

// The threads of this process, as /proc lists them.
int ThreadCount();

}  // namespace pw::retrotest

#endif
