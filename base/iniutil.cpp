// Settings-file values that hold paths: written relative to the settings file where
// they can be, read back absolute.
#include <cstring>
#include <string>
#include <vector>

#include "base/mbcs.h"
#include "base/pathparts.h"
#include "base/utils.h"

namespace {

// Splits at backslashes (and slashes when asked), keeping empty components.
std::vector<std::string> SplitComponents(const std::string &text, bool slashToo) {
    std::vector<std::string> parts;
    const char *start = text.c_str();
    const char *from = start;
    for (const char *p = start; *p; p = mbcs::Next(p)) {
        if (slashToo ? mbcs::IsPathSeparator(p) : mbcs::IsBackslash(p)) {
            parts.emplace_back(from, p);
            from = p + 1;
        }
    }
    parts.emplace_back(from);
    return parts;
}

std::string Lower(const std::string &text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    mbcs::ToLower(buffer.data());
    return buffer.data();
}

std::string Trimmed(const std::string &text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    StrTrimRight(StrTrimLeft(buffer.data()));
    return buffer.data();
}

// Directory of a settings file, with a trailing backslash when it has one at all.
std::string SettingsDirectory(const char *iniFile) {
    const PathParts parts = PathSplitParts(iniFile);
    std::string dir = parts.drive + parts.dir;
    if (!dir.empty()) {
        const char *last = mbcs::Last(dir.c_str());
        if (!mbcs::IsBackslash(last)) dir += '\\';
    }
    return dir;
}

// A value without a drive is taken against the settings file's directory; the
// resolved form is kept only when it had "." or ".." components to resolve.
std::string ResolveValue(const std::string &value, const char *iniFile) {
    if (!PathSplitParts(value.c_str()).drive.empty()) return value;
    const std::string joined = Lower(SettingsDirectory(iniFile) + value);

    std::string root;
    const char *p = joined.c_str();
    if (p[0] && mbcs::Next(p) == p + 1 && p[1] == ':') root.assign(p, 2);
    size_t restAt = root.size();
    while (restAt < joined.size() && mbcs::IsPathSeparator(p + restAt)) ++restAt;
    root.append(p + root.size(), p + restAt);

    std::vector<std::string> kept;
    int resolved = 0;
    for (const std::string &part : SplitComponents(joined.substr(restAt), true)) {
        if (part == ".") {
            ++resolved;
        } else if (part == "..") {
            if (kept.empty()) return value;  // climbs above the root
            kept.pop_back();
            ++resolved;
        } else {
            kept.push_back(part);
        }
    }
    if (!resolved) return value;
    std::string result = root;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) result += '\\';
        result += kept[i];
    }
    return result;
}

// An 8.3 name: 1 to 8 bytes, then at most one dot and at most 3 bytes.
bool IsShortComponent(const std::string &part) {
    const char *s = part.c_str();
    const char *dot = nullptr;
    for (const char *p = s; *p; p = mbcs::Next(p)) {
        if (mbcs::Next(p) != p + 1) continue;
        if (*p == '/' || *p == ':') return false;
        if (*p == '.') {
            if (dot) return false;
            dot = p;
        }
    }
    const size_t nameLength = dot ? static_cast<size_t>(dot - s) : part.size();
    const size_t extLength = dot ? part.size() - nameLength - 1 : 0;
    return nameLength >= 1 && nameLength <= 8 && extLength <= 3;
}

// Components after "X:\" when every one is a short name (the last may be empty).
bool ShortComponents(const std::string &path, std::vector<std::string> *parts) {
    *parts = SplitComponents(path.substr(3), false);
    for (size_t i = 0; i < parts->size(); ++i) {
        const std::string &part = (*parts)[i];
        if (part.empty() && i + 1 == parts->size()) continue;
        if (!IsShortComponent(part)) return false;
    }
    return true;
}

bool HasDriveRoot(const std::string &path) {
    const char *p = path.c_str();
    return path.size() >= 3 && mbcs::Next(p) == p + 1 && p[1] == ':' && p[2] == '\\';
}

// The relative form of path against the settings directory, or empty when none.
std::string RelativeForm(const char *path, const char *iniFile) {
    const std::string dir = Lower(Trimmed(SettingsDirectory(iniFile)));
    const std::string target = Lower(Trimmed(path));
    if (!HasDriveRoot(dir) || !HasDriveRoot(target) || dir.compare(0, 3, target, 0, 3) != 0) return "";

    std::vector<std::string> dirParts, targetParts;
    if (!ShortComponents(dir, &dirParts) || !ShortComponents(target, &targetParts)) return "";
    if (!dirParts.empty() && dirParts.back().empty()) dirParts.pop_back();

    size_t shared = 0;
    while (shared < dirParts.size() && shared + 1 < targetParts.size() &&
           dirParts[shared] == targetParts[shared]) {
        ++shared;
    }
    if (shared == 0) return "";

    std::string relative;
    if (shared == dirParts.size()) relative = ".\\";
    for (size_t i = shared; i < dirParts.size(); ++i) relative += "..\\";
    for (size_t i = shared; i < targetParts.size(); ++i) {
        if (i > shared) relative += '\\';
        relative += targetParts[i];
    }
    return relative;
}

}  // namespace

int IniGetPath(const char *section, const char *key, const char *defaultValue, char *out, int outSize,
               const char *iniFile) {
    char value[MAX_PATH];
    if (iniFile && *iniFile) {
        GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", value, sizeof value,
                                 iniFile);
    } else {
        // No settings file named: the system would read its own instead.
        PathCopyBounded(value, defaultValue ? defaultValue : "", sizeof value);
    }
    const std::string result = ResolveValue(value, iniFile);
    if (!out || outSize <= 0 || result.size() >= static_cast<size_t>(outSize)) return 0;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return static_cast<int>(result.size());
}

BOOL IniWritePath(const char *section, const char *key, const char *path, const char *iniFile) {
    if (!iniFile || !*iniFile) return FALSE;
    if (!path) return WritePrivateProfileStringA(section, key, nullptr, iniFile);
    const std::string relative = RelativeForm(path, iniFile);
    if (!relative.empty() && relative.size() < MAX_PATH) {
        return WritePrivateProfileStringA(section, key, relative.c_str(), iniFile);
    }
    return WritePrivateProfileStringA(section, key, path, iniFile);
}
