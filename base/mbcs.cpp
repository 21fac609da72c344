// Double-byte stepping over a lead-byte table of the chosen code page.
#include "base/mbcs.h"

#include <cstring>

#include "base/utils.h"

namespace {

// Steps through text whose characters may take two bytes and maps its case in place. IsLead fills
// the lead-byte table on first use, Next in the header steps by it, and Prev, Last and MapCase all
// walk with Next. Code page, table and ready flag belong together: a change of code page must
// clear the flag, or stepping would follow the old table while case mapping used the new page.
UINT g_codePage = CP_ACP;
bool g_tableReady = false;
bool g_lead[256];

void BuildTable() {
    std::memset(g_lead, 0, sizeof g_lead);
    CPINFO info;
    if (GetCPInfo(g_codePage, &info) && info.MaxCharSize > 1) {
        // LeadByte holds inclusive from-to pairs ended by two zeros; code page 932 gives 0x81-0x9F
        // and 0xE0-0xFC. The counter is wider than a byte so that it can pass 255 and end the
        // loop.
        for (int i = 0; i + 1 < MAX_LEADBYTES && (info.LeadByte[i] || info.LeadByte[i + 1]); i += 2) {
            for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1] && b < 256; ++b) g_lead[b] = true;
        }
    }
    g_tableReady = true;
}

enum class Case { kLower, kUpper };

void MapCase(char *text, Case which) {
    if (!text) return;
    for (char *p = text; *p;) {
        char *next = mbcs::Next(p);
        const int len = static_cast<int>(next - p);
        const unsigned char c = static_cast<unsigned char>(*p);
        // In code page 932 the pair 0x83 0x41 has length 2 and takes the other branch, so its
        // trail byte is not mistaken for the letter A.
        if (len == 1 && c < 0x80) {
            if (which == Case::kLower && c >= 'A' && c <= 'Z') *p = static_cast<char>(c + ('a' - 'A'));
            if (which == Case::kUpper && c >= 'a' && c <= 'z') *p = static_cast<char>(c - ('a' - 'A'));
        } else {
            WCHAR wide[2];
            const int n = MultiByteToWideChar(g_codePage, MB_ERR_INVALID_CHARS, p, len, wide, 2);
            if (n > 0) {
                if (which == Case::kLower) {
                    CharLowerBuffW(wide, n);
                } else {
                    CharUpperBuffW(wide, n);
                }
                char mapped[4];
                BOOL usedDefault = FALSE;
                const int m = WideCharToMultiByte(g_codePage, WC_NO_BEST_FIT_CHARS, wide, n, mapped,
                                                  sizeof mapped, nullptr, &usedDefault);
                // Only a mapping of the same byte length keeps the text's layout.
                if (m == len && !usedDefault) std::memcpy(p, mapped, len);
            }
        }
        p = next;
    }
}

}  // namespace

namespace mbcs {

bool IsLead(unsigned char byte) {
    if (!g_tableReady) BuildTable();
    return g_lead[byte];
}

// Walks forward from the start because a trail byte can have the value of a lead byte or a letter,
// so stepping back from p would be ambiguous. A p inside a double-byte character yields that
// character's start.
char *Prev(const char *start, const char *p) {
    const char *at = start;
    while (*at && at < p) {
        const char *next = Next(at);
        if (next >= p) break;
        at = next;
    }
    return const_cast<char *>(at);
}

char *Last(const char *text) {
    if (!*text) return nullptr;
    const char *last = text;
    for (const char *p = text; *p; p = Next(p)) last = p;
    return const_cast<char *>(last);
}

void ToLower(char *text) { MapCase(text, Case::kLower); }
void ToUpper(char *text) { MapCase(text, Case::kUpper); }

}  // namespace mbcs

void StrSetCodePageForTest(UINT codePage) {
    g_codePage = codePage;
    g_tableReady = false;
}
