/* The proofing-tools library "vkxtpr60.dll": lexicons, the main database with its
 * user file, hyphenation by Liang's pattern algorithm and personal dictionaries, over
 * the data files that mkproofdata.py makes.
 *
 * Lexicon ("p*.dat"):       "NORVA-LEXICON 1", "LANGUAGE <code> <dialect bits>", then
 *                           one word a line.
 * Hyphenation ("h*.dat"):   "NORVA-HYPHENATION 1", "LANGUAGE <code>", "LEFTMIN <n>",
 *                           "RIGHTMIN <n>", then one pattern a line (letters with the
 *                           digits between them, "." for a word edge).
 * User files (".PF") and personal dictionaries (".PD"): one word a line.
 *
 * When the environment variable NORVA_PROOF_LOG names a file, every call appends one
 * line "<entry> <code> <argument> <result>" to it. */
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "text/textengine.h"

namespace {

// A pattern's letters are the key and its digits the values, with one more value than letters
// because gaps before the first and after the last letter count too. "a1b" is kept as "ab" with
// {0, 1, 0}.
struct Hyphenator {
    std::map<std::string, std::vector<uint8_t>> patterns; /* letters -> values between them */
    // Length of the longest key. It bounds the substrings HyphenationMask looks up at each
    // position, so it must not fall below a stored key's length.
    size_t longest = 0;
    // Fewest characters that must stay before and after a hyphenation point.
    int leftMin = 2, rightMin = 2;
};

// OpenDatabase hands the caller a pointer to info, which in turn points to language, so an open
// Database must keep its address. The table holds it through a unique_ptr for that reason; closing
// it ends both pointers.
struct Database {
    bool main = false;
    uint8_t code = 0;
    uint8_t dialectBits = 0;
    std::string userFile;
    std::unique_ptr<Hyphenator> hyphenator;
    PRDbInfo info{};
    PRLanguageEntry language{};
};

struct Dictionary {
    std::string path;
    std::set<std::string> words;
};

// An application counts as started while its id is a key here; the code tests the key, not the
// bool. The three tables are shared by the whole process.
std::map<uint8_t, bool> g_apps;
std::map<uint8_t, std::unique_ptr<Database>> g_databases;
std::map<uint8_t, std::unique_ptr<Dictionary>> g_dictionaries;
// Where the next search for an id starts. Id 0 is not given out, since NextId uses it to say that
// a table is full.
uint8_t g_nextApp = 1, g_nextDb = 1, g_nextDict = 1;

// Hands result back unchanged, so an entry can log and return in one expression. A log that can't
// be opened does not alter the answer.
int32_t Logged(const char *entry, int32_t code, int32_t argument, int32_t result) {
    char path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("NORVA_PROOF_LOG", path, sizeof path);
    // The call gives 0 when the variable is unset or empty and the size needed when the buffer is
    // too small, so both ends are tested before path is used.
    if (n > 0 && n < sizeof path) {
        if (FILE *log = std::fopen(path, "a")) {
            std::fprintf(log, "%s %d %d %d\n", entry, static_cast<int>(code), static_cast<int>(argument),
                         static_cast<int>(result));
            std::fclose(log);
        }
    }
    return result;
}

/* An entry's answer, logged: a null block is refused, else call(block) answers. */
template <class Block, class Call>
int32_t Entry(const char *name, void *block, int32_t code, int32_t argument, Call &&call) {
    Block *b = static_cast<Block *>(block);
    // The call runs while Logged's arguments are being evaluated, so the line is written after the
    // work and carries its real result. With a null block there are no status fields to set, and
    // PR_BAD_ARGUMENT is the whole answer.
    return Logged(name, code, argument, b ? call(b) : PR_BAD_ARGUMENT);
}

// Fills the block's status fields and passes result through, so that a handler can report and
// return in one statement.
template <class Block>
int32_t Status(Block *block, int32_t result, int32_t status1) {
    block->status1 = status1;
    block->status2 = 0;
    block->status3 = 0;
    return result;
}

/* An unused id of a table, or 0 when all 255 are taken. */
template <class Map>
uint8_t NextId(Map &table, uint8_t &next) {
    // The search goes on from the last id given instead of from 1, so a freed id is not reused at
    // once. After 255 comes 1, and 255 tries visit each possible id once. The id is not reserved:
    // the caller must insert it into the table.
    for (int tries = 0; tries < 255; ++tries) {
        const uint8_t id = next;
        next = static_cast<uint8_t>(next == 255 ? 1 : next + 1);
        if (table.find(id) == table.end()) return id;
    }
    return 0;
}

bool FullPath(const PRFileRecord *record, std::string &path) {
    // The directory is a fixed array, so a terminator must be found inside it before it is read as
    // a string.
    if (!record || !record->name || memchr(record->directory, 0, sizeof record->directory) == nullptr) return false;
    // The parts are joined with nothing between them, so the directory must end with its own
    // separator.
    path = std::string(record->directory) + record->name;
    return true;
}

// Fails if the file can't be opened; an empty file succeeds and adds no lines. New lines go after
// what the vector already holds.
bool ReadLines(const std::string &path, std::vector<std::string> &lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the carriage return of a CR LF ending in place. Dropping it here lets
        // files with either ending read alike.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// Replaces the whole file, with the words in the set's sorted order. An empty set gives an empty
// file, which is how new user files and dictionaries are created.
bool WriteLines(const std::string &path, const std::set<std::string> &words) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string &w : words) out << w << "\r\n";
    return static_cast<bool>(out);
}

