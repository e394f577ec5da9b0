// The suite's own libretro frontend (frontend.h).
#include "frontend.h"

#include <dirent.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pw::retrotest {

namespace {
// Set by the methods below before they call into the core, so with two frontends the last to make
// such a call gets the callbacks. It does not own the object, and while it is null the callbacks
// record nothing.
Frontend* current = nullptr;  // the callbacks have no argument to say whose
}

bool EnvironmentCallback(unsigned cmd, void* data) {
    return current != nullptr && current->Environment(cmd, data);
}

void VideoCallback(const void* data, unsigned w, unsigned h, std::size_t pitch) {
    Frontend* f = current;
    if (f == nullptr) return;
    // Null means the last picture is shown again, so picture, width and height stay as they were.
    if (data == nullptr) {
        ++f->dupes;
        f->lastdupe = true;
        return;
    }
    ++f->pictures;
    f->lastdupe = false;
    f->width = w;
    f->height = h;
    f->picture.resize(static_cast<std::size_t>(w) * h);
    for (unsigned y = 0; y < h; ++y) {
        // pitch counts bytes and may exceed w * 4, so rows are stepped as bytes before the cast:
        // at 640 pixels and a pitch of 2560, row 2 starts at byte 5120.
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const unsigned char*>(data) + y * pitch);
        // The top byte of XRGB8888 carries no colour; with it masked off, pictures can be compared
        // by value.
        for (unsigned x = 0; x < w; ++x)
            f->picture[static_cast<std::size_t>(y) * w + x] = row[x] & 0xFFFFFFu;
    }
}

std::size_t AudioCallback(const std::int16_t* data, std::size_t frames) {
    Frontend* f = current;
    if (f == nullptr) return frames;
    // A frame is a left and a right sample, so 735 frames add 1470 values. Appending keeps earlier
    // batches of the same run.
    f->sound.insert(f->sound.end(), data, data + frames * 2);
    f->soundframes += frames;
    return frames;
}

// Nothing to poll: Run copies the held state before it enters the core.
void PollCallback() {}

std::int16_t InputCallback(unsigned port, unsigned device, unsigned index, unsigned id) {
    Frontend* f = current;
    if (f == nullptr) return 0;
    const Held& h = f->held_;
    switch (device) {
    case pw::retro::kDeviceJoypad:
        // The tests on port and id come first so that neither the array index nor the shift leaves
        // its range. With buttons 0x100, id 8 gives 1 and id 7 gives 0.
        return port < 4 && id < 32 && (h.buttons[port] >> id & 1u) ? 1 : 0;
    case pw::retro::kDeviceAnalog:
        return port < 4 && index == pw::retro::kAnalogLeft && id < 2 ? h.stick[port][id] : 0;
    case pw::retro::kDeviceKeyboard:
        for (unsigned k : h.keys) {
            if (k == id) return 1;
        }
        return 0;
    default: return 0;
    }
}

void LogCallback(retro_log_level, const char* fmt, ...) {
    Frontend* f = current;
    if (f == nullptr) return;
    char line[4096];
    va_list args;
    va_start(args, fmt);
    // A message is cut at 4095 characters, and still terminated.
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    std::string text = line;
    // each call is a line, ended by its newline
    while (!text.empty() && text.back() == '\n') text.pop_back();
    f->lines.push_back(text);
}

bool Frontend::Environment(unsigned cmd, void* data) {
    switch (cmd) {
    case pw::retro::kEnvGetCanDupe: *static_cast<bool*>(data) = candupe; return true;
    case pw::retro::kEnvShutdown: shutdown = true; return true;
    case pw::retro::kEnvGetSystemDirectory:
        // The pointer handed out belongs to system, so that string must not change while the core
        // may still use it.
        if (system.empty()) return false;
        *static_cast<const char**>(data) = system.c_str();
        return true;
    case pw::retro::kEnvSetPixelFormat:
        // Kept even when refused. VideoCallback reads 32-bit pixels, hence the one format
        // accepted.
        pixelformat = *static_cast<const int*>(data);
        return pixelformat == RETRO_PIXEL_FORMAT_XRGB8888;
    case pw::retro::kEnvSetInputDescriptors:
        descriptors.clear();
        // An entry with a null description ends the array.
        for (const auto* d = static_cast<const retro_input_descriptor*>(data);
             d->description != nullptr; ++d)
            descriptors.push_back({d->port, d->device, d->index, d->id, d->description});
        return true;
    case pw::retro::kEnvSetSupportNoGame:
        supportsnogame = *static_cast<const bool*>(data);
        return true;
    case pw::retro::kEnvGetLogInterface:
        static_cast<retro_log_callback*>(data)->log = LogCallback;
        return true;
    default: return false;
    }
}

