// Private to the interpreter: objects, the interpreter state with its scanner, stacks and
// graphics, and the operator handlers that psinterp.cpp lists in its one table.
#ifndef PSINTERPPRIVATE_H
#define PSINTERPPRIVATE_H

#include "dlls/psimport/psinterp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace psinterp {

constexpr double kPi = 3.14159265358979323846;

enum Type : uint8_t { T_NULL, T_INT, T_REAL, T_BOOL, T_NAME, T_OP, T_MARK, T_STRING, T_ARRAY, T_DICT, T_SAVE };

// Plain values; composites index the interpreter's arenas (offset and length for
// arrays and strings, which getinterval shares).
struct Obj {
    // The type decides which other fields count: r for a real, i for most others, and off and len
    // as well for arrays and strings.
    Type type = T_NULL;
    bool exec = false;
    int32_t i = 0;   // integer, boolean, name, operator, arena index, save id
    double r = 0;
    // A window into the arena entry: element k of an array is arrays[i][off + k]. Copying an
    // object copies the reference, so both copies see a change to an element.
    uint32_t off = 0, len = 0;
};

struct PsError {
    // Only the pointer is kept, so the text must outlive the throw; the calls in this header pass
    // literals.
    const char *name;
    bool fatal;  // not caught by stopped
};
struct ExitSignal {};
struct StopSignal {};
struct QuitSignal {};

struct Dict {
    // Keyed by name id, as given out by Interp::Name; KeyOf turns string keys into the same ids.
    std::unordered_map<int, Obj> map;
    // The size asked for when the dictionary was made. Put does not hold the map to it.
    uint32_t capacity = 0;
};

struct Matrix {
    // Points are row vectors, so x becomes a * x + c * y + tx. The defaults are the identity.
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Apply(double x, double y, double *ox, double *oy) const {
        *ox = a * x + c * y + tx;
        *oy = b * x + d * y + ty;
    }
    // For offsets and directions: the translation is left out, as a difference of two points does
    // not move with the origin.
    void ApplyDelta(double x, double y, double *ox, double *oy) const {
        *ox = a * x + c * y;
        *oy = b * x + d * y;
    }
};
// m then n.
inline Matrix Multiply(const Matrix &m, const Matrix &n) {
    // The order matters. With m scaling by 2 and n moving by 10 in x, tx comes out as 10 and the
    // point 1 goes to 12; the other way round tx would be 20 and the point would go to 22.
    Matrix r;
    r.a = m.a * n.a + m.b * n.c;
    r.b = m.a * n.b + m.b * n.d;
    r.c = m.c * n.a + m.d * n.c;
    r.d = m.c * n.b + m.d * n.d;
    r.tx = m.tx * n.a + m.ty * n.c + n.tx;
    r.ty = m.tx * n.b + m.ty * n.d + n.ty;
    return r;
}

// Saved and restored as a whole by GSave, GRestore and Restore. A copy takes the path and dash
// array along, so those methods charge for the path before they copy it.
struct GState {
    Matrix ctm;
    PsColour colour;
    double lineWidth = 1;
    int cap = 0, join = 0;
    double miter = 10;
    std::vector<double> dash;
    double dashOffset = 0;
    double flat = 1;
    PsPath path;
    bool hasPoint = false;
    // Held in page points, so a later change of the matrix does not move it. The values mean
    // something only while hasPoint is set.
    double cx = 0, cy = 0;    // current point, page points
    // ClosePath puts the current point back here.
    double sx = 0, sy = 0;    // start of the current subpath
    int segments = 0;
    // Must agree with the depth of the sink's own clip stack: DoClip raises it once the sink has
    // taken the clip, and PopClipsTo lowers it with each PopClip.
    int clips = 0;            // clips pushed to the sink so far
    long long clipElements = 0;  // their path elements, one more each
    int saveId = 0;           // nonzero: pushed by save
};

// One undo record, written before a change while a save is outstanding and played back by Restore.
// For a dictionary key is a name id; for an array it is the element's place in the arena entry,
// with the window offset already added.
struct JournalEntry {
    int kind;  // 0 dictionary key, 1 array element
    int32_t index;
    int key;
    // When false the key was new, old is a plain null object, and undoing means erasing the key.
    bool existed;
    Obj old;
};

typedef void (*OpFn)(struct Interp &);
struct OperatorEntry {
    const char *name;
    OpFn fn;
};
// An operator object holds its place in this table: Start numbers the objects from it and RunOp
// calls through it.
extern const OperatorEntry kOps[];
extern const size_t kOpCount;

struct Interp {
    // The state of one run. RunText scans one object at a time and hands it to ExecDirect, which
    // pushes it or runs it; operators then work on the stacks, dictionaries and graphics state
    // through the methods below. Objects refer to arrays, strings and dictionaries by index, which
    // stays good when the vectors grow, where a pointer might not.
    PsSink *sink;
    PsLimits lim;
    std::vector<Obj> ostack;
    std::vector<int> dstack;  // dictionary arena indices
    std::vector<std::vector<Obj>> arrays;
    std::vector<std::string> strings;
    std::vector<Dict> dicts;
    std::vector<std::string> names;
    std::unordered_map<std::string, int> nameIds;
    std::vector<GState> gstack;
    GState gs;
    std::vector<JournalEntry> journal;
    struct SaveRec {
        int id;
        // The length of the journal when the save was made; entries from there on belong to
        // changes after it.
        size_t journalMark;
    };
    std::vector<SaveRec> saves;
    // Starts at one because a saveId of zero marks a state that a plain gsave pushed.
    int nextSave = 1;
    // Nesting of procedures, executed strings and names that stand for names, kept by DepthGuard.
    int depth = 0;
    long long ops = 0;
    long long memory = 0;
    const char *current = "";  // the command being run, for the log line
    // Owns the text that current points to after a failed Lookup. It is a member because current
    // is read after Lookup has been left by the throw.
    std::string currentName;
    int systemdict = 0, userdict = 0;
    uint32_t randState = 0;
    // What each name was found to be through the dictionary stack, kept until a dictionary
    // or the stack changes: every such change calls Touch.
    struct Found {
        // The entry holds only while this equals the interpreter's counter. New entries carry 0
        // and the counter starts at 1, so an entry not yet filled does not pass for a result.
        uint32_t generation;
        int dict;  // -1: not defined
        Obj value;
    };
    // Indexed by name id, and grown by Search when it meets an id beyond the end.
    std::vector<Found> found;
    uint32_t generation = 1;
    // Makes all cached lookups stale in one step, without walking the table. Code that writes to a
    // dictionary's map past Put, as Start and Restore do, has to call this itself.
    void Touch() { ++generation; }

