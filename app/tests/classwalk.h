// The class-file walk that binds regions to overlays, done the plain way on a model:
// the file's lines in order, each one looked up among all the bindings and in the
// region table. The catalogue and theme tests hold the overlays' bindings and region
// tables against it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace classwalk {

// A line of a class file that names a key: the text before its first separator, and
// the class entry after it.
struct Line {
    std::string key, entry;
};

// The lines of a class file's text that name a key, in order. The first line's second
// character is the separator; lines beginning with it, and lines without it, name
// none. Line ends are LF or CR LF.
inline std::vector<Line> KeyedLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    std::vector<Line> keyed;
    if (lines.empty() || lines[0].size() < 2) return keyed;
    const char separator = lines[0][1];
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        size_t cut = line.find(separator);
        if (line.empty() || line[0] == separator || cut == std::string::npos) continue;
        keyed.push_back({line.substr(0, cut), line.substr(cut + 1)});
    }
    return keyed;
}

// The class a class entry names, -1 for none: after the kind letter, two words, a
// letter-prefixed hexadecimal number and one more word.
inline long ClassNumber(const std::string &entry) {
    long n = -1;
    if (std::sscanf(entry.c_str(), "%*c %*s %*s %*c%*x %*s %ld", &n) != 1) n = -1;
    return n;
}

enum { UNBOUND = -1, BOUND_ELSEWHERE = -2 };

struct Binding {
    std::string key;
    int owner;
    int overlay;  // index of the overlay that bound it, UNBOUND or BOUND_ELSEWHERE
    int region;   // in that overlay's region table
};

struct Region {
    std::string key;
    long classNumber;
};

struct Overlay {
    int owner;
    std::string classText;
    bool present;  // the class file can be opened
    std::vector<Region> regions;
};

struct Model {
    std::vector<Binding> bindings;
    int bound = 0;  // bindings overlays have bound
    std::vector<Overlay> overlays;
};

// Overlay o applies its class file to the bindings: its answer, and the model changed
// as the overlay changes the list and its region table.
inline int Apply(Model &m, int o) {
    Overlay &overlay = m.overlays[static_cast<size_t>(o)];
    if (m.bound >= static_cast<int>(m.bindings.size())) return 0;
    if (!overlay.present) return -1;
    int made = 0;
    for (const Line &line : KeyedLines(overlay.classText)) {
        if (m.bound >= static_cast<int>(m.bindings.size())) break;
        Binding *b = nullptr;
        for (Binding &candidate : m.bindings)
            if (candidate.key == line.key && candidate.owner == overlay.owner) {
                b = &candidate;
                break;
            }
        if (b == nullptr || b->overlay != UNBOUND) continue;
        int region = -1;
        for (size_t r = 0; r < overlay.regions.size() && region < 0; ++r)
            if (overlay.regions[r].key == b->key) region = static_cast<int>(r);
        if (region < 0) {
            region = static_cast<int>(overlay.regions.size());
            overlay.regions.push_back({b->key, ClassNumber(line.entry)});
        }
        b->overlay = o;
        b->region = region;
        ++m.bound;
        ++made;
    }
    return made;
}

}  // namespace classwalk
