// web_parts.cpp -- the later parts of the site's pictures. The site carries
// each picture cut in two (cmake/web.cmake, tools/web/split_picture.py):
// the part the cabinet's first frames draw, fetched before the first frame
// with the rest of Data/ (pre.js), and files that hold the rest, which its
// first part names (files.h, PictureParts). These are fetched once the
// first frame is shown, a few a frame, and each is handed to the core as it
// arrives (core.h, PartArrived), one a frame, which puts it in place.
//
// DEPENDENCIES: pre.js (the fetches, into Data/ in the file system), the
// core's reading of a picture's table of parts.
// LIMITATIONS: only the parts that the pictures in Data/ name when the
// fifth frame ends are fetched (the site's, all there by then).
#include "core.h"
#include "files.h"
#include "system.h"
#include "web_internal.h"

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pw::web {
namespace {

// The later parts that every picture of Data/ names (whether the game has
// loaded it yet or not: the card of the controls loads its own only when
// it first comes up), by their paths, and how many have been asked for.
std::vector<std::string> parts;
std::size_t asked = 0;

void FindParts() {
    DIR* dir = opendir("Data");
    if (dir == nullptr) return;
    while (dirent* e = readdir(dir)) {
        // (a sound that has come meanwhile is not read through for nothing)
        const std::string name = e->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
        std::string path = "Data/" + name;
        std::vector<unsigned char> bytes;
        std::string why;
        if (core::ReadWholeFile(path.c_str(), core::kFileSizeLimit, &bytes, &why) !=
                core::ReadResult::kRead ||
            !core::CheckPng(bytes.data(), bytes.size()).empty())
            continue;
        // a broken table is said when the game loads the picture
        core::PictureParts table;
        if (!core::ReadPictureParts(bytes.data(), bytes.size(), &table).empty()) continue;
        for (const core::PictureParts::Part& part : table.later) {
            // named as the game names its files, as the core says them
            std::string file = "./Data/" + part.name;
            if (std::find(parts.begin(), parts.end(), file) == parts.end()) parts.push_back(file);
        }
    }
    closedir(dir);
}

}  // namespace

void TakeParts() {
    // Not in the first frames' tasks, which are long already on a slow
    // phone and share their time with the browser's first showing of the
    // canvases and the page's own start of the sounds (library_pinchwell.js,
    // shown): from the fifth frame on, a few fetches a frame.
    static long long frames = 0;
    if (++frames == 5) FindParts();
    for (int n = 0; n < 3 && asked < parts.size(); ++n) pw_web_fetch_part(parts[asked++].c_str());
    // one decode a frame
    static char path[512];
    static std::string arrived;
    if (pw_web_part_arrived(path, sizeof path) == 0) return;
    arrived.assign(path);
    core::PartArrived(arrived);
}

}  // namespace pw::web