    // ---- errors and budgets ----
    static constexpr long long kClipElementCost = 16;
    // Being noreturn lets functions such as PopNum and KeyOf end in a call to it without a return
    // value.
    [[noreturn]] void Fail(const char *name, bool fatal = false) { throw PsError{name, fatal}; }
    void Charge(long long units) {
        // Units are counts, not bytes: about one for each array element or character, plus one for
        // the object. The total only rises here, and Restore gives nothing back.
        memory += units;
        if (memory > lim.memory) Fail("VMerror", true);
    }
    void Tick() {
        // The operation that brings the count exactly to the budget still runs; the next one
        // fails.
        if (++ops > lim.operations) Fail("limitcheck", true);
    }
    // Copying or walking a whole path is work no executed object shows: it is charged to
    // the same budget, one operation per element (a copy costs about what an object does).
    // Work the budget cannot pay for is refused before it is done, and the count stops
    // one past the budget as it does for objects.
    void Work(const PsPath &path) { Work(static_cast<long long>(path.size())); }
    void Work(long long units) {
        // Compared by subtraction, so a huge number of units cannot overflow the sum. With a
        // budget of 100 and 95 used, 5 more pass and 6 fail, leaving the count at 101. After that
        // the difference is negative, and even zero units fail.
        if (units > lim.operations - ops) {
            ops = lim.operations + 1;
            Fail("limitcheck", true);
        }
        ops += units;
    }

    // ---- names ----
    int Name(const std::string &s) {
        // Equal texts share one id, so keys compare as integers. The id is the index into names,
        // which keeps ids dense enough for found to be a plain vector.
        auto it = nameIds.find(s);
        if (it != nameIds.end()) return it->second;
        // Charged only for a new name, and before the tables change, so a refusal leaves both of
        // them as they were.
        Charge(static_cast<long long>(s.size()) + 1);
        int id = static_cast<int>(names.size());
        names.push_back(s);
        nameIds.emplace(s, id);
        return id;
    }

    // ---- object makers ----
    // An object of the type with its integer field (value, name, arena index) set.
    static Obj Make(Type type, int32_t i) {
        Obj o;
        o.type = type;
        o.i = i;
        return o;
    }
    static Obj Int(int32_t v) { return Make(T_INT, v); }
    Obj Real(double v) {
        // Two tests are needed: 1e39 is a finite double but overflows a float. Reals are kept at
        // float precision even though the field is a double.
        if (!std::isfinite(v)) Fail("undefinedresult");
        Obj o;
        o.type = T_REAL;
        o.r = static_cast<double>(static_cast<float>(v));
        if (!std::isfinite(o.r)) Fail("undefinedresult");
        return o;
    }
    static Obj Bool(bool v) { return Make(T_BOOL, v); }
    Obj NameObj(const std::string &s, bool exec) {
        Obj o = Make(T_NAME, Name(s));
        o.exec = exec;
        return o;
    }
    Obj NewArray(size_t n) {
        if (n > 65535) Fail("limitcheck");
        // The extra unit makes an empty array cost something, so a loop that creates them still
        // meets the memory limit.
        Charge(static_cast<long long>(n) + 1);
        // The index is taken before the arena grows, so it names the slot that emplace_back fills
        // with n null objects.
        Obj o = Make(T_ARRAY, static_cast<int32_t>(arrays.size()));
        o.len = static_cast<uint32_t>(n);
        arrays.emplace_back(n);
        return o;
    }
    Obj NewString(const std::string &s) {
        if (s.size() > 65535) Fail("limitcheck");
        Charge(static_cast<long long>(s.size()) + 1);
        // A fresh arena entry even for a text seen before: characters can be changed through Char,
        // so equal strings must not share storage.
        Obj o = Make(T_STRING, static_cast<int32_t>(strings.size()));
        o.len = static_cast<uint32_t>(s.size());
        strings.push_back(s);
        return o;
    }
    Obj NewDict(long long n) {
        if (n < 0) Fail("rangecheck");
        if (n > 65535) Fail("limitcheck");
        // A flat charge whatever the size asked for, since the map starts empty; Put charges for
        // entries as they are added.
        Charge(1);
        Obj o = Make(T_DICT, static_cast<int32_t>(dicts.size()));
        dicts.emplace_back();
        dicts.back().capacity = static_cast<uint32_t>(n);
        return o;
    }
    // No bounds test: the caller must keep k below the object's len, or the access reaches past
    // its window.
    Obj &Elem(const Obj &a, size_t k) { return arrays[a.i][a.off + k]; }
    char &Char(const Obj &s, size_t k) { return strings[s.i][s.off + k]; }

    // ---- operand stack ----
    void Push(const Obj &o) {
        // Tested before the push, so the stack is unchanged when this fails.
        if (static_cast<int>(ostack.size()) >= lim.operandStack) Fail("stackoverflow");
        ostack.push_back(o);
    }
    void Need(size_t n) {
        if (ostack.size() < n) Fail("stackunderflow");
    }
    Obj Pop() {
        Need(1);
        Obj o = ostack.back();
        ostack.pop_back();
        return o;
    }
    // k counts down from the top, with 0 the topmost. The reference does not outlast a push, which
    // may move the stack's storage.
    Obj &Top(size_t k = 0) {
        Need(k + 1);
        return ostack[ostack.size() - 1 - k];
    }
    // The object is off the stack before its type is tested, so a typecheck leaves the stack one
    // shorter. PopInt, PopBool, PopType and PopProc work the same way.
    double PopNum() {
        Obj o = Pop();
        if (o.type == T_INT) return o.i;
        if (o.type == T_REAL) return o.r;
        Fail("typecheck");
    }
    // Strict: a real is refused even when its value is whole. The wide result lets callers do
    // arithmetic beyond 32 bits and hand it to PushWide.
    long long PopInt() {
        Obj o = Pop();
        if (o.type != T_INT) Fail("typecheck");
        return o.i;
    }
    bool PopBool() {
        Obj o = Pop();
        if (o.type != T_BOOL) Fail("typecheck");
        return o.i != 0;
    }
    Obj PopType(Type t) {
        Obj o = Pop();
        if (o.type != t) Fail("typecheck");
        return o;
    }
    // The exec flag is not looked at, and strings, names and operators pass as well as arrays,
    // since Call can run each of them.
    Obj PopProc() {
        Obj o = Pop();
        if (o.type != T_ARRAY && o.type != T_STRING && o.type != T_NAME && o.type != T_OP) Fail("typecheck");
        return o;
    }
    // Real fails before the push, so a result that is infinite, not a number or beyond float range
    // does not reach the stack.
    void PushNum(double v) { Push(Real(v)); }
    // An integer when it fits, else a real (overflowing integer arithmetic).
    void PushWide(long long v) {
        // 2147483647 + 1 comes in as 2147483648, is past INT32_MAX and is pushed as a real.
        if (v >= INT32_MIN && v <= INT32_MAX) Push(Int(static_cast<int32_t>(v)));
        else Push(Real(static_cast<double>(v)));
    }