bool ReadLexiconHeader(const std::string &path, uint8_t &code, uint8_t &bits) {
    std::ifstream in(path, std::ios::binary);
    std::string magic, tag;
    int version = 0, c = 0, b = 0;
    // Extraction skips any white space, line breaks included, and stops after five items, so the
    // word list is not read here.
    if (!(in >> magic >> version >> tag >> c >> b)) return false;
    if (magic != "NORVA-LEXICON" || version != 1 || tag != "LANGUAGE" || c < 1 || c > 255 || b < 0 || b > 255)
        return false;
    // Both numbers were checked to fit a byte, and code 0 was refused because a request uses 0 for
    // "any language". The outputs are set only on success.
    code = static_cast<uint8_t>(c);
    bits = static_cast<uint8_t>(b);
    return true;
}

std::unique_ptr<Hyphenator> ReadHyphenation(const std::string &path, uint8_t code) {
    std::vector<std::string> lines;
    // The four header lines are required, in fixed order; a file with just those is valid and has
    // no patterns.
    if (!ReadLines(path, lines) || lines.size() < 4) return nullptr;
    int version = 0, c = 0;
    auto h = std::make_unique<Hyphenator>();
    if (std::sscanf(lines[0].c_str(), "NORVA-HYPHENATION %d", &version) != 1 || version != 1 ||
        std::sscanf(lines[1].c_str(), "LANGUAGE %d", &c) != 1 || c != code ||
        std::sscanf(lines[2].c_str(), "LEFTMIN %d", &h->leftMin) != 1 ||
        std::sscanf(lines[3].c_str(), "RIGHTMIN %d", &h->rightMin) != 1 || h->leftMin < 1 || h->rightMin < 1) {
        return nullptr;
    }
    for (size_t i = 4; i < lines.size(); ++i) {
        std::string letters;
        // The last value is the gap being filled: a digit sets it, and a letter closes it and
        // opens a new one at 0. "hy3ph" gives "hyph" with {0, 0, 3, 0, 0}.
        std::vector<uint8_t> values(1, 0);
        for (char ch : lines[i]) {
            if (ch >= '0' && ch <= '9') {
                values.back() = static_cast<uint8_t>(ch - '0');
            } else {
                letters += ch;
                values.push_back(0);
            }
        }
        // Blank lines and lines of digits alone have no letters to match.
        if (letters.empty()) continue;
        if (letters.size() > h->longest) h->longest = letters.size();
        h->patterns[letters] = values; /* a later pattern of the same letters wins */
    }
    return h;
}

/* Liang: the value between two letters is the largest any matching pattern puts
 * there; odd values are hyphenation points. */
