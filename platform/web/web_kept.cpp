// web_kept.cpp -- the hall of fame kept by the browser (system.h, section
// 8), in the site's local storage under a lock against every other tab
// (library_kept.js), and the page's side of it: the table for its "Hall of
// fame", an export, an import, and a demo's proof.
//
// DEPENDENCIES: library_kept.js.
// LIMITATIONS: a change is made as soon as the browser grants the lock,
// after the call that asks for it has returned (in the next moment the
// page is given back); the program's own copy of the table is the change
// as made here until then.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "halloffame.h"
#include "system.h"

extern "C" {
int pw_web_kept_read(unsigned limit, char** text);
void pw_web_kept_change(int id, unsigned limit);
void pw_web_fame_said(const char* line);
}

namespace pw::web {
namespace {

// The changes asked for and not yet made, by their number.
std::map<int, pw::core::KeptChange*>& Waiting() {
    static std::map<int, pw::core::KeptChange*> waiting;
    return waiting;
}
int lastchange = 0;

// What the hall of fame says for the page (an import's line, a table set
// aside): kept in memory as it is said, told to the page once a change is
// done.
struct PageLines {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&text, &size);
    void Tell() {
        if (file == nullptr) return;
        std::fflush(file);
        if (size > 0) {
            std::string said(text, size);
            std::fclose(file);
            std::free(text);
            text = nullptr;
            size = 0;
            file = open_memstream(&text, &size);
            for (std::size_t at = 0; at < said.size();) {
                std::size_t end = said.find('\n', at);
                if (end == std::string::npos) end = said.size();
                std::string line = said.substr(at, end - at);
                std::fprintf(stderr, "%s\n", line.c_str());
                pw_web_fame_said(line.c_str());
                at = end + 1;
            }
        }
    }
};
PageLines& Lines() {
    static PageLines lines;
    return lines;
}

char* Copy(const std::string& s) {
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p != nullptr) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

pw::core::Table& PageTable() {
    static pw::core::Table table;
    return table;
}

}  // namespace
}  // namespace pw::web

using namespace pw::web;

std::string pw::core::KeptPlace(std::string*) { return "this browser's storage for the page"; }

pw::core::ReadResult pw::core::ReadKept(std::uint64_t limit, std::vector<unsigned char>* bytes,
                                        std::string* why) {
    bytes->clear();
    char* text = nullptr;
    int found = pw_web_kept_read(static_cast<unsigned>(limit), &text);
    switch (found) {
    case 0:
        bytes->assign(text, text + std::strlen(text));
        std::free(text);
        return ReadResult::kRead;
    case 1: return ReadResult::kMissing;
    case 3: *why = "this browser keeps no storage for the page"; return ReadResult::kNoFolder;
    default: *why = "larger than a hall of fame may be, or unreadable"; return ReadResult::kBroken;
    }
}

void pw::core::ChangeKept(KeptChange* change) {
    int id = ++lastchange;
    Waiting()[id] = change;
    pw_web_kept_change(id, static_cast<unsigned>(change->Limit()));
}

extern "C" {

// library_kept.js, with the lock held: what is kept now (found: 0 read, 1
// none, 2 not to be trusted, 3 nowhere to keep it) to the change, which
// gives the new table (the page frees it) or null; *setaside says whether
// the old one goes under another name first.
EMSCRIPTEN_KEEPALIVE char* pw_kept_apply(int id, int found, const char* text, const char* why,
                                         int* setaside) {
    auto it = Waiting().find(id);
    if (it == Waiting().end()) return nullptr;
    using pw::core::ReadResult;
    const ReadResult results[] = {ReadResult::kRead, ReadResult::kMissing, ReadResult::kBroken,
                                  ReadResult::kNoFolder};
    ReadResult result = found >= 0 && found < 4 ? results[found] : ReadResult::kBroken;
    std::vector<unsigned char> bytes(text, text + std::strlen(text));
    std::string out;
    bool aside = false;
    if (!it->second->Apply(result, bytes, why, &out, &aside)) return nullptr;
    *setaside = aside ? 1 : 0;
    return Copy(out);
}

EMSCRIPTEN_KEEPALIVE void pw_kept_done(int id, int kept, const char* aside, const char* why) {
    auto it = Waiting().find(id);
    if (it == Waiting().end()) return;
    pw::core::KeptChange* change = it->second;
    Waiting().erase(it);
    change->Done(kept != 0, aside, why);
    delete change;
    Lines().Tell();
}

// The table for the page's "Hall of fame", as JSON: best first, the
// entries that do not count last.
EMSCRIPTEN_KEEPALIVE char* pw_table_json() {
    pw::core::Table& table = PageTable();
    std::string place;
    pw::core::LoadTable(&table, &place, Lines().file);
    std::string json = "[";
    int rank = 0;
    auto add = [&](const pw::core::Entry& e, int r) {
        if (json.size() > 1) json += ",";
        json += "{\"rank\":" + std::to_string(r) + ",\"initials\":" + Json(e.initials) +
                ",\"score\":" + std::to_string(e.score) + ",\"date\":" + Json(e.date) +
                ",\"proven\":" + (e.proven ? "true" : "false") + ",\"why\":" + Json(e.why) +
                ",\"demo\":" + Json(e.demo) + "}";
    };
    for (const pw::core::Entry* e : table.Counted()) add(*e, ++rank);
    for (const pw::core::Entry& e : table.entries) {
        if (!e.proven) add(e, 0);
    }
    Lines().Tell();
    return Copy(json + "]");
}

// The table's file, for the page's Export.
EMSCRIPTEN_KEEPALIVE char* pw_table_export() {
    pw::core::Table table;
    std::string place;
    pw::core::LoadTable(&table, &place, Lines().file);
    Lines().Tell();
    return Copy(pw::core::TableText(table));
}

// The page's Import: what it came to is said once the change is made.
EMSCRIPTEN_KEEPALIVE void pw_table_import(const char* text, const char* name) {
    pw::core::ImportTable(text, name, &PageTable(), Lines().file, Lines().file);
    Lines().Tell();
}

// pinchwell --verify's line for a demo's text.
EMSCRIPTEN_KEEPALIVE char* pw_verify(const char* text) {
    pw::core::Demo demo;
    std::string why;
    std::size_t size = std::strlen(text);
    if (size > pw::core::kDemoSizeLimit) return Copy("larger than a demo may be, not a demo");
    if (!pw::core::ParseDemo(text, size, &demo, &why)) return Copy(why);
    if (!demo.hastick) return Copy("no tick line first, not a demo");
    std::string line;
    pw::core::Verdict(demo, &line);
    return Copy(line);
}

}  // extern "C"
