// record_demo: records a kept demo the way every player's game is recorded,
// through the program's own entry, core and recorder (the template's
// system, with no window), played by the keys of a key script: each key
// pressed and let go on the frame the script names, as a keyboard's
// events would bring it, and Escape on the script's end.
//
//   record_demo KEYS OUT     (run in the folder of Data/: the demo names it)
#include <cstdio>
#include <string>
#include <vector>

#include "demo.h"
#include "entry.h"
#include "platform.h"
#include "template_platform.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: record_demo KEYS OUT\n");
        return 2;
    }
    pw::core::Demo script;
    std::string why;
    if (!pw::core::ReadDemo(argv[1], &script, &why) || !script.ended) {
        std::fprintf(stderr, "record_demo: %s: %s\n", argv[1],
                     why.empty() ? "no end line" : why.c_str());
        return 2;
    }
    const struct {
        unsigned bit;
        int place;
    } keys[] = {{pw::core::kDemoEscape, KEY_ESCAPE},
                {pw::core::kDemoTab, KEY_TAB},
                {pw::core::kDemoZ, KEY_Z},
                {pw::core::kDemoX, KEY_X},
                {pw::core::kDemoF5, KEY_F5}};
    std::vector<pw::templ::TemplateKey> presses;
    unsigned held = 0;
    for (const pw::core::DemoLine& line : script.lines) {
        for (const auto& k : keys) {
            bool was = (held & k.bit) != 0, is = (line.keys & k.bit) != 0;
            if (was != is) presses.push_back({line.frame, k.place, is});
        }
        held = line.keys;
    }
    pw::templ::SetTemplateKeys(presses);
    pw::templ::SetTemplateFrames(script.EndFrame() + 60);
    pw::templ::SetTemplateFrameClock(true);
    // the script's own seed, read as the machine's clock
    pw::templ::SetTemplateTick(true, script.tick);
    static std::string record = "--record";
    std::string out = argv[2];
    char* args[] = {const_cast<char*>("pinchwell"), record.data(), out.data(), nullptr};
    return pw::entry::RunCabinet(3, args);
}
