// libretro_core.cpp -- the libretro API's entry points: what the frontend
// asks of the core and what it is given back. Content is a demo (checked
// whole before anything starts, refused with one line), no content a fresh
// cabinet; each retro_run reads the controllers and keys, hands the game its
// turn for one frame, then gives the frontend the frame's picture (or a dupe)
// and its 735 frames of sound. retro_reset is New game.
//
// A saved state is the game's demo so far, as text: the game follows from
// its seed and its keys, so nothing else need be kept. Loading one starts
// the cabinet afresh and replays the demo unseen up to the saved frame,
// then the game goes on by hand from there (a watched demo goes on
// playing). The state's room is a demo's largest plus its heading, the same
// for the whole session, as the API asks.
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo.h"
#include "files.h"
#include "libretro_internal.h"
#include "mix.h"
#include "posix/posix.h"

// Where the installed game's folder is from the core's own (install.cmake
// says); a core that is not installed has none.
#ifndef PW_LIBRETRO_DATA
#define PW_LIBRETRO_DATA ""
#endif

namespace pw::retro {
namespace {

constexpr unsigned kWidth = 640;
constexpr unsigned kHeight = 480;

struct Frontend {
    retro_environment_t environment = nullptr;
    retro_video_refresh_t video = nullptr;
    retro_audio_sample_batch_t audio = nullptr;
    retro_input_poll_t poll = nullptr;
    retro_input_state_t input = nullptr;
    retro_log_printf_t log = nullptr;
    bool candupe = false;
};
Frontend frontend;

struct Game {
    bool loaded = false;
    std::string watched;   // the demo watched, when one plays (content, or a state of one)
    bool mustshow = true;  // the next picture goes out whole, changed or not
    bool told = false;     // the frontend was told the cabinet has ended
    bool reset = false;    // New game, for the next frame
    Input last;            // the input of the last frame
    std::vector<std::uint32_t> black;
    std::int16_t samples[kFrameSamples * core::kMixChannels] = {};
};
Game game;

bool Environment(unsigned cmd, void* data) {
    return frontend.environment != nullptr && frontend.environment(cmd, data);
}

void SayToLog(const char* line) { Log(RETRO_LOG_WARN, line); }

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder the core itself was loaded from.
std::string CoreFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&retro_run), &info) == 0 || info.dli_fname == nullptr)
        return ".";
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Where the game's Data/ is: the core's folder under the frontend's system
// folder (pinchwell/Data), else the one installed with the core (the Debian
// package's), else that first folder still, where its absence is said.
std::string GameFolder() {
    const char* system = nullptr;
    std::string mine;
    if (Environment(kEnvGetSystemDirectory, &system) && system != nullptr && system[0] != '\0') {
        mine = std::string(system) + "/pinchwell";
        if (IsFolder(mine + "/Data")) return mine;
    }
    const std::string installed = CoreFolder() + "/" + PW_LIBRETRO_DATA;
    char real[PATH_MAX];
    if (PW_LIBRETRO_DATA[0] != '\0' && IsFolder(installed + "/Data") &&
        realpath(installed.c_str(), real) != nullptr)
        return real;
    return mine.empty() ? CoreFolder() : mine;
}

// The RetroPad by the buttons' places, as every other system maps a
// controller: the bottom face button (RetroPad B) lowers the claw, the right
// one (A) or R hurries it, the top one (X) held a second is New game. Named
// alike on every port.
struct Named {
    unsigned device, index, id;
    const char* name;
};
constexpr Named kNamed[] = {
    {kDeviceJoypad, 0, kJoypadRight, "Move crane"},
    {kDeviceAnalog, kAnalogLeft, kAnalogX, "Move crane"},
    {kDeviceJoypad, 0, kJoypadDown, "Lower claw"},
    {kDeviceJoypad, 0, kJoypadB, "Lower claw"},
    {kDeviceAnalog, kAnalogLeft, kAnalogY, "Lower claw"},
    {kDeviceJoypad, 0, kJoypadA, "Hurry"},
    {kDeviceJoypad, 0, kJoypadR, "Hurry"},
    {kDeviceJoypad, 0, kJoypadStart, "Coin"},
    {kDeviceJoypad, 0, kJoypadX, "New game"},
};

