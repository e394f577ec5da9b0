// pinchwell-startup: how long the game takes from exec to its first frame on
// screen, and how much memory it holds at most, over several runs.
//
//   pinchwell-startup [--runs N] [--frames F] [--probe LIB] GAME DATADIR
//
// Each run starts GAME in DATADIR (the game reads ./Data) with the probe
// preloaded (startup_probe.c), which notes the start-up steps and the first
// frame, and presses Escape after F frames; the run's maximum resident set
// comes from the kernel's account of the finished process. The display is
// whatever the environment gives (DISPLAY, SDL_VIDEODRIVER, ...).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

struct Run {
    bool ok = false;
    double firstframe = 0;                // ms from exec
    double firstpresent = 0;              // ms from exec: the black window
    double loaded = 0;                    // ms from exec: libraries loaded
    double platforminit = 0;              // ms from exec: the window starts to open
    long maxrss = 0;                      // KiB
    std::map<std::string, double> steps;  // ms spent in each start-up step
};

Run Once(const char* game, const char* datadir, const char* probe, int frames) {
    Run run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) env.emplace_back(*e);
    }
    env.push_back(std::string("LD_PRELOAD=") + probe);
    env.push_back("PW_PROBE_FD=" + std::to_string(fds[1]));
    env.push_back("PW_PROBE_FRAMES=" + std::to_string(frames));
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(game), nullptr};
    if (chdir(datadir) != 0) return run;

    long long start = Now();
    pid_t pid = 0;
    if (posix_spawn(&pid, game, nullptr, nullptr, argv, envp.data()) != 0) return run;
    close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.maxrss = usage.ru_maxrss;

    std::istringstream lines(text);
    std::string name;
    long long a = 0, b = 0;
    bool framed = false;
    while (lines >> name >> a >> b) {
        if (name == "first_frame") {
            run.firstframe = (b - start) / 1e6;
            framed = true;
        } else if (name == "first_present") {
            run.firstpresent = (b - start) / 1e6;
        } else if (name == "loaded") {
            run.loaded = (b - start) / 1e6;
        } else if (name == "platform_init") {
            run.platforminit = (b - start) / 1e6;
        } else if (name != "escape") {
            run.steps[name] += (b - a) / 1e6;
        }
    }
    run.ok = framed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    int frames = 120;
    std::string probe;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (a == "--frames" && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
        } else if (a == "--probe" && i + 1 < argc) {
            probe = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rest.size() != 2 || probe.empty() || runs < 1) {
        std::fprintf(stderr,
                     "usage: pinchwell-startup [--runs N] [--frames F] --probe LIB GAME DATADIR\n");
        return 2;
    }
    std::vector<double> first, present, rss, loaded, init;
    std::map<std::string, std::vector<double>> steps;
    for (int i = 0; i < runs; ++i) {
        Run r = Once(rest[0], rest[1], probe.c_str(), frames);
        if (!r.ok) {
            std::fprintf(stderr, "pinchwell-startup: run %d did not show a frame and end cleanly\n",
                         i + 1);
            return 1;
        }
        std::printf(
            "run %2d: first frame %.1f ms after exec (black window at %.1f ms), max RSS %.1f MiB\n",
            i + 1, r.firstframe, r.firstpresent, r.maxrss / 1024.0);
        first.push_back(r.firstframe);
        present.push_back(r.firstpresent);
        loaded.push_back(r.loaded);
        init.push_back(r.platforminit);
        rss.push_back(r.maxrss / 1024.0);
        for (auto& [name, ms] : r.steps) steps[name].push_back(ms);
    }
    std::printf(
        "\nexec to first frame: median %.1f ms, min %.1f, max %.1f (%d runs, %d frames each)\n",
        Median(first), *std::min_element(first.begin(), first.end()),
        *std::max_element(first.begin(), first.end()), runs, frames);
    std::printf(
        "exec to: libraries loaded %.1f ms, PlatformInit %.1f ms, the black window %.1f ms "
        "(medians)\n",
        Median(loaded), Median(init), Median(present));
    std::printf("max RSS: median %.1f MiB, max %.1f MiB\n", Median(rss),
                *std::max_element(rss.begin(), rss.end()));
    std::printf("start-up steps, median ms per run:\n");
    for (auto& [name, v] : steps) std::printf("  %-26s %7.2f\n", name.c_str(), Median(v));
    return 0;
}