    // ---- dictionaries ----
    int KeyOf(const Obj &k) {
        if (k.type == T_NAME) return k.i;
        // Only the window of the string is used, so a substring makes a key of its own characters.
        // The string (abc) and the name abc reach the same entry.
        if (k.type == T_STRING) return Name(strings[k.i].substr(k.off, k.len));
        Fail("typecheck");
    }
    const Obj *Find(int dict, int key) {
        // The pointer leads into the map itself: copy the value before doing anything that may
        // change the dictionary.
        auto &m = dicts[dict].map;
        auto it = m.find(key);
        return it == m.end() ? nullptr : &it->second;
    }
    void Put(int dict, int key, const Obj &v) {
        // Called before the write, whether the key is new or not, as a cached lookup holds a copy
        // of the value and not a reference.
        Touch();
        auto &m = dicts[dict].map;
        auto it = m.find(key);
        // With no save outstanding nothing can be undone, so the journal stays as it is. Otherwise
        // repeated changes of one key are recorded each time, and undoing them newest first ends
        // at the oldest value.
        if (!saves.empty()) {
            JournalEntry e{0, dict, key, it != m.end(), it != m.end() ? it->second : Obj()};
            Charge(1);
            journal.push_back(e);
        }
        if (it != m.end()) {
            it->second = v;
            return;
        }
        // New keys are refused in systemdict; Start fills it by writing to the map directly, past
        // this test.
        if (dict == systemdict) Fail("invalidaccess");
        Charge(2);
        m.emplace(key, v);
    }
    void PutArray(const Obj &a, size_t k, const Obj &v) {
        if (!saves.empty()) {
            // The window offset is added here: element 2 of a window at offset 4 is recorded as 6,
            // so Restore needs no window. No Touch is needed, as an array binds no names.
            JournalEntry e{1, a.i, static_cast<int>(a.off + k), true, Elem(a, k)};
            Charge(1);
            journal.push_back(e);
        }
        Elem(a, k) = v;
    }
    // The dictionary (from the top) that holds the key, or -1, with the value found there.
    const Found &Search(int key) {
        const size_t k = static_cast<size_t>(key);
        // Grown to cover all names known so far, not just this one, so that a run of new names
        // does not resize the table each time.
        if (k >= found.size()) found.resize(names.size() > k ? names.size() : k + 1, Found{0, -1, Obj()});
        Found &f = found[k];
        // The usual case: nothing has changed since the last search, so no dictionary is looked
        // at.
        if (f.generation == generation) return f;
        // Filled in as not defined first, so a miss is remembered as well as a hit.
        f = Found{generation, -1, Obj()};
        // From the top of the stack down, stopping at the first match, so a definition in an upper
        // dictionary hides one below it.
        for (size_t d = dstack.size(); d-- > 0;)
            if (const Obj *v = Find(dstack[d], key)) {
                f.dict = dstack[d];
                f.value = *v;
                break;
            }
        return f;
    }
    int Where(int key) { return Search(key).dict; }
    // Returns a copy, because a later Search may move the table or overwrite the entry while the
    // value is still being run.
    Obj Lookup(int key) {
        const Found &f = Search(key);
        if (f.dict < 0) {
            // The error is to name the missing name and not the operator that ran last.
            currentName = names[key];
            current = currentName.c_str();
            Fail("undefined");
        }
        return f.value;
    }

    // ---- execution ----
    struct DepthGuard {
        Interp &in;
        explicit DepthGuard(Interp &i) : in(i) {
            // A constructor that throws gets no destructor call, so the count is taken back by
            // hand before Fail.
            if (++in.depth > in.lim.execDepth) {
                --in.depth;
                in.Fail("execstackoverflow", true);
            }
        }
        // Runs during unwinding too, so the depth is right again wherever an exception is caught.
        ~DepthGuard() { --in.depth; }
    };

    void RunOp(int op) {
        // Set before the call so that an error raised inside names this operator.
        current = kOps[op].name;
        kOps[op].fn(*this);
    }
    // An object met directly in a procedure body or in the document.
    void ExecDirect(Obj o) {  // a copy: running it may grow the arenas
        // One operation for each object met here. Call does not count again, so a name and the
        // operator it stands for cost one together.
        Tick();
        if (!o.exec) {
            Push(o);
            return;
        }
        switch (o.type) {
            case T_NAME:
                // The name goes along with its value so that Call can see a name that stands for
                // itself.
                Call(Lookup(o.i), o.i);
                break;
            case T_OP:
                RunOp(o.i);
                break;
            case T_ARRAY:
                Push(o);  // procedures in a body are data until called
                break;
            default:
                Call(o, -1);
        }
    }
    // The value a name stands for, or an object given to exec.
    void Call(Obj o, int nameKey) {
        // Differs from ExecDirect in one case: an executable array is run here and pushed there.
        // So {1 add} met in a body stays data, while a name defined as {1 add} runs it.
        if (!o.exec) {
            Push(o);
            return;
        }
        switch (o.type) {
            case T_OP:
                RunOp(o.i);
                break;
            case T_ARRAY:
                RunProc(o);
                break;
            case T_NAME:
                // An executable name bound to itself would go round without end and is refused at
                // once. Longer rings, such as a to b and back to a, are ended by the depth guard
                // below.
                if (nameKey == o.i) Fail("execstackoverflow", true);
                {
                    DepthGuard guard(*this);
                    Call(Lookup(o.i), o.i);
                }
                break;
            case T_STRING: {
                // Runs from a copy: the text may change the string or grow the arena, and the
                // scanner holds a bare pointer into what it reads.
                std::string text = strings[o.i].substr(o.off, o.len);
                DepthGuard guard(*this);
                RunText(text.data(), text.size());
                break;
            }
            default:
                Push(o);  // null and the rest push themselves
        }
    }
    void RunProc(const Obj &proc) {
        DepthGuard guard(*this);
        // Elements are read from the arena as they are reached, so a procedure that alters its own
        // body sees the change in the steps still to come.
        for (uint32_t k = 0; k < proc.len; ++k) ExecDirect(Elem(proc, k));
    }