// The frontend's list, ended by a null name, made once for the process.
const retro_input_descriptor* Descriptors() {
    static const std::vector<retro_input_descriptor> list = [] {
        std::vector<retro_input_descriptor> l;
        for (unsigned port = 0; port < static_cast<unsigned>(kPorts); ++port) {
            for (const Named& n : kNamed) l.push_back({port, n.device, n.index, n.id, n.name});
        }
        l.push_back({0, 0, 0, 0, nullptr});
        return l;
    }();
    return list.data();
}

Input ReadInput() {
    Input in;
    if (frontend.poll != nullptr) frontend.poll();
    if (frontend.input == nullptr) return in;
    for (int port = 0; port < kPorts; ++port) {
        auto button = [&](unsigned id) {
            return frontend.input(static_cast<unsigned>(port), kDeviceJoypad, 0, id) != 0;
        };
        // the API's axes are signed 16-bit, right and down positive
        auto axis = [&](unsigned id) {
            return core::PadAxis{static_cast<double>(frontend.input(
                                     static_cast<unsigned>(port), kDeviceAnalog, kAnalogLeft, id)),
                                 -32768.0, 32767.0};
        };
        core::PadReading& p = in.pads[port];
        p.buttons[core::kPadRight] = button(kJoypadRight);
        p.buttons[core::kPadDown] = button(kJoypadDown);
        p.buttons[core::kPadSouth] = button(kJoypadB);
        p.buttons[core::kPadEast] = button(kJoypadA);
        p.buttons[core::kPadRightShoulder] = button(kJoypadR);
        p.buttons[core::kPadStart] = button(kJoypadStart);
        p.buttons[core::kPadNorth] = button(kJoypadX);
        p.stickx = axis(kAnalogX);
        p.sticky = axis(kAnalogY);
    }
    auto key = [](unsigned id) { return frontend.input(0, kDeviceKeyboard, 0, id) != 0; };
    in.f5 = key(kKeyF5);
    in.z = key(kKeyZ);
    in.x = key(kKeyX);
    in.tab = key(kKeyTab);
    return in;
}

// The frame's picture, or a dupe where it changed nothing and the frontend
// allows one; once the cabinet has ended, the last picture stays (or black).
void Present(bool running) {
    if (frontend.video == nullptr) return;
    const core::Screen& s = Picture();
    bool have = running && s.width == static_cast<int>(kWidth) &&
                s.height == static_cast<int>(kHeight) && !s.pixels.empty();
    if (have && (PictureChanged() || game.mustshow || !frontend.candupe)) {
        frontend.video(s.pixels.data(), kWidth, kHeight, kWidth * 4);
        game.mustshow = false;
    } else if (frontend.candupe && !game.mustshow) {
        frontend.video(nullptr, kWidth, kHeight, kWidth * 4);
    } else {
        if (game.black.empty()) game.black.assign(static_cast<std::size_t>(kWidth) * kHeight, 0);
        frontend.video(game.black.data(), kWidth, kHeight, kWidth * 4);
        game.mustshow = false;
    }
}

void Play() {
    MixFrame(game.samples);
    if (frontend.audio == nullptr) return;
    std::size_t done = 0;
    // a frontend that takes less at once is handed the rest, a few times at
    // most
    for (int tries = 0; done < kFrameSamples && tries < 8; ++tries)
        done += frontend.audio(game.samples + done * core::kMixChannels, kFrameSamples - done);
}

// ---- saved states ----------------------------------------------------------------

constexpr const char* kStateHead = "pinchwell state\n";
constexpr std::size_t kStateSize = core::kDemoSizeLimit + 256;

// The state of the game now: its demo so far and the frame it stopped at,
// made on the game's own context. Empty before the first frame, or when the
// game's demo is full (it no longer holds the whole game).
std::string StateNow() {
    long long frame = core::FrameNow() - 1;
    if (frame < 1) return {};
    bool watching = core::DemoPlaying();
    std::string demo = watching ? game.watched : core::DemoText();
    core::Demo parsed;
    std::string why;
    if (demo.empty() || !core::ParseDemo(demo.data(), demo.size(), &parsed, &why)) return {};
    if (!watching && parsed.EndFrame() != frame + 1) return {};
    return std::string(kStateHead) + "frame " + std::to_string(frame) + "\n" +
           (watching ? "watched\n" : "by hand\n") + demo;
}

