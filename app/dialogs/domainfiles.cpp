/*
 * Checks that the files named in a domain's section of the overlay catalogue are on disk, and
 * turns a typed domain name into an entry of a list box. CheckDomainFiles gets the catalogue's
 * path from DomainCatalogueFile, reads the section through the Windows profile calls and looks for
 * the paths found there. TakeTypedDomain leaves the matching to FindTypedDomain and tells the user
 * when nothing fits. No state is kept between calls.
 */
#include "app/dialogs/domainfiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/dialogs/dlgshared.h"
#include "base/base.h"
#include "resources/resource.h"

namespace {

const int kPathBuffer = 1024;

bool AnyFileMatches(const CString &path) {
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA(path, &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    ::FindClose(find);
    return true;
}

CString ReadEntry(const char *section, const CString &key, const CString &catalogue) {
    char value[kPathBuffer] = "";
    ::GetPrivateProfileStringA(section, key, "", value, sizeof value, catalogue);
    return CString(value);
}

// The numbers n (1 .. count, ascending) for which the section has the key prefix + n,
// written as the reader asks for it. Walking the keys, not the count, bounds the work
// by what the section holds, whatever count it claims.
std::vector<int> NumberedKeys(const char *section, const CString &prefix, int count, const CString &catalogue) {
    std::string names(1 << 16, '\0');
    // With a null key the profile call gives the names of the section's keys, each ended by a
    // zero, and one more zero after the last.
    const DWORD n =
        ::GetPrivateProfileStringA(section, nullptr, "", &names[0], static_cast<DWORD>(names.size()), catalogue);
    std::vector<int> numbers;
    const size_t length = static_cast<size_t>(prefix.GetLength());
    for (size_t at = 0; at < n && names[at] != '\0'; at += std::strlen(&names[at]) + 1) {
        const char *key = &names[at];
        // The key must be longer than the prefix, so that something is left for the number. Letter
        // case is ignored, as it is when the entry itself is read.
        if (std::strlen(key) <= length || ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, key,
                                                            static_cast<int>(length), prefix, -1) != CSTR_EQUAL)
            continue;
        const char *digits = key + length;
        // A key ending in "01" is passed over, because the number 1 is later written as "1" and
        // would ask for another key. At most nine digits keep atoi within an int.
        if (digits[0] == '0' || std::strspn(digits, "0123456789") != std::strlen(digits) || std::strlen(digits) > 9)
            continue;
        const int number = std::atoi(digits);
        if (number >= 1 && number <= count) numbers.push_back(number);
    }
    // unique drops only neighbours, so the sort must come first: keys numbered 3, 1, 3 give 1, 3.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

}  // namespace

CString DomainCatalogueFile() {
    // The whole directory: a shortened one would name another file.
    char dir[MAX_PATH] = "";
    if (CfgGetConfigDir(dir, sizeof dir) <= 0 || dir[0] == '\0') return CString();
    return CString(dir) + LoadStr(IDS_APP_SETTINGS_FILE);
}

int CheckDomainFiles(HWND owner, const char *domainName) {
    const CString catalogue = DomainCatalogueFile();
    const char *section = domainName != nullptr ? domainName : "";
    const CString prefix = CString(LoadStr(IDS_DOMAIN_FILE_MISSING)) + "      \t\t\t\t\t";
    int failed = 0;
    // Notes a failure without stopping, so the files after it are still looked for.
    auto check = [&](const CString &path) {
        if (AnyFileMatches(path)) return;
        UiMessageBox(owner, prefix + path, path, MB_OK | MB_ICONEXCLAMATION);
        failed = 1;
    };
    const CString index1 = catalogue.IsEmpty() ? CString() : ReadEntry(section, LoadStr(IDS_CAT_INDEX1_KEY), catalogue);
    const CString index2 = catalogue.IsEmpty() ? CString() : ReadEntry(section, LoadStr(IDS_CAT_INDEX2_KEY), catalogue);
    // Without a catalogue the count is 0 and both index names are empty, so nothing is checked and
    // the answer is 1.
    const int files = catalogue.IsEmpty()
                          ? 0
                          : static_cast<int>(::GetPrivateProfileIntA(section, LoadStr(IDS_CAT_FILE_COUNT_KEY), 0, catalogue));
    const CString fileKey(LoadStr(IDS_CAT_FILE_KEY));
    const CString companion(LoadStr(IDS_CAT_COMPANION_SUFFIX));
    const std::vector<int> numbers =
        catalogue.IsEmpty() ? std::vector<int>() : NumberedKeys(section, fileKey, files, catalogue);
    for (int i : numbers) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", i);
        const CString overlay = ReadEntry(section, fileKey + number, catalogue);
        if (overlay.IsEmpty()) continue;
        check(overlay);
        if (!index1.IsEmpty()) check(overlay + companion);
    }
    if (!index1.IsEmpty()) check(index1);
    if (!index2.IsEmpty()) check(index2);
    return failed ? 0 : 1;
}

int FindTypedDomain(HWND list, const char *typed) {
    if (list == nullptr || typed == nullptr || typed[0] == '\0') return -1;
    const LPARAM text = reinterpret_cast<LPARAM>(typed);
    // The exact search goes first: with "Northern" listed ahead of "North", a search by beginning
    // alone would take "Northern" for a typed "North". Starting at -1 searches from the top.
    LRESULT at = ::SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text);
    if (at == LB_ERR) at = ::SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), text);
    return at == LB_ERR || at < 0 ? -1 : static_cast<int>(at);
}

BOOL TakeTypedDomain(HWND dialog, HWND field, HWND list, CString &name) {
    const CString typed = DlgWindowText(field);
    const int at = FindTypedDomain(list, typed);
    if (at < 0) {
        CString text;
        if (typed.IsEmpty())
            text = LoadStr(IDS_DOMAIN_NAME_EMPTY);
        else
            AfxFormatString1(text, IDS_DOMAIN_NAME_UNKNOWN, typed);
        UiMessageBox(dialog, text, CString(LoadStr(IDS_APP_PRODUCT_NAME)), MB_OK | MB_ICONEXCLAMATION);
        if (field != nullptr) {
            ::SetFocus(field);
            ::SendMessageA(field, EM_SETSEL, 0, -1);
        }
        return FALSE;
    }
    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    // The caller gets the entry's full text, not the typed one, which may be just its beginning.
    // On FALSE the name stays as it was.
    name = DlgListEntry(list, at);
    return TRUE;
}