uint32_t HyphenationMask(const Hyphenator &h, const char *word) {
    // The added dots let patterns with "." match at the word's edges. The word is lowered but the
    // patterns are not, so a pattern with capitals would not match.
    std::string dotted = ".";
    for (const char *p = word; *p; ++p) dotted += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    dotted += '.';
    const size_t length = dotted.size() - 2;
    // values[j] is the gap before dotted[j]. The extra slot takes the last value of a pattern that
    // ends on the closing dot, where i + k equals dotted.size().
    std::vector<uint8_t> values(dotted.size() + 1, 0);
    for (size_t i = 0; i + 1 < dotted.size(); ++i) {
        for (size_t n = 1; n <= h.longest && i + n <= dotted.size(); ++n) {
            auto found = h.patterns.find(dotted.substr(i, n));
            if (found == h.patterns.end()) continue;
            for (size_t k = 0; k < found->second.size(); ++k) {
                if (found->second[k] > values[i + k]) values[i + k] = found->second[k];
            }
        }
    }
    // Stays 0 when the word is too short: with both minimums at 2, a word of three characters has
    // no allowed point.
    uint32_t mask = 0;
    /* values[k + 1] lies between word characters k and k + 1: a point after k + 1... */
    for (size_t after = static_cast<size_t>(h.leftMin); after + static_cast<size_t>(h.rightMin) <= length; ++after) {
        // The leading dot shifts the gaps by one, hence after + 1. The top bit stands for a point
        // after the first character. In "table", an odd values[3], between "a" and "b", has after
        // = 2 and sets 0x40000000.
        if (values[after + 1] & 1) mask |= 0x80000000u >> ((after - 1) % 32);
    }
    return mask;
}

// Needs code and dialectBits set first. Dialects are listed from the highest bit down, so 0xA0
// gives 0x80, then 0x20; the entries left over stay zero from the initialiser.
void DescribeLanguage(Database &db) {
    db.language.code = db.code;
    int n = 0;
    for (uint8_t bit : {0x80, 0x40, 0x20}) {
        if (db.dialectBits & bit) db.language.dialects[n++] = bit;
    }
    db.language.next = nullptr;
    db.info.languages = &db.language;
}

// The database enters the table as the last step, so an early return frees it through the
// unique_ptr and uses up no id. A user file created on the way stays on disk.
int32_t OpenDatabase(PRDbBlock *b) {
    std::string path;
    if (!FullPath(b->dbFile, path)) return Status(b, PR_BAD_ARGUMENT, 0);
    if (g_apps.find(b->appId) == g_apps.end()) return Status(b, PR_BAD_ARGUMENT, 0);
    uint8_t code = 0, bits = 0;
    if (!ReadLexiconHeader(path, code, bits)) return Status(b, PR_FILE_ERROR, -100);
    auto db = std::make_unique<Database>();
    db->code = code;
    db->dialectBits = bits;
    // A named language needs the same code and at least one shared dialect bit. Asking for 0x40 of
    // a lexicon with 0xA0 leaves no common bit and ends with status 101.
    if (b->kind == PR_KIND_MAIN_DATABASE) {
        /* The language asked for must be the lexicon's, unless it is the neutral 0. */
        if (b->languageCode != 0 && (b->languageCode != code || (b->dialectWord & bits) == 0))
            return Status(b, PR_DATABASE_ERROR, 101);
        db->main = true;
        // In this mode the user file must exist afterwards: a missing one is created empty, while
        // an existing one is left as it is.
        if (b->mode == 1) {
            std::string user;
            if (!FullPath(b->userFile, user)) return Status(b, PR_BAD_ARGUMENT, 0);
            if (GetFileAttributesA(user.c_str()) == INVALID_FILE_ATTRIBUTES && !WriteLines(user, {}))
                return Status(b, PR_FILE_ERROR, -101);
            db->userFile = user;
        }
        // A neutral request is told what it got: the lexicon's code and its highest dialect, so
        // bits 0x60 give 0x40. With none of the three bits set the answer is 0x80.
        if (b->languageCode == 0) {
            b->languageCode = code;
            b->dialectWord = (bits & 0x80) ? 0x80 : (bits & 0x40) ? 0x40 : (bits & 0x20) ? 0x20 : 0x80;
        }
    } else {
        b->languageCode = code;
        b->dialectWord = (bits & 0x80) ? 0x80 : (bits & 0x40) ? 0x40 : (bits & 0x20) ? 0x20 : 0x80;
    }
    const uint8_t id = NextId(g_databases, g_nextDb);
    if (id == 0) return Status(b, PR_NO_MEMORY, 0);
    b->dbId = id;
    b->dialectBits = bits;
    DescribeLanguage(*db);
    // Stays valid after the move below, which passes on ownership without moving the Database, and
    // lasts until the database is closed.
    b->info = &db->info;
    g_databases[id] = std::move(db);
    return Status(b, PR_OK, 0);
}