// A state read back: the demo and how to take it up again, or false with why.
bool ReadState(const char* data, std::size_t size, core::Handed* out, std::string* why) {
    const char* end = static_cast<const char*>(std::memchr(data, '\0', size));
    std::string text(data, end != nullptr ? static_cast<std::size_t>(end - data) : size);
    std::size_t head = std::strlen(kStateHead);
    if (text.compare(0, head, kStateHead) != 0) {
        *why = "not a state of this core";
        return false;
    }
    std::size_t l1 = text.find('\n', head);
    std::size_t l2 = l1 == std::string::npos ? l1 : text.find('\n', l1 + 1);
    if (l2 == std::string::npos) {
        *why = "its heading is cut short";
        return false;
    }
    std::string frameline = text.substr(head, l1 - head), how = text.substr(l1 + 1, l2 - l1 - 1);
    char* stop = nullptr;
    long long frame = frameline.rfind("frame ", 0) == 0 && frameline.size() > 6 &&
                              frameline[6] >= '0' && frameline[6] <= '9'
                          ? std::strtoll(frameline.c_str() + 6, &stop, 10)
                          : 0;
    if (stop == nullptr || *stop != '\0' || frame < 1 || frame > core::kDemoFrameLimit ||
        (how != "by hand" && how != "watched")) {
        *why = "its heading is not a state's";
        return false;
    }
    out->text = text.substr(l2 + 1);
    core::Demo demo;
    if (!core::ParseDemo(out->text.data(), out->text.size(), &demo, why)) return false;
    out->goeson = how == "by hand";
    if (!demo.hastick || (out->goeson ? demo.EndFrame() != frame + 1 : frame >= demo.EndFrame())) {
        *why = "its demo does not reach its frame";
        return false;
    }
    out->from = frame;
    out->name = "the saved state";
    return true;
}

// Starts the cabinet with what it is handed (nothing: a fresh one).
bool Start(const core::Handed* handed, const std::string& watched) {
    game.watched = watched;
    game.mustshow = true;
    game.told = false;
    game.reset = false;
    return StartCabinet(handed);
}

}  // namespace

void Log(retro_log_level level, const char* line) {
    if (frontend.log != nullptr) {
        frontend.log(level, "%s\n", line);
    } else {
        std::fprintf(stderr, "%s\n", line);
    }
}

}  // namespace pw::retro

using namespace pw::retro;

unsigned retro_api_version(void) { return kApiVersion; }

void retro_set_environment(retro_environment_t environment) {
    frontend.environment = environment;
    bool yes = true;
    Environment(kEnvSetSupportNoGame, &yes);
    retro_log_callback log{};
    if (Environment(kEnvGetLogInterface, &log)) frontend.log = log.log;
}

void retro_set_video_refresh(retro_video_refresh_t video) { frontend.video = video; }
void retro_set_audio_sample(retro_audio_sample_t) {}
void retro_set_audio_sample_batch(retro_audio_sample_batch_t audio) { frontend.audio = audio; }
void retro_set_input_poll(retro_input_poll_t poll) { frontend.poll = poll; }
void retro_set_input_state(retro_input_state_t input) { frontend.input = input; }

void retro_init(void) { pw::core::SendLinesTo(SayToLog); }

void retro_deinit(void) {
    retro_unload_game();
    ForgetSounds();
    ForgetFace();
    pw::core::SendLinesTo(nullptr);
}

void retro_get_system_info(struct retro_system_info* info) {
    *info = retro_system_info{};
    info->library_name = "Pinchwell";
    info->library_version = PW_VERSION;
    info->valid_extensions = "demo|txt";
    info->need_fullpath = false;
    info->block_extract = false;
}

void retro_get_system_av_info(struct retro_system_av_info* info) {
    *info = retro_system_av_info{};
    info->geometry = retro_game_geometry{kWidth, kHeight, kWidth, kHeight, 4.0f / 3.0f};
    info->timing = retro_system_timing{60.0, static_cast<double>(kSampleRate)};
}

void retro_set_controller_port_device(unsigned, unsigned) {}