bool Frontend::Open(const std::string& core, std::string* why) {
    Close();
    // RTLD_NOW makes an unresolved function fail here instead of in a later call.
    handle_ = dlopen(core.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        *why = dlerror();
        return false;
    }
    bool ok = true;
    // Takes the function's type from the pointer it fills. A missing name does not stop the
    // search, so *why gathers them: "retro_run missing, retro_reset missing".
    auto find = [&](auto** out, const char* name) {
        *out = reinterpret_cast<std::remove_pointer_t<decltype(out)>>(dlsym(handle_, name));
        if (*out == nullptr) {
            ok = false;
            *why += std::string(why->empty() ? "" : ", ") + name + " missing";
        }
    };
    find(&api_version, "retro_api_version");
    find(&get_system_info, "retro_get_system_info");
    find(&get_system_av_info, "retro_get_system_av_info");
    find(&serialize_size, "retro_serialize_size");
    find(&init_, "retro_init");
    find(&deinit_, "retro_deinit");
    find(&set_environment_, "retro_set_environment");
    find(&set_video_, "retro_set_video_refresh");
    find(&set_audio_, "retro_set_audio_sample");
    find(&set_audio_batch_, "retro_set_audio_sample_batch");
    find(&set_poll_, "retro_set_input_poll");
    find(&set_input_, "retro_set_input_state");
    find(&load_game_, "retro_load_game");
    find(&unload_game_, "retro_unload_game");
    find(&run_, "retro_run");
    find(&reset_, "retro_reset");
    find(&serialize_, "retro_serialize");
    find(&unserialize_, "retro_unserialize");
    if (!ok) {
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    // Must precede set_environment_, since a core may call the environment back from inside it.
    current = this;
    set_environment_(EnvironmentCallback);
    set_video_(VideoCallback);
    set_audio_(nullptr);
    set_audio_batch_(AudioCallback);
    set_poll_(PollCallback);
    set_input_(InputCallback);
    init_();
    return true;
}

// Game, core and library go in that order, because the first two steps run code that dlclose
// unmaps. A second call returns at once, as handle_ is null by then.
void Frontend::Close() {
    if (handle_ == nullptr) return;
    current = this;
    Unload();
    deinit_();
    dlclose(handle_);
    handle_ = nullptr;
    current = nullptr;
}

bool Frontend::LoadNothing() {
    current = this;
    loaded_ = load_game_(nullptr);
    return loaded_;
}

bool Frontend::LoadData(const std::string& path, const std::string& bytes) {
    current = this;
    retro_game_info info{path.c_str(), bytes.data(), bytes.size(), nullptr};
    loaded_ = load_game_(&info);
    return loaded_;
}

bool Frontend::LoadPath(const std::string& path) {
    current = this;
    // Null data with size 0 leaves it to the core to open the path.
    retro_game_info info{path.c_str(), nullptr, 0, nullptr};
    loaded_ = load_game_(&info);
    return loaded_;
}

void Frontend::Unload() {
    if (!loaded_) return;
    current = this;
    unload_game_();
    loaded_ = false;
}

void Frontend::Run(const Held& held) {
    current = this;
    held_ = held;
    // Emptied for this frame's batches; picture is left alone because a dupe refers back to it.
    sound.clear();
    soundframes = 0;
    run_();
}

void Frontend::Reset() {
    current = this;
    reset_();
}

bool Frontend::Save(std::vector<unsigned char>* state) {
    current = this;
    // The size is asked anew for every save, and the buffer starts as zeros and keeps that full
    // size even when the core refuses.
    state->assign(serialize_size(), 0);
    return serialize_(state->data(), state->size());
}

bool Frontend::Restore(const std::vector<unsigned char>& state) {
    current = this;
    return unserialize_(state.data(), state.size());
}

int ThreadCount() {
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) return -1;
    int n = 0;
    while (dirent* e = readdir(d)) {
        // Skips "." and ".."; the other entries are one per thread.
        if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n;
}

}  // namespace pw::retrotest