// Opens or closes the patterns of a main database; other kinds are refused.
int32_t HyphenationCall(PRDbBlock *b, int32_t argument) {
    auto found = g_databases.find(b->dbId);
    if (found == g_databases.end() || !found->second->main) return Status(b, PR_BAD_ARGUMENT, 0);
    Database &db = *found->second;
    if (argument == PR_HYPHENATION_CLOSE) {
        // Closing with no patterns open reports 150, the same status PRword gives when it finds
        // none.
        if (!db.hyphenator) return Status(b, PR_DATABASE_ERROR, 150);
        db.hyphenator.reset();
        return Status(b, PR_OK, 0);
    }
    if (argument != PR_HYPHENATION_OPEN) return Status(b, PR_BAD_ARGUMENT, 0);
    std::string path;
    if (!FullPath(b->hyphenationFile, path)) return Status(b, PR_BAD_ARGUMENT, 0);
    // OpenDatabase fills in the code for a neutral request, so the block it answered can be used
    // again here.
    if (b->languageCode != db.code) return Status(b, PR_DATABASE_ERROR, 101);
    auto h = ReadHyphenation(path, db.code);
    if (!h) return Status(b, PR_FILE_ERROR, -100);
    // The old patterns are replaced only once the new ones have loaded; a failed open leaves them
    // in use.
    db.hyphenator = std::move(h);
    return Status(b, PR_OK, 0);
}

}  // namespace