    // ---- scanner ----
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
    static bool IsDelim(char c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }
    struct Scanner {
        // Not owned and not zero-terminated: the text must outlive the scanner, and reads are
        // bounded by n.
        const char *p;
        size_t n, at = 0;
    };
    bool SkipSpace(Scanner &s) {
        // On true, at stands on the first character of a token. A comment is skipped up to its
        // line end, which the next turn takes as space.
        while (s.at < s.n) {
            char c = s.p[s.at];
            if (IsSpace(c)) {
                ++s.at;
            } else if (c == '%') {
                while (s.at < s.n && s.p[s.at] != '\r' && s.p[s.at] != '\n') ++s.at;
            } else {
                return true;
            }
        }
        return false;
    }
    static bool ParseNumber(const std::string &t, Obj *out) {
        // A false result is not an error: Scan then makes the token a name, so 1.2.3 and --5 are
        // names. The output is left alone in that case.
        if (t.empty()) return false;
        size_t hash = t.find('#');
        if (hash != std::string::npos) {
            // The radix has one or two digits, so the # must stand at index 1 or 2.
            if (hash == 0 || hash > 2) return false;
            int radix = 0;
            for (size_t k = 0; k < hash; ++k) {
                if (t[k] < '0' || t[k] > '9') return false;
                radix = radix * 10 + (t[k] - '0');
            }
            if (radix < 2 || radix > 36 || hash + 1 >= t.size()) return false;
            // Up to 32 bits are taken as a bit pattern: 16#FF is 255, and 16#FFFFFFFF becomes the
            // integer -1.
            uint64_t v = 0;
            for (size_t k = hash + 1; k < t.size(); ++k) {
                char c = t[k];
                // 99 is above the largest radix, so a character that is no digit at all fails the
                // test that follows.
                int dgt = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
                if (dgt >= radix) return false;
                v = v * radix + dgt;
                // Tested at each digit, which keeps v small enough that the next multiplication
                // cannot overflow 64 bits.
                if (v > 0xFFFFFFFFull) return false;
            }
            *out = Int(static_cast<int32_t>(static_cast<uint32_t>(v)));
            return true;
        }
        size_t k = 0;
        if (t[k] == '+' || t[k] == '-') ++k;
        size_t digits = 0, fraction = 0;
        bool dot = false, exp = false;
        while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k, ++digits;
        if (k < t.size() && t[k] == '.') {
            dot = true;
            ++k;
            while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k, ++fraction;
        }
        // One digit on either side of the dot is enough: 5. and .5 are numbers, while a lone dot
        // or sign is a name.
        if (digits + fraction == 0) return false;
        if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
            exp = true;
            ++k;
            if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
            size_t e = 0;
            while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k, ++e;
            if (!e) return false;
        }
        if (k != t.size()) return false;
        if (!dot && !exp) {
            long long v = 0;
            bool big = false;
            for (size_t j = (t[0] == '+' || t[0] == '-') ? 1 : 0; j < t.size(); ++j) {
                v = v * 10 + (t[j] - '0');
                // Held at this ceiling so that a long run of digits cannot overflow; big remembers
                // that the value is no longer true.
                if (v > 4294967296LL) big = true, v = 4294967296LL;
            }
            if (t[0] == '-') v = -v;
            // An integer outside 32 bits falls through and becomes a real: 3000000000 gives 3e9.
            if (!big && v >= INT32_MIN && v <= INT32_MAX) {
                *out = Int(static_cast<int32_t>(v));
                return true;
            }
        }
        double v = 0;
        if (!exp && digits + fraction <= 15) {
            // Fifteen digits are an exact double and so is every power of ten to 10^15: one
            // division rounds once, to the double strtod gives, without its big-number work.
            static const double kTens[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            // The digits are gathered with the sign and dot passed over: -12.50 gives m = 1250 and
            // fraction = 2, so 1250 / 100 = 12.5, and then the sign is put on.
            int64_t m = 0;
            for (char c : t)
                if (c >= '0' && c <= '9') m = m * 10 + (c - '0');
            v = static_cast<double>(m) / kTens[fraction];
            if (t[0] == '-') v = -v;
        } else {
            v = std::strtod(t.c_str(), nullptr);
        }
        // Beyond float range the token is no number, so it ends up as a name. Within range it is
        // rounded to float, as Real does.
        if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
        Obj o;
        o.type = T_REAL;
        o.r = static_cast<double>(static_cast<float>(v));
        *out = o;
        return true;
    }
    std::string ScanString(Scanner &s) {
        std::string out;
        // The opening parenthesis has been consumed by the caller. Balanced inner ones are kept in
        // the text: (a(b)c) gives a(b)c.
        int nest = 1;
        while (true) {
            if (s.at >= s.n) Fail("syntaxerror");
            char c = s.p[s.at++];
            if (c == '(') {
                ++nest;
            } else if (c == ')') {
                if (--nest == 0) break;
            } else if (c == '\\') {
                if (s.at >= s.n) Fail("syntaxerror");
                char e = s.p[s.at++];
                switch (e) {
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    // A backslash before a line end joins the lines. The continue goes on with the
                    // outer loop, so no character is added, and a CR LF pair counts as one line
                    // end.
                    case '\r':
                        if (s.at < s.n && s.p[s.at] == '\n') ++s.at;
                        continue;
                    case '\n': continue;
                    default:
                        if (e >= '0' && e <= '7') {
                            // One to three octal digits: \101 is 65, the letter A. Values above a
                            // byte keep their low eight bits, so \777 gives 255.
                            int v = e - '0';
                            for (int d = 0; d < 2 && s.at < s.n && s.p[s.at] >= '0' && s.p[s.at] <= '7'; ++d)
                                v = v * 8 + (s.p[s.at++] - '0');
                            c = static_cast<char>(v & 0xFF);
                        } else {
                            c = e;
                        }
                }
            } else if (c == '\r') {
                // A bare line end in the text is stored as a single newline, whether it was
                // written CR, LF or CR LF.
                if (s.at < s.n && s.p[s.at] == '\n') ++s.at;
                c = '\n';
            }
            out.push_back(c);
            if (out.size() > 65535) Fail("limitcheck");
        }
        return out;
    }
    std::string ScanHex(Scanner &s) {
        std::string out;
        int nibble = -1;
        while (true) {
            if (s.at >= s.n) Fail("syntaxerror");
            char c = s.p[s.at++];
            if (c == '>') break;
            if (IsSpace(c)) continue;
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) Fail("syntaxerror");
            // The first digit of a pair waits in nibble, with -1 for none; white space between the
            // two does not break the pair.
            if (nibble < 0) {
                nibble = v;
            } else {
                out.push_back(static_cast<char>(nibble * 16 + v));
                nibble = -1;
            }
            if (out.size() > 65535) Fail("limitcheck");
        }
        // An odd last digit is taken as if a 0 followed: <ABC> gives the bytes AB and C0.
        if (nibble >= 0) out.push_back(static_cast<char>(nibble * 16));
        return out;
    }
    // One object; false at the end of the text. '}' comes back as a mark of kind 1.
    bool Scan(Scanner &s, Obj *out, int nest) {
        // At the outer level the end of the text is a normal finish; inside braces the caller
        // turns it into a syntaxerror.
        if (!SkipSpace(s)) return false;
        char c = s.p[s.at];
        if (c == '(') {
            ++s.at;
            *out = NewString(ScanString(s));
            return true;
        }
        if (c == '<') {
            ++s.at;
            // Double angle brackets and square brackets come back as executable names, so their
            // work is done by whatever the dictionaries hold for them.
            if (s.at < s.n && s.p[s.at] == '<') {
                ++s.at;
                *out = NameObj("<<", true);
                return true;
            }
            if (s.at < s.n && s.p[s.at] == '~') Fail("syntaxerror");
            *out = NewString(ScanHex(s));
            return true;
        }
        if (c == '>') {
            ++s.at;
            if (s.at < s.n && s.p[s.at] == '>') {
                ++s.at;
                *out = NameObj(">>", true);
                return true;
            }
            Fail("syntaxerror");
        }
        if (c == ')') Fail("syntaxerror");
        if (c == '[' || c == ']') {
            ++s.at;
            *out = NameObj(std::string(1, c), true);
            return true;
        }
        if (c == '{') {
            ++s.at;
            // Each brace level is a recursive call, so the limit also bounds the use of the native
            // stack.
            if (nest >= 100) Fail("limitcheck");
            // Collected in a local vector because scanning the inner objects may itself add arrays
            // to the arena; this one gets its slot only when its body is complete.
            std::vector<Obj> body;
            while (true) {
                Obj e;
                if (!Scan(s, &e, nest + 1)) Fail("syntaxerror");
                // This is the closing brace of this level; deeper levels have consumed their own.
                if (e.type == T_MARK && e.i == 1) break;
                if (body.size() >= 65535) Fail("limitcheck");
                body.push_back(e);
            }
            Obj a = NewArray(body.size());
            std::copy(body.begin(), body.end(), arrays[a.i].begin());
            a.exec = true;
            *out = a;
            return true;
        }
        if (c == '}') {
            ++s.at;
            if (nest == 0) Fail("syntaxerror");
            Obj m;
            m.type = T_MARK;
            m.i = 1;
            *out = m;
            return true;
        }
        int slashes = 0;
        while (slashes < 2 && s.at < s.n && s.p[s.at] == '/') ++s.at, ++slashes;
        // Without a slash the token has at least one character, as spaces and delimiters were
        // dealt with above. After a slash it may be empty, which makes an empty name.
        size_t start = s.at;
        while (s.at < s.n && !IsSpace(s.p[s.at]) && !IsDelim(s.p[s.at])) ++s.at;
        std::string token(s.p + start, s.at - start);
        if (token.size() > 127) Fail("limitcheck");
        if (slashes == 0) {
            Obj num;
            if (ParseNumber(token, &num)) {
                *out = num;
                return true;
            }
            *out = NameObj(token, true);
            return true;
        }
        if (slashes == 1) {
            *out = NameObj(token, false);
            return true;
        }
        *out = Lookup(Name(token));  // immediately evaluated name
        return true;
    }
    void RunText(const char *text, size_t length) {
        Scanner s{text, length};
        Obj o;
        while (true) {
            current = "--nostringval--";  // what a scanning error names
            // Each object is run before the next is scanned. So a //name sees definitions made
            // earlier in the same text, and a syntax error comes up only after the objects before
            // it have taken effect.
            if (!Scan(s, &o, 0)) break;
            current = "";
            if (o.type == T_ARRAY && o.exec) {
                Tick();
                Push(o);
            } else {
                ExecDirect(o);
            }
        }
    }

    // ---- graphics ----
    void AddSegment(const PsSegment &seg) {
        // Close elements do not count towards the limit. The range test below is phrased as not at
        // most 1e9 because a NaN fails each comparison; slots a segment does not use are zero and
        // pass.
        if (seg.kind != PsSegment::CLOSE && ++gs.segments > lim.pathSegments) Fail("limitcheck");
        // Page points far beyond any page (or not numbers at all) stop the run.
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(seg.x[k]) <= 1e9) || !(std::fabs(seg.y[k]) <= 1e9)) Fail("limitcheck");
        gs.path.push_back(seg);
    }
    void MoveTo(double x, double y) {  // page points
        // A moveto straight after another replaces it, so a string of them adds one element and
        // counts once.
        if (!gs.path.empty() && gs.path.back().kind == PsSegment::MOVE) {
            gs.path.back().x[0] = x, gs.path.back().y[0] = y;
        } else {
            AddSegment({PsSegment::MOVE, {x, 0, 0}, {y, 0, 0}});
        }
        gs.hasPoint = true;
        gs.cx = gs.sx = x, gs.cy = gs.sy = y;
    }
    void LineTo(double x, double y) {
        if (!gs.hasPoint) Fail("nocurrentpoint");
        // After a close the path goes on from the start of the closed subpath, where ClosePath
        // left the current point. A MOVE is put in so that the new subpath has its own beginning.
        if (!gs.path.empty() && gs.path.back().kind == PsSegment::CLOSE)
            AddSegment({PsSegment::MOVE, {gs.cx, 0, 0}, {gs.cy, 0, 0}});
        AddSegment({PsSegment::LINE, {x, 0, 0}, {y, 0, 0}});
        gs.cx = x, gs.cy = y;
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        if (!gs.hasPoint) Fail("nocurrentpoint");
        if (!gs.path.empty() && gs.path.back().kind == PsSegment::CLOSE)
            AddSegment({PsSegment::MOVE, {gs.cx, 0, 0}, {gs.cy, 0, 0}});
        // The start of the curve is not stored: it is the current point, which readers of the path
        // such as Flattened have to track.
        AddSegment({PsSegment::CURVE, {x1, x2, x3}, {y1, y2, y3}});
        gs.cx = x3, gs.cy = y3;
    }
    void ClosePath() {
        // Closing nothing, or closing twice, is quietly ignored and adds no element. The current
        // point remains set.
        if (!gs.hasPoint || gs.path.empty()) return;
        PsSegment::Kind last = gs.path.back().kind;
        if (last == PsSegment::CLOSE || last == PsSegment::MOVE) return;
        // Added directly and not through AddSegment, as it has no point to test and no share in
        // the segment count.
        gs.path.push_back({PsSegment::CLOSE, {0, 0, 0}, {0, 0, 0}});
        gs.cx = gs.sx, gs.cy = gs.sy;
    }
    void NewPath() {
        gs.path.clear();
        // cx and cy keep their old values, which mean nothing until the next MoveTo.
        gs.hasPoint = false;
        gs.segments = 0;
    }
    bool Invert(const Matrix &m, Matrix *out) {
        // Fails on a matrix that flattens the plane, such as a scale by 0. The result is written
        // while m is still being read, so out must not be m. A scale by 2 with tx = 10 inverts to
        // a = 0.5 and tx = -5, taking 12 back to 1.
        double det = m.a * m.d - m.b * m.c;
        if (det == 0 || !std::isfinite(det)) return false;
        out->a = m.d / det;
        out->b = -m.b / det;
        out->c = -m.c / det;
        out->d = m.a / det;
        out->tx = (m.c * m.ty - m.d * m.tx) / det;
        out->ty = (m.b * m.tx - m.a * m.ty) / det;
        return true;
    }
    void ToUser(double x, double y, double *ux, double *uy) {
        Matrix inv;
        // A singular matrix has no way back to user space, so the operator fails instead of giving
        // a made-up point.
        if (!Invert(gs.ctm, &inv)) Fail("undefinedresult");
        inv.Apply(x, y, ux, uy);
    }
    void Page(double x, double y, double *px, double *py) {
        gs.ctm.Apply(x, y, px, py);
        // Catches overflow in the transform; the narrower range for points in a path is tested in
        // AddSegment.
        if (!std::isfinite(*px) || !std::isfinite(*py)) Fail("undefinedresult");
    }
    // Arc in user space, as Bezier segments of at most 90 degrees.
    void Arc(double x, double y, double r, double a1, double a2, bool negative) {
        // Also bounds the loops below, which move by 360 at a time.
        if (std::fabs(a1) > 1e6 || std::fabs(a2) > 1e6) Fail("limitcheck");
        // The end angle is moved by whole turns until it lies on the right side of the start. From
        // 270 to 90 becomes 270 to 450, a sweep of 180; the negative form from 0 to 90 becomes 0
        // to -270. Extra turns are kept, so 0 to 720 goes round twice.
        if (negative) {
            while (a2 > a1) a2 -= 360;
        } else {
            while (a2 < a1) a2 += 360;
        }
        double sweep = a2 - a1;
        if (std::fabs(sweep) > 36000) Fail("limitcheck");
        double px, py;
        Page(x + r * std::cos(a1 * kPi / 180), y + r * std::sin(a1 * kPi / 180), &px, &py);
        // With a current point the arc is joined to it by a straight line; without one it begins a
        // subpath.
        if (gs.hasPoint) LineTo(px, py);
        else MoveTo(px, py);
        // The small allowance stops rounding from turning an exact quarter into two spans. A sweep
        // of zero gives no spans, leaving just the first point.
        int spans = static_cast<int>(std::ceil(std::fabs(sweep) / 90 - 1e-9));
        for (int k = 0; k < spans; ++k) {
            double t0 = (a1 + sweep * k / spans) * kPi / 180, t1 = (a1 + sweep * (k + 1) / spans) * kPi / 180;
            // The usual handle length for a circular arc, as a fraction of the radius: about
            // 0.5523 for 90 degrees. It takes the sign of the sweep, so arcs of either direction
            // need no separate case.
            double h = 4.0 / 3.0 * std::tan((t1 - t0) / 4);
            double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
            double x1, y1, x2, y2, x3, y3;
            // The handles lie along the tangents, forward from the start and back from the end.
            // Transforming the control points is enough, as an affine map of a Bezier curve is the
            // curve of the mapped points, so skewed circles come out right.
            Page(x + r * (c0 - h * s0), y + r * (s0 + h * c0), &x1, &y1);
            Page(x + r * (c1 + h * s1), y + r * (s1 - h * c1), &x2, &y2);
            Page(x + r * c1, y + r * s1, &x3, &y3);
            CurveTo(x1, y1, x2, y2, x3, y3);
        }
    }
    // Curves become lines close to within a twentieth of a point.
    static void FlattenCurve(double x0, double y0, const PsSegment &c, std::vector<double> *out) {
        // The length of the control polygon, which is never less than that of the curve.
        double d1 = std::hypot(c.x[0] - x0, c.y[0] - y0) + std::hypot(c.x[1] - c.x[0], c.y[1] - c.y[0]) +
                    std::hypot(c.x[2] - c.x[1], c.y[2] - c.y[1]);
        // The number of lines grows with the square root of the length: 20 points give sqrt(400) =
        // 20 lines. It is held between 1 and 200, the upper end being reached at 2000 points.
        int n = static_cast<int>(std::ceil(std::sqrt(d1 / 0.05)));
        n = std::max(1, std::min(n, 200));
        for (int k = 1; k <= n; ++k) {
            double t = static_cast<double>(k) / n, u = 1 - t;
            // At k = n, u is 0 and t is 1, so the last point is exactly the curve's end and the
            // next segment joins without a gap.
            out->push_back(u * u * u * x0 + 3 * u * u * t * c.x[0] + 3 * u * t * t * c.x[1] + t * t * t * c.x[2]);
            out->push_back(u * u * u * y0 + 3 * u * u * t * c.y[0] + 3 * u * t * t * c.y[1] + t * t * t * c.y[2]);
        }
    }
    PsPath Flattened(const PsPath &path) {
        PsPath out;
        double x = 0, y = 0;
        std::vector<double> pts;
        for (const PsSegment &s : path) {
            if (s.kind == PsSegment::CURVE) {
                pts.clear();
                // x and y follow the end of the last segment, since a curve does not store its own
                // start.
                FlattenCurve(x, y, s, &pts);
                for (size_t k = 0; k + 1 < pts.size(); k += 2) {
                    // One curve can become up to 200 lines, so growth is checked at each line and
                    // not after the whole path is done.
                    if (out.size() >= static_cast<size_t>(lim.pathSegments) * 4) Fail("limitcheck");
                    out.push_back({PsSegment::LINE, {pts[k], 0, 0}, {pts[k + 1], 0, 0}});
                }
                x = s.x[2], y = s.y[2];
            } else {
                out.push_back(s);
                // A close has no point of its own. LineTo and CurveTo put a MOVE after it, which
                // sets x and y again.
                if (s.kind != PsSegment::CLOSE) x = s.x[0], y = s.y[0];
            }
        }
        return out;
    }
    // Dashes measured in user space; each dash becomes an open subpath.
    PsPath Dashed(const PsPath &path) {
        // The inverse serves to measure lengths only. Cut points are interpolated in page points,
        // which is valid because an affine map keeps ratios along a line.
        Matrix inv;
        if (!Invert(gs.ctm, &inv)) Fail("undefinedresult");
        PsPath flat = Flattened(path), out;
        // The dash array must not be empty and its sum must be above zero, as the phase is taken
        // modulo the sum; DoStroke calls this only with a dash array present.
        double total = 0;
        for (double d : gs.dash) total += d;
        std::vector<std::pair<double, double>> poly;  // one subpath, page points
        auto emit = [&](bool closed) {
            if (poly.size() < 2) return;
            if (closed) poly.push_back(poly.front());
            double phase = std::fmod(gs.dashOffset, total);
            // fmod keeps the sign of the offset: -1 with a pattern of length 5 gives -1, which
            // becomes 4.
            if (phase < 0) phase += total;
            size_t idx = 0;
            // Finds the entry the line starts in. For the pattern 3 2 and offset 4 the phase drops
            // to 1 in entry 1, so the line begins in a gap with 1 left. The guard ends the loop
            // should rounding keep it going.
            for (size_t guard = 0; phase >= gs.dash[idx] && guard < 2 * gs.dash.size(); ++guard) {
                phase -= gs.dash[idx];
                idx = (idx + 1) % gs.dash.size();
            }
            if (phase >= gs.dash[idx]) phase = 0;  // rounding left a whole pattern over
            double left = gs.dash[idx] - phase;
            // Even entries draw and odd ones are gaps.
            bool on = idx % 2 == 0;
            // Set while the output already ends where the dash goes on. A dash that crosses a
            // corner then continues its subpath, and the corner gets a join in place of two caps.
            bool open = false;
            for (size_t k = 0; k + 1 < poly.size(); ++k) {
                double ax = poly[k].first, ay = poly[k].second, bx = poly[k + 1].first, by = poly[k + 1].second;
                double ux0, uy0, ux1, uy1;
                inv.Apply(ax, ay, &ux0, &uy0);
                inv.Apply(bx, by, &ux1, &uy1);
                double len = std::hypot(ux1 - ux0, uy1 - uy0), t = 0;
                // Zero-length pieces are passed over, as the length is a divisor below.
                if (!(len > 0)) continue;
                // Each turn uses up one pattern entry within this line. A length of 10 with the
                // pattern 3 2 from its start draws 0 to 3 and 5 to 8, and the last gap runs out
                // with the line.
                while (len * (1 - t) > left) {
                    // The number of dashes depends on the pattern, not on the path elements
                    // already charged, so each one is counted by itself; a tiny dash on a long
                    // line ends at the budget.
                    Tick();
                    t += left / len;
                    double px = ax + (bx - ax) * t, py = ay + (by - ay) * t;
                    if (on) {
                        if (!open) out.push_back({PsSegment::MOVE, {ax, 0, 0}, {ay, 0, 0}});
                        out.push_back({PsSegment::LINE, {px, 0, 0}, {py, 0, 0}});
                        open = false;
                    } else {
                        // The end of a gap: the next dash begins here, and open tells the next
                        // turn not to add a second MOVE.
                        out.push_back({PsSegment::MOVE, {px, 0, 0}, {py, 0, 0}});
                        open = true;
                    }
                    if (out.size() > static_cast<size_t>(lim.pathSegments) * 4) Fail("limitcheck");
                    on = !on;
                    idx = (idx + 1) % gs.dash.size();
                    left = gs.dash[idx];
                    ax = px, ay = py;
                    // The line is now treated as starting at the cut, with its remaining length
                    // and t back at 0.
                    len = std::hypot(ux1 - ux0, uy1 - uy0) * (1 - t);
                    t = 0;
                    double nux, nuy;
                    inv.Apply(ax, ay, &nux, &nuy);
                    ux0 = nux, uy0 = nuy;
                }
                // What is left of the entry carries over to the next line, so the pattern runs on
                // round corners.
                left -= len * (1 - t);
                if (on) {
                    if (!open) out.push_back({PsSegment::MOVE, {ax, 0, 0}, {ay, 0, 0}});
                    out.push_back({PsSegment::LINE, {bx, 0, 0}, {by, 0, 0}});
                    open = true;
                } else {
                    open = false;
                }
            }
        };
        bool closed = false;
        for (const PsSegment &s : flat) {
            if (s.kind == PsSegment::MOVE) {
                emit(closed);
                poly.clear();
                closed = false;
                poly.push_back({s.x[0], s.y[0]});
            } else if (s.kind == PsSegment::LINE) {
                poly.push_back({s.x[0], s.y[0]});
            } else if (s.kind == PsSegment::CLOSE) {
                emit(true);
                // The start point is read before the clear and kept as a lone point, from which
                // the path may go on after the close. If a MOVE follows, emit ignores it, as it
                // needs two points.
                double x = poly.empty() ? 0 : poly.front().first, y = poly.empty() ? 0 : poly.front().second;
                poly.clear();
                poly.push_back({x, y});
                closed = false;
            }
        }
        // The last subpath has no MOVE after it to send it out.
        emit(closed);
        return out;
    }
    void Check(int result) {
        // Fatal, so a program's stopped does not catch a failed sink and carry on drawing.
        if (result != 0) Fail("ioerror", true);
    }
    void DoFill(bool evenOdd) {
        Work(gs.path);
        // An empty path is no error: the sink is not called, but the path state is still reset.
        if (!gs.path.empty()) Check(sink->Fill(gs.path, gs.colour, evenOdd));
        NewPath();
    }
    void DoStroke() {
        PsPen pen;
        // The width goes over in user units, with the linear part of the matrix for the sink to
        // apply. The translation is left out, as it does not affect a width.
        pen.width = gs.lineWidth;
        pen.ctm[0] = gs.ctm.a, pen.ctm[1] = gs.ctm.b, pen.ctm[2] = gs.ctm.c, pen.ctm[3] = gs.ctm.d;
        pen.cap = gs.cap, pen.join = gs.join, pen.miterLimit = gs.miter, pen.colour = gs.colour;
        Work(gs.path);
        if (!gs.path.empty()) {
            if (gs.dash.empty()) {
                Check(sink->Stroke(gs.path, pen));
            } else {
                PsPath dashed = Dashed(gs.path);
                // Dashing can leave nothing, for instance when a short line lies wholly in a gap.
                if (!dashed.empty()) Check(sink->Stroke(dashed, pen));
            }
        }
        NewPath();
    }
    void DoClip(bool evenOdd) {
        // The path is not cleared here, unlike in DoFill and DoStroke, so it can still be painted
        // after the clip.
        Work(gs.path);
        // The sink meets a clip with every clip in force, each element at the cost of a
        // dozen or so objects: clips nested without a gsave are charged for them all, so a
        // loop of them ends at the budget.
        Work(kClipElementCost * gs.clipElements);
        Check(sink->Clip(gs.path, evenOdd));
        // Counted only after the sink has accepted the clip, so that PopClipsTo does not pop one
        // that was never pushed.
        ++gs.clips;
        // A rectangle has five elements with its close and adds 6, so the next clip first pays 16
        // * 6 = 96 operations for it.
        gs.clipElements += static_cast<long long>(gs.path.size()) + 1;
    }
    void PopClipsTo(int clips) {
        // Does nothing when no more than that many are in force. clipElements is not touched:
        // callers set it, in most cases by replacing the whole state.
        while (gs.clips > clips) {
            --gs.clips;
            sink->PopClip();
        }
    }
    void GSave(int saveId) {
        if (static_cast<int>(gstack.size()) >= lim.gsaveLevels) Fail("limitcheck");
        // Paid for both as memory and as work before the copy is made, so a loop of gsaves with a
        // large path ends at a budget.
        Charge(2 * static_cast<long long>(gs.path.size()) + 1);
        Work(gs.path);
        GState copy = gs;
        // The mark goes on the stacked copy only; the live state keeps its own saveId.
        copy.saveId = saveId;
        gstack.push_back(std::move(copy));
    }
    // Back to the state on top of the stack; one that save pushed is copied and stays.
    bool GRestore() {
        // The result is true only when a plain gsave level was popped. It is false when the stack
        // is empty or a save's level was reached, so a caller can repeat until false.
        if (gstack.empty()) return false;
        if (gstack.back().saveId) {
            Work(gstack.back().path);
            GState back = gstack.back();
            // Must come before the state is replaced, since PopClipsTo counts down from the live
            // gs.clips. After the assignment the count would already match and the sink would keep
            // its clips.
            PopClipsTo(back.clips);
            gs = std::move(back);
            gs.saveId = 0;
            return false;
        }
        GState back = std::move(gstack.back());
        gstack.pop_back();
        PopClipsTo(back.clips);
        gs = std::move(back);
        gs.saveId = 0;
        return true;
    }
    void Restore(int id) {
        // Searched from the newest down. An id that is not there, because it or an outer save was
        // restored before, fails before anything has been changed.
        size_t level = saves.size();
        while (level > 0 && saves[level - 1].id != id) --level;
        if (level == 0) Fail("invalidrestore");
        SaveRec rec = saves[level - 1];
        // Graphics states down to and including the one the save pushed.
        while (!gstack.empty()) {
            GState back = std::move(gstack.back());
            gstack.pop_back();
            if (back.saveId == id) {
                // States dropped on the way here needed no popping of their own: the live count
                // still covers all their clips, and they come off together.
                PopClipsTo(back.clips);
                gs = std::move(back);
                gs.saveId = 0;
                break;
            }
        }
        // Dictionaries and arrays as they were, newest change first.
        Touch();
        while (journal.size() > rec.journalMark) {
            JournalEntry e = journal.back();
            journal.pop_back();
            if (e.kind == 0) {
                // Newest first matters when a key changed twice. Going from 1 to 2 to 3 leaves the
                // old values 1 and 2 in the journal; putting back 2 and then 1 ends at the value
                // the save saw.
                if (e.existed) dicts[e.index].map[e.key] = e.old;
                else dicts[e.index].map.erase(e.key);
            } else {
                arrays[e.index][e.key] = e.old;
            }
        }
        // Drops the save being restored together with any made after it.
        saves.resize(level - 1);
        // Saves above the one restored are gone: their objects on the stack too.
        for (Obj &o : ostack)
            if (o.type == T_SAVE && o.i >= id) o = Obj();
    }

    void Start() {
        Obj sys = NewDict(400), user = NewDict(200);
        systemdict = sys.i;
        userdict = user.i;
        for (size_t k = 0; k < kOpCount; ++k) {
            Obj op;
            op.type = T_OP;
            op.exec = true;
            op.i = static_cast<int32_t>(k);
            // Written straight into the map, because Put refuses new keys in systemdict.
            dicts[systemdict].map[Name(kOps[k].name)] = op;
        }
        auto define = [&](const char *name, const Obj &v) { dicts[systemdict].map[Name(name)] = v; };
        define("true", Bool(true));
        define("false", Bool(false));
        define("null", Obj());
        define("systemdict", sys);
        define("userdict", user);
        // userdict lies on top, so definitions found there hide operators of the same name.
        dstack = {systemdict, userdict};
        Touch();
    }
};