bool retro_load_game(const struct retro_game_info* info) {
    retro_unload_game();
    pw::core::ForgetWhatWasSaid();
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!Environment(kEnvSetPixelFormat, &format)) {
        Log(RETRO_LOG_ERROR, "pinchwell: the frontend cannot take XRGB8888 pictures");
        return false;
    }
    Environment(kEnvSetInputDescriptors, const_cast<retro_input_descriptor*>(Descriptors()));
    frontend.candupe = false;
    Environment(kEnvGetCanDupe, &frontend.candupe);

    // A demo as content is outside input: read with the core's reading when
    // only its path is given, checked whole, refused at its first fault.
    pw::core::Handed handed;
    bool content = info != nullptr && (info->data != nullptr || info->path != nullptr);
    if (content) {
        handed.name = info->path != nullptr ? info->path : "the content";
        std::string why;
        if (info->data != nullptr) {
            if (info->size > pw::core::kDemoSizeLimit) {
                why = "larger than the 1 MiB a demo may have, not a demo";
            } else {
                handed.text.assign(static_cast<const char*>(info->data), info->size);
            }
        } else {
            std::vector<unsigned char> bytes;
            if (pw::core::ReadWholeFile(info->path, pw::core::kDemoSizeLimit, &bytes, &why) ==
                pw::core::ReadResult::kRead)
                handed.text.assign(bytes.begin(), bytes.end());
            else if (why.empty())
                why = "cannot be read";
        }
        pw::core::Demo demo;
        if (why.empty() &&
            pw::core::ParseDemo(handed.text.data(), handed.text.size(), &demo, &why) &&
            !demo.hastick)
            why = "no tick line first, not a demo";
        if (!why.empty()) {
            std::string line = "pinchwell: " + handed.name + ": " + why;
            Log(RETRO_LOG_ERROR, line.c_str());
            return false;
        }
    }
    UseFolder(GameFolder());
    if (!Start(content ? &handed : nullptr, content ? handed.text : std::string())) return false;
    game.loaded = true;
    return true;
}

bool retro_load_game_special(unsigned, const struct retro_game_info*, std::size_t) { return false; }

void retro_unload_game(void) {
    EndCabinet();
    game.loaded = false;
    game.watched.clear();
    // a content named relative to the frontend's folder is found there
    pw::posix::ReadFilesFrom(nullptr);
}

void retro_reset(void) {
    if (!game.loaded) return;
    if (CabinetRunning()) {
        game.reset = true;
        return;
    }
    // the cabinet had ended (a demo played to its end): a fresh one
    Start(nullptr, std::string());
}

void retro_run(void) {
    if (!game.loaded) return;
    Input in = ReadInput();
    in.newgame = game.reset;
    game.reset = false;
    game.last = in;
    bool running = false;
    if (CabinetRunning()) {
        HandInput(in);
        running = RunTurn();
    }
    if (!running && !game.told) {
        // the demo has played to its end, or the cabinet could not start:
        // the frontend closes the content, as the desktop's program ends
        game.told = true;
        Environment(kEnvShutdown, nullptr);
    }
    Present(running);
    Play();
}

std::size_t retro_serialize_size(void) { return kStateSize; }

bool retro_serialize(void* data, std::size_t size) {
    if (!game.loaded || !CabinetRunning()) return false;
    std::string state;
    OnGame([&state] { state = StateNow(); });
    if (state.empty() || state.size() >= size) return false;
    std::memcpy(data, state.data(), state.size());
    std::memset(static_cast<char*>(data) + state.size(), 0, size - state.size());
    return true;
}

bool retro_unserialize(const void* data, std::size_t size) {
    if (!game.loaded) return false;
    pw::core::Handed handed;
    std::string why;
    if (!ReadState(data != nullptr ? static_cast<const char*>(data) : "",
                   data != nullptr ? size : 0, &handed, &why)) {
        std::string line = "pinchwell: the saved state: " + why;
        Log(RETRO_LOG_ERROR, line.c_str());
        return false;
    }
    if (!Start(&handed, handed.goeson ? std::string() : handed.text)) return false;
    // the frames up to the saved one, unseen; the saved one's own sound was
    // heard before it was saved
    HandInput(game.last);
    bool running = RunTurn();
    PassFrame();
    return running;
}

void retro_cheat_reset(void) {}
void retro_cheat_set(unsigned, bool, const char*) {}
unsigned retro_get_region(void) { return kRegionNtsc; }
void* retro_get_memory_data(unsigned) { return nullptr; }
std::size_t retro_get_memory_size(unsigned) { return 0; }