extern "C" {

__attribute__((dllexport)) int32_t __stdcall PRapp(void *block, int32_t code, int32_t argument) {
    return Entry<PRAppBlock>("PRapp", block, code, argument, [&](PRAppBlock *b) {
        int32_t result;
        if (code == PR_APP_START) {
            const uint8_t id = NextId(g_apps, g_nextApp);
            if (id != 0) {
                g_apps[id] = true;
                b->appId = id;
            }
            result = Status(b, id ? PR_OK : PR_NO_MEMORY, 0);
        } else if (code == PR_APP_END && g_apps.erase(b->appId) == 1) {
            // The condition has already erased the id, so ending the same application twice gives
            // PR_BAD_ARGUMENT. Databases opened under it stay open.
            result = Status(b, PR_OK, 0);
        } else {
            result = Status(b, PR_BAD_ARGUMENT, 0);
        }
        return result;
    });
}

__attribute__((dllexport)) int32_t __stdcall PRdb(void *block, int32_t code, int32_t argument) {
    return Entry<PRDbBlock>("PRdb", block, code, argument, [&](PRDbBlock *b) {
        int32_t result;
        if (code == PR_DB_OPEN) {
            result = OpenDatabase(b);
        } else if (code == PR_DB_CLOSE) {
            // Erasing also frees the patterns and the info the block was given at opening, so the
            // caller must not use that pointer afterwards.
            result = Status(b, g_databases.erase(b->dbId) == 1 ? PR_OK : PR_BAD_ARGUMENT, 0);
        } else if (code == PR_DB_HYPHENATION) {
            result = HyphenationCall(b, argument);
        } else {
            result = Status(b, PR_BAD_ARGUMENT, 0);
        }
        return result;
    });
}

__attribute__((dllexport)) int32_t __stdcall PRpd(void *block, int32_t code, int32_t argument) {
    return Entry<PRPdBlock>("PRpd", block, code, argument, [&](PRPdBlock *b) {
        int32_t result;
        if (code == PR_PD_OPEN) {
            std::string path;
            // Stays empty when the file is missing and mode1 is 2, so a newly created dictionary
            // goes through the same loading steps as an existing one.
            std::vector<std::string> lines;
            if (!FullPath(b->file, path)) {
                result = Status(b, PR_BAD_ARGUMENT, 0);
            } else if (!ReadLines(path, lines) && (b->mode1 != 2 || !WriteLines(path, {}))) {
                /* The first attempt opens an existing dictionary; the second creates it. */
                result = Status(b, PR_FILE_ERROR, -102);
            } else {
                auto dict = std::make_unique<Dictionary>();
                dict->path = path;
                for (const std::string &w : lines) {
                    // The set drops duplicates and sorts the words, and a later save writes them
                    // back in that form.
                    if (!w.empty()) dict->words.insert(w);
                }
                const uint8_t id = NextId(g_dictionaries, g_nextDict);
                if (id == 0) {
                    result = Status(b, PR_NO_MEMORY, 0);
                } else {
                    b->dictId = id;
                    g_dictionaries[id] = std::move(dict);
                    result = Status(b, PR_OK, 0);
                }
            }
        } else if (code == PR_PD_CLOSE) {
            auto found = g_dictionaries.find(b->dictId);
            if (found == g_dictionaries.end()) {
                result = Status(b, PR_BAD_ARGUMENT, 0);
            } else {
                // The low 16 bits of argument choose saving, so 0x10002 saves as 2 does; other
                // values close without writing. It must come before the erase, which frees the
                // path and the words.
                const bool saved = (argument & 0xFFFF) != 2 || WriteLines(found->second->path, found->second->words);
                // The dictionary is closed even when saving failed. Status -103 reports the loss,
                // and the id can't be used to try again.
                g_dictionaries.erase(found);
                result = Status(b, saved ? PR_OK : PR_FILE_ERROR, saved ? 0 : -103);
            }
        } else {
            result = Status(b, PR_BAD_ARGUMENT, 0);
        }
        return result;
    });
}

__attribute__((dllexport)) int32_t __stdcall PRword(void *block, int32_t code, int32_t argument) {
    return Entry<PRWordBlock>("PRword", block, code, argument, [&](PRWordBlock *b) {
        int32_t result;
        if (code == PR_WORD_HYPHENATE) {
            auto found = g_databases.find(b->dbId);
            if (!b->word || !b->scratch) {
                result = Status(b, PR_BAD_ARGUMENT, 0);
            } else if (found == g_databases.end() || !found->second->hyphenator) {
                result = Status(b, PR_DATABASE_ERROR, 150);
            } else {
                // The mask is written on success alone; after an error the block still holds its
                // earlier value.
                b->mask = HyphenationMask(*found->second->hyphenator, b->word);
                result = Status(b, PR_OK, 0);
            }
        } else if (code == PR_WORD_RELEASE) {
            // A hyphenation answer lives in the block itself, so there is nothing to free.
            result = Status(b, PR_OK, 0);
        } else {
            result = Status(b, PR_BAD_ARGUMENT, 0);
        }
        return result;
    });
}

/* The error list serves the proofreader; it has nothing to do here. */
__attribute__((dllexport)) int32_t __stdcall PRerr(void *block, int32_t code, int32_t argument) {
    // Goes round Entry because nothing in the block is read or written; its status fields keep
    // their old values.
    return Logged("PRerr", code, argument, block ? PR_OK : PR_BAD_ARGUMENT);
}

/* The grammar rules: a small set of the library's own, each with two check columns. */
namespace {

// One byte of defaultState holds the flags of both check columns, joined with a bitwise or.
struct Rule {
    uint8_t id;
    uint8_t defaultState;
    const char *text;
};
// The order here is the order of the list handed out and the index into g_ruleStates. Ids have
// gaps, so they are looked up through RuleIndex: id 60 is index 2.
const Rule kRules[] = {
    {10, PR_RULE_FIRST_ON | PR_RULE_SECOND_ON, "Repeated words"},
    {40, PR_RULE_FIRST_ON | PR_RULE_SECOND_OFF, "Capital after a full stop"},
    {60, PR_RULE_FIRST_ON | PR_RULE_SECOND_ON, "Space before punctuation"},
    {120, PR_RULE_FIRST_OFF | PR_RULE_SECOND_OFF, "Long sentences"},
    {160, PR_RULE_FIRST_ON | PR_RULE_SECOND_OFF, "Passive voice"},
    {200, PR_RULE_FIRST_OFF | PR_RULE_SECOND_ON, "Informal words"},
};
constexpr int kRuleCount = sizeof kRules / sizeof kRules[0];
// Current states, parallel to kRules. They mean nothing until g_rulesSet is true.
uint8_t g_ruleStates[kRuleCount] = {};
bool g_rulesSet = false;
// Kept apart from the rule states: resetting those does not change it.
uint16_t g_checkMode = 4;

void ResetRuleStates() {
    for (int i = 0; i < kRuleCount; ++i) g_ruleStates[i] = kRules[i].defaultState;
    g_rulesSet = true;
}

int RuleIndex(uint8_t id) {
    for (int i = 0; i < kRuleCount; ++i)
        if (kRules[i].id == id) return i;
    return -1;
}

}  // namespace

/* Rule requests: list (0x400) hands back a list the caller releases with 17; text (0x300)
   the text of one rule; set (0x200) one rule's state; 0x500 and 0x700 set and query the
   check mode (3 to 5); 0x600 puts the states back to their defaults. */
__attribute__((dllexport)) int32_t __stdcall PRrule(void *block, int32_t code, int32_t argument) {
    return Entry<PRRuleBlock>("PRrule", block, code, argument, [&](PRRuleBlock *b) {
        // Loads the defaults before the first request of any kind. Without it a list would show
        // zero states, and a state set first would be overwritten later.
        if (!g_rulesSet) ResetRuleStates();
        int32_t result = PR_OK;
        switch (code) {
        case PR_RULE_LIST: {
            // link is the address of the pointer to fill next, so the first entry needs no special
            // case and the list keeps the table's order.
            PRRuleEntry *first = nullptr, **link = &first;
            for (int i = 0; i < kRuleCount; ++i) {
                // The state is copied, so a later change does not show in a list already handed
                // out. The text still points to the library's own string.
                PRRuleEntry *e = new PRRuleEntry{kRules[i].text, 0, kRules[i].id, g_ruleStates[i], 0, nullptr};
                *link = e;
                link = &e->next;
            }
            b->answer = first;
            break;
        }
        case PR_RULE_RELEASE:
            // answer must hold the head of a list from PR_RULE_LIST. PR_RULE_TEXT uses the same
            // field for a string that must not be released.
            for (PRRuleEntry *e = static_cast<PRRuleEntry *>(b->answer); e;) {
                // Read before the delete, which ends the entry holding it.
                PRRuleEntry *next = e->next;
                delete e;
                e = next;
            }
            // Makes a second release of the same block do nothing.
            b->answer = nullptr;
            break;
        case PR_RULE_TEXT: {
            // For an unknown id answer is left as it was, so the caller must check the result
            // before using it.
            const int i = RuleIndex(b->textRuleId);
            if (i < 0) result = PR_BAD_ARGUMENT;
            else b->answer = const_cast<char *>(kRules[i].text);
            break;
        }
        case PR_RULE_SET: {
            // The new state replaces both columns' flags at once, so a caller changing one column
            // must pass the other's flag too.
            const int i = RuleIndex(b->setRuleId);
            if (i < 0) result = PR_BAD_ARGUMENT;
            else g_ruleStates[i] = b->state;
            break;
        }
        case PR_RULE_SET_MODE:
            // The mode comes from argument, not from the block; a refused value leaves the old
            // mode in force.
            if (argument < 3 || argument > 5) result = PR_BAD_ARGUMENT;
            else g_checkMode = static_cast<uint16_t>(argument);
            break;
        case PR_RULE_QUERY_MODE:
            b->checkMode = g_checkMode;
            break;
        case PR_RULE_RESET:
            ResetRuleStates();
            break;
        default:
            result = PR_BAD_ARGUMENT;
            break;
        }
        // Cleared for refused requests as well, so the return value alone tells success from
        // failure.
        b->status1 = b->status2 = b->status3 = 0;
        return result;
    });
}

}  // extern "C"