using I = Interp;

// Helpers shared by more than one operator family.
double Num(I &in, const Obj &o);
bool IsNum(const Obj &o);

// psinterpmath.cpp
void OpPop(I &in);
void OpExch(I &in);
void OpDup(I &in);
void OpCopy(I &in);
void OpIndex(I &in);
void OpRoll(I &in);
void OpClear(I &in);
void OpCount(I &in);
void OpMark(I &in);
void OpClearToMark(I &in);
void OpCountToMark(I &in);
void OpArrayEnd(I &in);
void OpDictEnd(I &in);
void OpAdd(I &in);
void OpSub(I &in);
void OpMul(I &in);
void OpDiv(I &in);
void OpIdiv(I &in);
void OpMod(I &in);
void OpAbs(I &in);
void OpNeg(I &in);
void OpCeiling(I &in);
void OpFloor(I &in);
void OpRound(I &in);
void OpTruncate(I &in);
void OpSqrt(I &in);
void OpAtan(I &in);
void OpCos(I &in);
void OpSin(I &in);
void OpExp(I &in);
void OpLn(I &in);
void OpLog(I &in);
void OpRand(I &in);
void OpSrand(I &in);
void OpRrand(I &in);
void OpCvi(I &in);
void OpCvr(I &in);
void OpCvx(I &in);
void OpCvlit(I &in);
void OpXcheck(I &in);
void OpCvn(I &in);
void OpCvs(I &in);
void OpEq(I &in);
void OpNe(I &in);
void OpGt(I &in);
void OpGe(I &in);
void OpLt(I &in);
void OpLe(I &in);
void OpAnd(I &in);
void OpOr(I &in);
void OpXor(I &in);
void OpNot(I &in);
void OpBitshift(I &in);

