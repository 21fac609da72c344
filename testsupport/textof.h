// The characters of engine texts as plain strings, for tests that compare them.
#pragma once
#include <string>

#include "text/textengine.h"

namespace texttest {

inline std::string TextOf(const TextParagraph &p) {
    std::string s;
    for (int32_t i = 0; i < p.charCount; ++i) s += static_cast<char>(p.Cell(i)->code);
    return s;
}

/* Every paragraph of the text, joined by '|'. */
inline std::string TextOf(const TextObject *text) {
    std::string s;
    for (int32_t p = 0; p < text->paragraphs.count; ++p) {
        if (p > 0) s += '|';
        s += TextOf(*text->paragraphs.items[p]);
    }
    return s;
}

}  // namespace texttest
