// What the text engine's speed programs share: a millisecond clock, text of repeated
// words, and a started font manager with an engine environment of its own style table.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>

#include "graphics/fonts/fonts.h"
#include "text/text.h"
#include "base/base.h"

namespace benchenv {

inline double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * double(count.QuadPart) / double(frequency.QuadPart);
}

inline std::string Words(size_t length) {
    static const char *words[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog,", "AVATAR", "Wo."};
    std::string s;
    for (size_t i = 0; s.size() < length; ++i) {
        s += words[(i * 7) % 11];
        s += ' ';
    }
    s.resize(length);
    return s;
}

inline int Quiet(HWND, const char *, const char *, UINT) { return IDOK; }

struct Engine {
    FaceInfo info;
    TextStyleTable table;
    TextEnvironment env;

    // 0 when started; else the program's exit code.
    int Start(const char *face) {
        UiSetMessageBoxHook(Quiet);
        if (!FMStartup()) return 1;
        int notFound = 1;
        FMFindFaceByName(face, &info, &notFound);
        if (notFound) return 2;
        ResetTextStyleTable(&table);
        CreateDefaultTextStyle(&table);
        std::memset(&env, 0, sizeof env);
        env.styleTable = &table;
        env.envFlags = TEXT_ENV_OWNS_STYLES;
        env.layoutContext = CreateTextLayoutContext(&env);
        return 0;
    }
    ~Engine() {
        if (env.layoutContext) DestroyTextLayoutContext(env.layoutContext);
    }
};

}  // namespace benchenv