// psinterpcontrol.cpp
void OpExec(I &in);
void OpIf(I &in);
void OpIfelse(I &in);
void OpFor(I &in);
void OpRepeat(I &in);
void OpLoop(I &in);
void OpExit(I &);
void OpStop(I &);
void OpQuit(I &);
void OpStopped(I &in);
void OpForall(I &in);

// psinterpdict.cpp
void OpDict(I &in);
void OpBegin(I &in);
void OpEnd(I &in);
void OpDef(I &in);
void OpLoad(I &in);
void OpStore(I &in);
void OpWhere(I &in);
void OpKnown(I &in);
void OpUndef(I &in);
void OpCurrentDict(I &in);
void OpCountDictStack(I &in);
void OpMaxLength(I &in);
void OpBind(I &in);
void OpArray(I &in);
void OpString(I &in);
void OpAstore(I &in);
void OpAload(I &in);
void OpGet(I &in);
void OpPut(I &in);
void OpLength(I &in);
void OpGetInterval(I &in);
void OpPutInterval(I &in);
void OpType(I &in);
void OpPopOne(I &in);
void OpNothing(I &);

// psinterpgstate.cpp
void OpMatrix(I &in);
void OpIdentMatrix(I &in);
void OpTranslate(I &in);
void OpScale(I &in);
void OpRotate(I &in);
void OpConcat(I &in);
void OpConcatMatrix(I &in);
void OpInvertMatrix(I &in);
void OpCurrentMatrix(I &in);
void OpSetMatrix(I &in);
void OpInitMatrix(I &in);
void OpDefaultMatrix(I &in);
void OpTransform(I &in);
void OpItransform(I &in);
void OpDtransform(I &in);
void OpIdtransform(I &in);
void OpGsave(I &in);
void OpGrestore(I &in);
void OpGrestoreAll(I &in);
void OpSave(I &in);
void OpRestore(I &in);
void OpSetGray(I &in);
void OpSetRgb(I &in);
void OpSetCmyk(I &in);
void OpSetHsb(I &in);
void OpCurrentGray(I &in);
void OpCurrentRgb(I &in);
void OpSetLineWidth(I &in);
void OpCurrentLineWidth(I &in);
void OpSetLineCap(I &in);
void OpSetLineJoin(I &in);
void OpSetMiterLimit(I &in);
void OpSetDash(I &in);
void OpSetFlat(I &in);

// psinterppath.cpp
void OpNewPath(I &in);
void OpMoveTo(I &in);
void OpRMoveTo(I &in);
void OpLineTo(I &in);
void OpRLineTo(I &in);
void OpCurveTo(I &in);
void OpRCurveTo(I &in);
void OpArc(I &in);
void OpArcn(I &in);
void OpClosePath(I &in);
void OpCurrentPoint(I &in);
void OpPathBBox(I &in);
void OpFlattenPath(I &in);
void OpFill(I &in);
void OpEoFill(I &in);
void OpStroke(I &in);
// Of the rectangle operators, the two that paint put the former path and current point back, while
// OpRectClip leaves the path empty.
void OpRectFill(I &in);
void OpRectStroke(I &in);
void OpRectClip(I &in);
void OpClip(I &in);
void OpEoClip(I &in);
void OpInitClip(I &in);

}  // namespace psinterp

#endif
