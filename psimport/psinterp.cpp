// The interpreter: objects, scanner, stacks, operators and the graphics state.
#include "psinterp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The values index the name table in OpType, so a new type has to be added at the same place in
// both.
enum Type : uint8_t { T_NULL, T_INT, T_REAL, T_BOOL, T_NAME, T_OP, T_MARK, T_STRING, T_ARRAY, T_DICT, T_SAVE };

// Plain values; composites index the interpreter's arenas (offset and length for
// arrays and strings, which getinterval shares).
struct Obj {
    Type type = T_NULL;
    bool exec = false;
    int32_t i = 0;   // integer, boolean, name, operator, arena index, save id
    double r = 0;
    // A window into the arena entry. Two objects can share one entry with different off and len,
    // so lengths are read from the object and not from the arena.
    uint32_t off = 0, len = 0;
};

// Thrown by Fail and caught by stopped or PsRun. The name is a bare pointer, so it must outlive
// the throw, as a string literal does.
struct PsError {
    const char *name;
    bool fatal;  // not caught by stopped
};
// Transfers of control are exceptions of their own: exit ends at LoopBody, stop at OpStopped and
// quit at PsRun. PsRun also catches an exit or stop that found no taker. Unwinding lowers the
// depth count again through DepthGuard.
struct ExitSignal {};
struct StopSignal {};
struct QuitSignal {};

struct Dict {
    std::unordered_map<int, Obj> map;
    // The size the program asked for. maxlength reports it, but Put does not hold the dictionary
    // to it.
    uint32_t capacity = 0;
};

// The members stand in the order of a PostScript matrix array, which ReadMatrix and WriteMatrix
// rely on. A fresh Matrix is the identity.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void Apply(double x, double y, double *ox, double *oy) const {
        *ox = a * x + c * y + tx;
        *oy = b * x + d * y + ty;
    }
    // Leaves out tx and ty, since a distance does not move with the origin: under a scale of 2
    // with tx 10 an offset of 3 becomes 6, not 16.
    void ApplyDelta(double x, double y, double *ox, double *oy) const {
        *ox = a * x + c * y;
        *oy = b * x + d * y;
    }
};
// m then n.
Matrix Multiply(const Matrix &m, const Matrix &n) {
    Matrix r;
    r.a = m.a * n.a + m.b * n.c;
    r.b = m.a * n.b + m.b * n.d;
    r.c = m.c * n.a + m.d * n.c;
    r.d = m.c * n.b + m.d * n.d;
    // The shift of m goes through n as well: a shift of 10 followed by a scale of 2 gives tx = 10
    // * 2 + 0 = 20.
    r.tx = m.tx * n.a + m.ty * n.c + n.tx;
    r.ty = m.tx * n.b + m.ty * n.d + n.ty;
    return r;
}

// The path and the current point are kept in page points, already mapped by the CTM, so a later
// change of the CTM leaves the points placed so far where they are. GSave copies the whole struct.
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
    // Tells a missing current point from one at 0, 0.
    bool hasPoint = false;
    double cx = 0, cy = 0;    // current point, page points
    double sx = 0, sy = 0;    // start of the current subpath
    // Counted by AddSegment against the path limit; CLOSE entries are free.
    int segments = 0;
    int clips = 0;            // clips pushed to the sink so far
    int saveId = 0;           // nonzero: pushed by save
};

// One undo step, written before a change while a save is live and replayed backwards by Restore.
// With existed false, undoing erases the key instead of putting old back.
struct JournalEntry {
    int kind;  // 0 dictionary key, 1 array element
    int32_t index;
    // A name id for a dictionary; for an array the absolute position in the arena entry, with off
    // already added.
    int key;
    bool existed;
    Obj old;
};

typedef void (*OpFn)(struct Interp &);
struct OperatorEntry {
    const char *name;
    OpFn fn;
};
// Declared ahead because RunOp and Start inside Interp use the table, while the functions in the
// table need the complete Interp.
extern const OperatorEntry kOps[];
extern const size_t kOpCount;

// Holds the whole state of one run. Scan turns text into objects, ExecDirect and Call run them,
// and the operators work on ostack, dstack and gs and hand painting to the sink. The arenas
// (arrays, strings, dicts, names) only grow, so an index held in an Obj stays valid for the whole
// run, and restore does not lower the memory count.
struct Interp {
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
        // Journal length when the save was made; entries from here on are undone by its restore.
        size_t journalMark;
    };
    std::vector<SaveRec> saves;
    int nextSave = 1;
    int depth = 0;
    long long ops = 0;
    long long memory = 0;
    const char *current = "";  // the command being run, for the log line
    // Backing text for current when a lookup fails. A pointer into names could dangle once that
    // vector grows.
    std::string currentName;
    int systemdict = 0, userdict = 0;
    uint32_t randState = 0;

    // ---- errors and budgets ----
    [[noreturn]] void Fail(const char *name, bool fatal = false) { throw PsError{name, fatal}; }
    // Units are rough and not bytes: a character or an array slot counts one, a new key two. The
    // total only rises, so a program that keeps allocating ends in a VMerror that stopped cannot
    // catch.
    void Charge(long long units) {
        memory += units;
        if (memory > lim.memory) Fail("VMerror", true);
    }
    // Called from ExecDirect and from the loops, so even an endless loop with an empty body
    // reaches the limit. The failure is fatal; otherwise a program could catch it with stopped and
    // carry on.
    void Tick() {
        if (++ops > lim.operations) Fail("limitcheck", true);
    }

    // ---- names ----
    int Name(const std::string &s) {
        // Interning gives equal texts the same id, so names can be compared and used as dictionary
        // keys as plain integers. Only a new text is charged and stored.
        auto it = nameIds.find(s);
        if (it != nameIds.end()) return it->second;
        Charge(static_cast<long long>(s.size()) + 1);
        int id = static_cast<int>(names.size());
        names.push_back(s);
        nameIds.emplace(s, id);
        return id;
    }

    // ---- object makers ----
    static Obj Int(int32_t v) {
        Obj o;
        o.type = T_INT;
        o.i = v;
        return o;
    }
    // Rounds to single precision, the width of a PostScript real. The first check stops infinities
    // and NaN, the second values such as 1e39 that are finite as a double but not as a float.
    Obj Real(double v) {
        if (!std::isfinite(v)) Fail("undefinedresult");
        Obj o;
        o.type = T_REAL;
        o.r = static_cast<double>(static_cast<float>(v));
        if (!std::isfinite(o.r)) Fail("undefinedresult");
        return o;
    }
    static Obj Bool(bool v) {
        Obj o;
        o.type = T_BOOL;
        o.i = v;
        return o;
    }
    Obj NameObj(const std::string &s, bool exec) {
        Obj o;
        o.type = T_NAME;
        o.i = Name(s);
        o.exec = exec;
        return o;
    }
    Obj NewArray(size_t n) {
        if (n > 65535) Fail("limitcheck");
        // Charged before the arena grows, so an array over the budget is refused before it takes
        // memory. The new slots hold null objects.
        Charge(static_cast<long long>(n) + 1);
        Obj o;
        o.type = T_ARRAY;
        o.i = static_cast<int32_t>(arrays.size());
        o.len = static_cast<uint32_t>(n);
        arrays.emplace_back(n);
        return o;
    }
    Obj NewString(const std::string &s) {
        if (s.size() > 65535) Fail("limitcheck");
        Charge(static_cast<long long>(s.size()) + 1);
        Obj o;
        o.type = T_STRING;
        o.i = static_cast<int32_t>(strings.size());
        o.len = static_cast<uint32_t>(s.size());
        strings.push_back(s);
        return o;
    }
    Obj NewDict(long long n) {
        if (n < 0) Fail("rangecheck");
        if (n > 65535) Fail("limitcheck");
        // Just the dictionary itself is charged here. Put charges for new keys, so a large
        // requested size costs nothing until it is used.
        Charge(1);
        Obj o;
        o.type = T_DICT;
        o.i = static_cast<int32_t>(dicts.size());
        dicts.emplace_back();
        dicts.back().capacity = static_cast<uint32_t>(n);
        return o;
    }
    // k counts from the object's own start and is not checked here; callers keep it below len.
    Obj &Elem(const Obj &a, size_t k) { return arrays[a.i][a.off + k]; }
    char &Char(const Obj &s, size_t k) { return strings[s.i][s.off + k]; }

    // ---- operand stack ----
    void Push(const Obj &o) {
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
    // k counts down from the top, 0 being the top itself. The reference is good until the next
    // Push, which may move the stack.
    Obj &Top(size_t k = 0) {
        Need(k + 1);
        return ostack[ostack.size() - 1 - k];
    }
    double PopNum() {
        Obj o = Pop();
        if (o.type == T_INT) return o.i;
        if (o.type == T_REAL) return o.r;
        Fail("typecheck");
    }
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
    // Accepts what Call can run. A literal array or name passes too, and Call then pushes it
    // instead of running it.
    Obj PopProc() {
        Obj o = Pop();
        if (o.type != T_ARRAY && o.type != T_STRING && o.type != T_NAME && o.type != T_OP) Fail("typecheck");
        return o;
    }
    void PushNum(double v) { Push(Real(v)); }
    // An integer when it fits, else a real (overflowing integer arithmetic).
    void PushWide(long long v) {
        // For example 2147483647 + 1 arrives as 2147483648, does not fit and leaves as a real.
        if (v >= INT32_MIN && v <= INT32_MAX) Push(Int(static_cast<int32_t>(v)));
        else Push(Real(static_cast<double>(v)));
    }

    // ---- dictionaries ----
    int KeyOf(const Obj &k) {
        if (k.type == T_NAME) return k.i;
        // A string key becomes the name with the same text, so (x) and /x reach the same entry.
        if (k.type == T_STRING) return Name(strings[k.i].substr(k.off, k.len));
        Fail("typecheck");
    }
    // The pointer leads into the map, so copy the value before the entry can be erased or
    // overwritten.
    const Obj *Find(int dict, int key) {
        auto &m = dicts[dict].map;
        auto it = m.find(key);
        return it == m.end() ? nullptr : &it->second;
    }
    void Put(int dict, int key, const Obj &v) {
        auto &m = dicts[dict].map;
        auto it = m.find(key);
        // Recorded before the change, while the old value is still in place. Without a live save
        // nothing can be restored, so nothing is recorded.
        if (!saves.empty()) {
            JournalEntry e{0, dict, key, it != m.end(), it != m.end() ? it->second : Obj()};
            Charge(1);
            journal.push_back(e);
        }
        if (it != m.end()) {
            it->second = v;
            return;
        }
        if (dict == systemdict) Fail("invalidaccess");
        Charge(2);
        m.emplace(key, v);
    }
    // Array writes that restore has to undo go through here; a write through Elem leaves no
    // journal entry. String bytes are written straight through Char, so restore does not bring
    // them back.
    void PutArray(const Obj &a, size_t k, const Obj &v) {
        if (!saves.empty()) {
            JournalEntry e{1, a.i, static_cast<int>(a.off + k), true, Elem(a, k)};
            Charge(1);
            journal.push_back(e);
        }
        Elem(a, k) = v;
    }
    // The dictionary (from the top) that holds the key, or -1.
    int Where(int key) {
        // Searches from the top, so an entry in a dictionary begun later hides the same name in
        // userdict and systemdict.
        for (size_t k = dstack.size(); k-- > 0;)
            if (Find(dstack[k], key)) return dstack[k];
        return -1;
    }
    Obj Lookup(int key) {
        int d = Where(key);
        if (d < 0) {
            // Makes the log line name the missing key rather than the operator that ran before it.
            currentName = names[key];
            current = currentName.c_str();
            Fail("undefined");
        }
        return *Find(d, key);
    }

    // ---- execution ----
    struct DepthGuard {
        Interp &in;
        explicit DepthGuard(Interp &i) : in(i) {
            if (++in.depth > in.lim.execDepth) {
                // No destructor runs for an object whose constructor throws, so the count is put
                // back by hand before failing.
                --in.depth;
                in.Fail("execstackoverflow", true);
            }
        }
        ~DepthGuard() { --in.depth; }
    };

    void RunOp(int op) {
        // Set before the call, so that an operator which fails is the one named in the log line.
        current = kOps[op].name;
        kOps[op].fn(*this);
    }
    // An object met directly in a procedure body or in the document.
    void ExecDirect(Obj o) {  // a copy: running it may grow the arenas
        Tick();
        if (!o.exec) {
            Push(o);
            return;
        }
        switch (o.type) {
            case T_NAME:
                // The name's id goes along so that Call can spot a name that stands for itself.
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
        // Unlike ExecDirect, this runs an executable array: after /f {1 2} def the name f leads
        // here, and RunProc pushes 1 and 2.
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
                // A name whose value is the same executable name would look itself up without end.
                // Longer circles are stopped by the depth guard.
                if (nameKey == o.i) Fail("execstackoverflow", true);
                {
                    DepthGuard guard(*this);
                    Call(Lookup(o.i), o.i);
                }
                break;
            case T_STRING: {
                // Copied out of the arena, since running the text can add strings and so move the
                // one being scanned.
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
        // Elements are fetched one at a time, so if a body is changed while it runs, the change
        // counts from the next element on.
        for (uint32_t k = 0; k < proc.len; ++k) ExecDirect(Elem(proc, k));
    }

    // ---- scanner ----
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
    static bool IsDelim(char c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
               c == '/' || c == '%';
    }
    struct Scanner {
        const char *p;
        size_t n, at = 0;
    };
    // Stops at the first character of the next object; false means the text has ended. A comment
    // runs up to its line end, which the next turn skips as space.
    bool SkipSpace(Scanner &s) {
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
    // False means the token is not a number, and Scan then takes it as a name. So 12abc, a lone
    // minus and a value too large for a real all become names.
    static bool ParseNumber(const std::string &t, Obj *out) {
        if (t.empty()) return false;
        size_t hash = t.find('#');
        if (hash != std::string::npos) {
            // The radix has one or two digits before the hash: 16#FF gives 255 and 2#1000 gives 8.
            if (hash == 0 || hash > 2) return false;
            int radix = 0;
            for (size_t k = 0; k < hash; ++k) {
                if (t[k] < '0' || t[k] > '9') return false;
                radix = radix * 10 + (t[k] - '0');
            }
            if (radix < 2 || radix > 36 || hash + 1 >= t.size()) return false;
            uint64_t v = 0;
            for (size_t k = hash + 1; k < t.size(); ++k) {
                char c = t[k];
                int dgt = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : c >= 'A' && c <= 'Z' ? c - 'A' + 10 : 99;
                if (dgt >= radix) return false;
                v = v * radix + dgt;
                // The test at each digit keeps v far from 64-bit overflow. Values up to 32 bits
                // are then taken as a bit pattern, so 16#FFFFFFFF becomes -1.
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
        // A digit is needed on at least one side of the point: "5." and ".5" pass, a lone point or
        // sign does not.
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
                // Held at 2^32 once passed, so a long row of digits cannot overflow v; big then
                // sends it on to the real conversion.
                if (v > 4294967296LL) big = true, v = 4294967296LL;
            }
            if (t[0] == '-') v = -v;
            // 2147483647 stays an integer, while 2147483648 falls through and becomes a real.
            if (!big && v >= INT32_MIN && v <= INT32_MAX) {
                *out = Int(static_cast<int32_t>(v));
                return true;
            }
        }
        double v = std::strtod(t.c_str(), nullptr);
        // The bound lies just under the largest float, about 3.4028e38, so the narrowing below
        // stays finite.
        if (!std::isfinite(v) || std::fabs(v) > 3.4e38) return false;
        Obj o;
        o.type = T_REAL;
        o.r = static_cast<double>(static_cast<float>(v));
        *out = o;
        return true;
    }
    // Starts after the opening parenthesis. Balanced inner pairs are kept as text, and the string
    // ends at the one that brings nest to 0, so (a(b)c) yields a(b)c.
    std::string ScanString(Scanner &s) {
        std::string out;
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
                    // A backslash before a line end joins the two lines: nothing is stored, and CR
                    // LF counts as one line end.
                    case '\r':
                        if (s.at < s.n && s.p[s.at] == '\n') ++s.at;
                        continue;
                    case '\n': continue;
                    default:
                        // Takes up to three octal digits: \101 is 65, the letter A. Larger values
                        // keep their low eight bits, so \400 gives 0.
                        if (e >= '0' && e <= '7') {
                            int v = e - '0';
                            for (int d = 0; d < 2 && s.at < s.n && s.p[s.at] >= '0' && s.p[s.at] <= '7'; ++d)
                                v = v * 8 + (s.p[s.at++] - '0');
                            c = static_cast<char>(v & 0xFF);
                        } else {
                            // Covers escaped parentheses and backslashes; before other characters
                            // the backslash is simply dropped.
                            c = e;
                        }
                }
            } else if (c == '\r') {
                // CR and CR LF are both stored as one newline, so a string reads the same
                // whichever line ends the text uses.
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
            if (nibble < 0) {
                nibble = v;
            } else {
                out.push_back(static_cast<char>(nibble * 16 + v));
                nibble = -1;
            }
            if (out.size() > 65535) Fail("limitcheck");
        }
        // An odd last digit counts as if followed by 0: <ABC> gives the bytes AB and C0.
        if (nibble >= 0) out.push_back(static_cast<char>(nibble * 16));
        return out;
    }
    // One object; false at the end of the text. '}' comes back as a mark of kind 1.
    bool Scan(Scanner &s, Obj *out, int nest) {
        if (!SkipSpace(s)) return false;
        char c = s.p[s.at];
        if (c == '(') {
            ++s.at;
            *out = NewString(ScanString(s));
            return true;
        }
        if (c == '<') {
            ++s.at;
            if (s.at < s.n && s.p[s.at] == '<') {
                ++s.at;
                *out = NameObj("<<", true);
                return true;
            }
            // This would open a base-85 string, a form the scanner refuses.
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
        // Brackets come back as executable names and are looked up like other names, which leads
        // to their operators in the table.
        if (c == '[' || c == ']') {
            ++s.at;
            *out = NameObj(std::string(1, c), true);
            return true;
        }
        if (c == '{') {
            ++s.at;
            // Each nested brace is one more native call of Scan, so the bound limits the use of
            // the C++ stack.
            if (nest >= 100) Fail("limitcheck");
            std::vector<Obj> body;
            while (true) {
                Obj e;
                // The end of the text inside braces is an error, while at the outer level it is
                // the normal end.
                if (!Scan(s, &e, nest + 1)) Fail("syntaxerror");
                // Just the closing brace carries i = 1. A mark that comes from //name has i = 0
                // and goes into the body as data.
                if (e.type == T_MARK && e.i == 1) break;
                if (body.size() >= 65535) Fail("limitcheck");
                body.push_back(e);
            }
            // Made after the whole body has been read. Inner procedures already have their arrays
            // by then, and an unfinished body takes no place in the arena.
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
        // No slash gives a number or an executable name, one slash a literal name, and two the
        // value the name has at this moment.
        int slashes = 0;
        while (slashes < 2 && s.at < s.n && s.p[s.at] == '/') ++s.at, ++slashes;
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
    // Scans and runs one object at a time, so a definition is in force for the text after it, and
    // whatever stands before a syntax error has already run.
    void RunText(const char *text, size_t length) {
        Scanner s{text, length};
        Obj o;
        while (true) {
            current = "--nostringval--";  // what a scanning error names
            if (!Scan(s, &o, 0)) break;
            current = "";
            // A procedure in the open text is pushed as data, as in a body; it runs when a name or
            // an operator calls it.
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
        // CLOSE brings no new point and is not counted. The tests below are written as !(... <=
        // ...) so that NaN fails them too.
        if (seg.kind != PsSegment::CLOSE && ++gs.segments > lim.pathSegments) Fail("limitcheck");
        // Page points far beyond any page (or not numbers at all) stop the run.
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(seg.x[k]) <= 1e9) || !(std::fabs(seg.y[k]) <= 1e9)) Fail("limitcheck");
        gs.path.push_back(seg);
    }
    void MoveTo(double x, double y) {  // page points
        // A moveto right after another replaces it, so repeated moves neither pile up in the path
        // nor use up the segment budget.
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
        // After a close the current point is the start of the closed subpath; the new subpath gets
        // a MOVE of its own from there.
        if (!gs.path.empty() && gs.path.back().kind == PsSegment::CLOSE)
            AddSegment({PsSegment::MOVE, {gs.cx, 0, 0}, {gs.cy, 0, 0}});
        AddSegment({PsSegment::LINE, {x, 0, 0}, {y, 0, 0}});
        gs.cx = x, gs.cy = y;
    }
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
        if (!gs.hasPoint) Fail("nocurrentpoint");
        if (!gs.path.empty() && gs.path.back().kind == PsSegment::CLOSE)
            AddSegment({PsSegment::MOVE, {gs.cx, 0, 0}, {gs.cy, 0, 0}});
        AddSegment({PsSegment::CURVE, {x1, x2, x3}, {y1, y2, y3}});
        gs.cx = x3, gs.cy = y3;
    }
    void ClosePath() {
        if (!gs.hasPoint || gs.path.empty()) return;
        PsSegment::Kind last = gs.path.back().kind;
        // A subpath that is already closed, or has only its MOVE, is left alone. Otherwise the
        // current point returns to the start of the subpath, where a following lineto sets out.
        if (last == PsSegment::CLOSE || last == PsSegment::MOVE) return;
        gs.path.push_back({PsSegment::CLOSE, {0, 0, 0}, {0, 0, 0}});
        gs.cx = gs.sx, gs.cy = gs.sy;
    }
    void NewPath() {
        gs.path.clear();
        gs.hasPoint = false;
        gs.segments = 0;
    }
    // False, with out untouched, for a matrix that flattens the plane. A scale of 2 with tx 10
    // inverts to a scale of 0.5 with tx = (0 - 2 * 10) / 4 = -5, so 40 goes back to 15.
    bool Invert(const Matrix &m, Matrix *out) {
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
    // For reading points back. Fails when the CTM has no inverse, for example after a scale by 0.
    void ToUser(double x, double y, double *ux, double *uy) {
        Matrix inv;
        if (!Invert(gs.ctm, &inv)) Fail("undefinedresult");
        inv.Apply(x, y, ux, uy);
    }
    void Page(double x, double y, double *px, double *py) {
        gs.ctm.Apply(x, y, px, py);
        if (!std::isfinite(*px) || !std::isfinite(*py)) Fail("undefinedresult");
    }
    // Arc in user space, as Bezier segments of at most 90 degrees.
    void Arc(double x, double y, double r, double a1, double a2, bool negative) {
        // Bounds the angles so that the loops below, which go one turn at a time, stay short.
        if (std::fabs(a1) > 1e6 || std::fabs(a2) > 1e6) Fail("limitcheck");
        // arc runs to larger angles and arcn to smaller ones: an arc from 90 to 0 becomes 90 to
        // 360, a sweep of 270 degrees.
        if (negative) {
            while (a2 > a1) a2 -= 360;
        } else {
            while (a2 < a1) a2 += 360;
        }
        double sweep = a2 - a1;
        if (std::fabs(sweep) > 36000) Fail("limitcheck");
        double px, py;
        Page(x + r * std::cos(a1 * kPi / 180), y + r * std::sin(a1 * kPi / 180), &px, &py);
        // With a current point the arc is joined to it by a straight line, otherwise it starts a
        // new subpath.
        if (gs.hasPoint) LineTo(px, py);
        else MoveTo(px, py);
        // The small allowance keeps rounding from adding a span: 360 degrees give 4 and 100
        // degrees give 2. A sweep of 0 gives none and leaves just the start point.
        int spans = static_cast<int>(std::ceil(std::fabs(sweep) / 90 - 1e-9));
        for (int k = 0; k < spans; ++k) {
            double t0 = (a1 + sweep * k / spans) * kPi / 180, t1 = (a1 + sweep * (k + 1) / spans) * kPi / 180;
            // Length of the control arms for a radius of 1; a span of 90 degrees gives 4/3 *
            // tan(22.5 degrees) = 0.5523. For arcn t1 lies below t0, so h is negative and the arms
            // point the other way.
            double h = 4.0 / 3.0 * std::tan((t1 - t0) / 4);
            double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
            double x1, y1, x2, y2, x3, y3;
            // Each control point goes through the CTM by itself, so an uneven scale or a skew
            // turns the circle into the matching ellipse.
            Page(x + r * (c0 - h * s0), y + r * (s0 + h * c0), &x1, &y1);
            Page(x + r * (c1 + h * s1), y + r * (s1 - h * c1), &x2, &y2);
            Page(x + r * c1, y + r * s1, &x3, &y3);
            CurveTo(x1, y1, x2, y2, x3, y3);
        }
    }
    // Curves become lines close to within a twentieth of a point.
    static void FlattenCurve(double x0, double y0, const PsSegment &c, std::vector<double> *out) {
        double d1 = std::hypot(c.x[0] - x0, c.y[0] - y0) + std::hypot(c.x[1] - c.x[0], c.y[1] - c.y[0]) +
                    std::hypot(c.x[2] - c.x[1], c.y[2] - c.y[1]);
        // The number of lines grows with the square root of the control polygon's length: 20
        // points give sqrt(400) = 20 lines, and from 2000 points on the cap of 200 holds.
        int n = static_cast<int>(std::ceil(std::sqrt(d1 / 0.05)));
        n = std::max(1, std::min(n, 200));
        // The start point is left out because the path already stands there; k = n gives t = 1 and
        // so exactly the end point.
        for (int k = 1; k <= n; ++k) {
            double t = static_cast<double>(k) / n, u = 1 - t;
            out->push_back(u * u * u * x0 + 3 * u * u * t * c.x[0] + 3 * u * t * t * c.x[1] + t * t * t * c.x[2]);
            out->push_back(u * u * u * y0 + 3 * u * u * t * c.y[0] + 3 * u * t * t * c.y[1] + t * t * t * c.y[2]);
        }
    }
    // x and y follow the last point, since a curve does not store its own start. CLOSE leaves them
    // as they are, because LineTo and CurveTo put a MOVE after a CLOSE.
    PsPath Flattened(const PsPath &path) {
        PsPath out;
        double x = 0, y = 0;
        std::vector<double> pts;
        for (const PsSegment &s : path) {
            if (s.kind == PsSegment::CURVE) {
                pts.clear();
                FlattenCurve(x, y, s, &pts);
                for (size_t k = 0; k + 1 < pts.size(); k += 2) {
                    // One curve can become up to 200 lines, so the result has a ceiling of its
                    // own, four times the path limit.
                    if (out.size() >= static_cast<size_t>(lim.pathSegments) * 4) Fail("limitcheck");
                    out.push_back({PsSegment::LINE, {pts[k], 0, 0}, {pts[k + 1], 0, 0}});
                }
                x = s.x[2], y = s.y[2];
            } else {
                out.push_back(s);
                if (s.kind != PsSegment::CLOSE) x = s.x[0], y = s.y[0];
            }
        }
        return out;
    }
    // Dashes measured in user space; each dash becomes an open subpath.
    PsPath Dashed(const PsPath &path) {
        Matrix inv;
        if (!Invert(gs.ctm, &inv)) Fail("undefinedresult");
        PsPath flat = Flattened(path), out;
        double total = 0;
        for (double d : gs.dash) total += d;
        std::vector<std::pair<double, double>> poly;  // one subpath, page points
        // Cuts one subpath into dashes. The pattern starts again at dashOffset for each subpath,
        // and within it the dash state is carried round the corners.
        auto emit = [&](bool closed) {
            if (poly.size() < 2) return;
            if (closed) poly.push_back(poly.front());
            // With dash [3 5] and offset 6, phase 6 passes the 3 and leaves 3 inside the gap, so
            // the line starts undrawn with left = 2. A negative offset wraps round: -1 counts as
            // 7.
            double phase = std::fmod(gs.dashOffset, total);
            if (phase < 0) phase += total;
            size_t idx = 0;
            for (size_t guard = 0; phase >= gs.dash[idx] && guard < 2 * gs.dash.size(); ++guard) {
                phase -= gs.dash[idx];
                idx = (idx + 1) % gs.dash.size();
            }
            if (phase >= gs.dash[idx]) phase = 0;  // rounding left a whole pattern over
            double left = gs.dash[idx] - phase;
            // Even entries are drawn and odd ones are gaps, which relies on OpSetDash storing an
            // even count.
            bool on = idx % 2 == 0;
            // True while the last entry in out already stands at the present point, so the next
            // LINE needs no MOVE before it.
            bool open = false;
            for (size_t k = 0; k + 1 < poly.size(); ++k) {
                double ax = poly[k].first, ay = poly[k].second, bx = poly[k + 1].first, by = poly[k + 1].second;
                double ux0, uy0, ux1, uy1;
                inv.Apply(ax, ay, &ux0, &uy0);
                inv.Apply(bx, by, &ux1, &uy1);
                double len = std::hypot(ux1 - ux0, uy1 - uy0), t = 0;
                // Skips pieces without length, by which the step below would divide; written
                // negated, the test skips NaN as well.
                if (!(len > 0)) continue;
                // A line of length 10 with [3 5] gives a dash to 3, a gap to 8 and a dash over the
                // last 2; left = 1 is then carried into the next line.
                while (len * (1 - t) > left) {
                    // Tiny dashes on a long line can mean a great many cuts, so each one counts as
                    // an operation.
                    Tick();
                    t += left / len;
                    // t is a fraction of the line, and the CTM keeps fractions, so a length
                    // measured in user space can be placed between the page points.
                    double px = ax + (bx - ax) * t, py = ay + (by - ay) * t;
                    if (on) {
                        if (!open) out.push_back({PsSegment::MOVE, {ax, 0, 0}, {ay, 0, 0}});
                        out.push_back({PsSegment::LINE, {px, 0, 0}, {py, 0, 0}});
                        open = false;
                    } else {
                        out.push_back({PsSegment::MOVE, {px, 0, 0}, {py, 0, 0}});
                        open = true;
                    }
                    if (out.size() > static_cast<size_t>(lim.pathSegments) * 4) Fail("limitcheck");
                    on = !on;
                    idx = (idx + 1) % gs.dash.size();
                    left = gs.dash[idx];
                    // The rest of the line now becomes the line: it starts at the cut, its length
                    // shrinks and t goes back to 0, so the next cut is measured from here.
                    ax = px, ay = py;
                    len = std::hypot(ux1 - ux0, uy1 - uy0) * (1 - t);
                    t = 0;
                    double nux, nuy;
                    inv.Apply(ax, ay, &nux, &nuy);
                    ux0 = nux, uy0 = nuy;
                }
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
                // A MOVE ends the subpath before it; the last subpath is flushed after the loop.
                emit(closed);
                poly.clear();
                closed = false;
                poly.push_back({s.x[0], s.y[0]});
            } else if (s.kind == PsSegment::LINE) {
                poly.push_back({s.x[0], s.y[0]});
            } else if (s.kind == PsSegment::CLOSE) {
                emit(true);
                double x = poly.empty() ? 0 : poly.front().first, y = poly.empty() ? 0 : poly.front().second;
                poly.clear();
                poly.push_back({x, y});
                closed = false;
            }
        }
        emit(closed);
        return out;
    }
    // Any non-zero answer from the sink ends the run with a fatal ioerror, which stopped cannot
    // swallow.
    void Check(int result) {
        if (result != 0) Fail("ioerror", true);
    }
    void DoFill(bool evenOdd) {
        // Filling an empty path is no error and does not reach the sink. Either way the path is
        // used up.
        if (!gs.path.empty()) Check(sink->Fill(gs.path, gs.colour, evenOdd));
        NewPath();
    }
    void DoStroke() {
        PsPen pen;
        pen.width = gs.lineWidth;
        // The shift is left out, since the shape of the pen depends on scale, skew and rotation
        // but not on position.
        pen.ctm[0] = gs.ctm.a, pen.ctm[1] = gs.ctm.b, pen.ctm[2] = gs.ctm.c, pen.ctm[3] = gs.ctm.d;
        pen.cap = gs.cap, pen.join = gs.join, pen.miterLimit = gs.miter, pen.colour = gs.colour;
        if (!gs.path.empty()) {
            if (gs.dash.empty()) {
                Check(sink->Stroke(gs.path, pen));
            } else {
                PsPath dashed = Dashed(gs.path);
                // A short path can lie wholly inside a gap, and then there is nothing to stroke.
                if (!dashed.empty()) Check(sink->Stroke(dashed, pen));
            }
        }
        NewPath();
    }
    // Leaves the path in place, so a program that wants a fresh one calls newpath itself. The
    // count rises after the sink has accepted the clip, so a refused one is not popped later.
    void DoClip(bool evenOdd) {
        Check(sink->Clip(gs.path, evenOdd));
        ++gs.clips;
    }
    // Has to run before gs is replaced, because it counts down from the clips of the live state.
    void PopClipsTo(int clips) {
        while (gs.clips > clips) {
            --gs.clips;
            sink->PopClip();
        }
    }
    void GSave(int saveId) {
        if (static_cast<int>(gstack.size()) >= lim.gsaveLevels) Fail("limitcheck");
        // The copy duplicates the path, so its length is charged along with the state.
        Charge(2 * static_cast<long long>(gs.path.size()) + 1);
        GState copy = gs;
        copy.saveId = saveId;
        gstack.push_back(std::move(copy));
    }
    // Back to the state on top of the stack; one that save pushed is copied and stays.
    bool GRestore() {
        if (gstack.empty()) return false;
        // A state pushed by save belongs to that save. It is copied and left for Restore to find,
        // and the false answer tells grestoreall to stop there.
        if (gstack.back().saveId) {
            GState back = gstack.back();
            PopClipsTo(back.clips);
            gs = std::move(back);
            // The mark belongs to the entry on the stack, not to the live state made from it.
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
        // Looks for a live save, newest first. An id that was already restored, or that went when
        // an older save was restored, gives invalidrestore.
        size_t level = saves.size();
        while (level > 0 && saves[level - 1].id != id) --level;
        if (level == 0) Fail("invalidrestore");
        SaveRec rec = saves[level - 1];
        // Graphics states down to and including the one the save pushed.
        while (!gstack.empty()) {
            // States above the save are dropped unused. gs keeps the live clip count until the
            // save's own state turns up, so one PopClipsTo takes off the clips made since.
            GState back = std::move(gstack.back());
            gstack.pop_back();
            if (back.saveId == id) {
                PopClipsTo(back.clips);
                gs = std::move(back);
                gs.saveId = 0;
                break;
            }
        }
        // Dictionaries and arrays as they were, newest change first.
        while (journal.size() > rec.journalMark) {
            // The order matters when a key changed twice: for 1, then 2, then 3, undoing puts back
            // 2 and then 1, the value at the save.
            JournalEntry e = journal.back();
            journal.pop_back();
            if (e.kind == 0) {
                if (e.existed) dicts[e.index].map[e.key] = e.old;
                else dicts[e.index].map.erase(e.key);
            } else {
                arrays[e.index][e.key] = e.old;
            }
        }
        // Drops this save and those made after it, so a save can be restored once.
        saves.resize(level - 1);
        // Saves above the one restored are gone: their objects on the stack too.
        for (Obj &o : ostack)
            if (o.type == T_SAVE && o.i >= id) o = Obj();
    }

    // Must run before any text. It fills systemdict directly because Put refuses new keys there,
    // and it puts systemdict and userdict at the bottom of dstack, where end and stopped leave
    // them.
    void Start() {
        Obj sys = NewDict(400), user = NewDict(200);
        systemdict = sys.i;
        userdict = user.i;
        for (size_t k = 0; k < kOpCount; ++k) {
            Obj op;
            op.type = T_OP;
            op.exec = true;
            // An operator object is no more than its row in kOps, which RunOp uses to find the
            // function and the name.
            op.i = static_cast<int32_t>(k);
            dicts[systemdict].map[Name(kOps[k].name)] = op;
        }
        auto define = [&](const char *name, const Obj &v) { dicts[systemdict].map[Name(name)] = v; };
        define("true", Bool(true));
        define("false", Bool(false));
        define("null", Obj());
        define("systemdict", sys);
        define("userdict", user);
        dstack = {systemdict, userdict};
    }
};

// ---- operators ----

using I = Interp;

double Num(I &in, const Obj &o) {
    if (o.type == T_INT) return o.i;
    if (o.type == T_REAL) return o.r;
    in.Fail("typecheck");
}
bool IsNum(const Obj &o) { return o.type == T_INT || o.type == T_REAL; }

void OpPop(I &in) { in.Pop(); }
void OpExch(I &in) {
    in.Need(2);
    std::swap(in.Top(0), in.Top(1));
}
void OpDup(I &in) { in.Push(in.Top()); }
void OpCopy(I &in) {
    // Two forms. With an integer on top the n objects below are repeated, so a b 2 copy gives a b
    // a b; otherwise one composite is copied into another of the same type.
    Obj top = in.Top();
    if (top.type == T_INT) {
        in.Pop();
        long long n = top.i;
        if (n < 0) in.Fail("rangecheck");
        in.Need(static_cast<size_t>(n));
        // An index and not an iterator, since Push may move the stack.
        size_t base = in.ostack.size() - static_cast<size_t>(n);
        for (long long k = 0; k < n; ++k) in.Push(in.ostack[base + k]);
        return;
    }
    Obj dst = in.Pop(), src = in.Pop();
    if (src.type != dst.type) in.Fail("typecheck");
    if (src.type == T_ARRAY) {
        if (src.len > dst.len) in.Fail("rangecheck");
        // Goes through a temporary, as source and target may be overlapping windows on one array.
        std::vector<Obj> tmp(in.arrays[src.i].begin() + src.off, in.arrays[src.i].begin() + src.off + src.len);
        for (uint32_t k = 0; k < src.len; ++k) in.PutArray(dst, k, tmp[k]);
        // The result is the filled front part of the target: 3 elements copied into an array of 5
        // come back as a window of length 3.
        dst.len = src.len;
        in.Push(dst);
    } else if (src.type == T_STRING) {
        if (src.len > dst.len) in.Fail("rangecheck");
        std::string tmp = in.strings[src.i].substr(src.off, src.len);
        for (uint32_t k = 0; k < src.len; ++k) in.Char(dst, k) = tmp[k];
        dst.len = src.len;
        in.Push(dst);
    } else if (src.type == T_DICT) {
        // Copied first, so a dictionary copied onto itself is not changed while it is being
        // walked.
        auto entries = in.dicts[src.i].map;
        for (auto &e : entries) in.Put(dst.i, e.first, e.second);
        in.Push(dst);
    } else {
        in.Fail("typecheck");
    }
}
void OpIndex(I &in) {
    long long n = in.PopInt();
    // n is already off the stack, so it must be below the remaining count; 0 index repeats the top
    // object.
    if (n < 0 || n >= static_cast<long long>(in.ostack.size())) in.Fail("rangecheck");
    in.Push(in.Top(static_cast<size_t>(n)));
}
void OpRoll(I &in) {
    long long j = in.PopInt(), n = in.PopInt();
    if (n < 0) in.Fail("rangecheck");
    if (n > static_cast<long long>(in.ostack.size())) in.Fail("stackunderflow");
    // Nothing moves, and the remainder below needs a non-zero n.
    if (n == 0) return;
    j %= n;
    if (j < 0) j += n;
    // Positive j moves objects towards the top: a b c 3 1 roll gives c a b. With -1 j becomes 2
    // and the result is b c a.
    std::rotate(in.ostack.end() - n, in.ostack.end() - j, in.ostack.end());
}
void OpClear(I &in) { in.ostack.clear(); }
void OpCount(I &in) { in.Push(I::Int(static_cast<int32_t>(in.ostack.size()))); }
void OpMark(I &in) {
    Obj m;
    m.type = T_MARK;
    in.Push(m);
}
// Finds the topmost mark, so nested brackets pair with their own opener.
size_t MarkAt(I &in) {
    for (size_t k = in.ostack.size(); k-- > 0;)
        if (in.ostack[k].type == T_MARK) return k;
    in.Fail("unmatchedmark");
}
void OpClearToMark(I &in) { in.ostack.resize(MarkAt(in)); }
void OpCountToMark(I &in) { in.Push(I::Int(static_cast<int32_t>(in.ostack.size() - MarkAt(in) - 1))); }
// [, << and mark push the same kind of mark. What lies above it becomes the array in stack order,
// and the stack is cut only once the array is filled.
void OpArrayEnd(I &in) {
    size_t m = MarkAt(in);
    size_t n = in.ostack.size() - m - 1;
    Obj a = in.NewArray(n);
    std::copy(in.ostack.begin() + m + 1, in.ostack.end(), in.arrays[a.i].begin());
    in.ostack.resize(m);
    in.Push(a);
}
void OpDictEnd(I &in) {
    size_t m = MarkAt(in);
    size_t n = in.ostack.size() - m - 1;
    // Keys and values come in pairs, so an odd count is refused.
    if (n % 2) in.Fail("rangecheck");
    Obj d = in.NewDict(static_cast<long long>(n / 2));
    // Pairs are stored from the bottom up, so of two equal keys the later value stays.
    for (size_t k = m + 1; k < in.ostack.size(); k += 2) in.Put(d.i, in.KeyOf(in.ostack[k]), in.ostack[k + 1]);
    in.ostack.resize(m);
    in.Push(d);
}

// Arithmetic: integers while they fit.
void Arith(I &in, char op) {
    Obj b = in.Pop(), a = in.Pop();
    if (!IsNum(a) || !IsNum(b)) in.Fail("typecheck");
    if (a.type == T_INT && b.type == T_INT) {
        // 64 bits hold any sum, difference or product of two 32-bit integers, so PushWide can see
        // an overflow and switch to a real.
        long long x = a.i, y = b.i;
        in.PushWide(op == '+' ? x + y : op == '-' ? x - y : x * y);
        return;
    }
    double x = Num(in, a), y = Num(in, b);
    in.PushNum(op == '+' ? x + y : op == '-' ? x - y : x * y);
}
void OpAdd(I &in) { Arith(in, '+'); }
void OpSub(I &in) { Arith(in, '-'); }
void OpMul(I &in) { Arith(in, '*'); }
// The result is a real even for two integers; idiv is the form that stays with integers.
void OpDiv(I &in) {
    double b = in.PopNum(), a = in.PopNum();
    if (b == 0) in.Fail("undefinedresult");
    in.PushNum(a / b);
}
void OpIdiv(I &in) {
    long long b = in.PopInt(), a = in.PopInt();
    if (b == 0) in.Fail("undefinedresult");
    long long q = a / b;
    // The one overflow is -2147483648 divided by -1. Division truncates towards zero, so -7 2 idiv
    // gives -3.
    if (q > INT32_MAX) in.Fail("rangecheck");
    in.Push(I::Int(static_cast<int32_t>(q)));
}
void OpMod(I &in) {
    long long b = in.PopInt(), a = in.PopInt();
    if (b == 0) in.Fail("undefinedresult");
    // The sign follows the dividend: -5 3 mod gives -2. In 64 bits -2147483648 mod -1 is a plain 0
    // and not an overflow.
    in.Push(I::Int(static_cast<int32_t>(a % b)));
}
// which is 0 abs, 1 neg, 2 ceiling, 3 floor, 4 round, 5 truncate. An integer stays an integer,
// except that abs and neg of -2147483648 give the real 2147483648.
void Unary(I &in, int which) {
    Obj a = in.Pop();
    if (!IsNum(a)) in.Fail("typecheck");
    if (a.type == T_INT) {
        long long v = a.i;
        switch (which) {
            case 0: in.PushWide(v < 0 ? -v : v); return;
            case 1: in.PushWide(-v); return;
            default: in.Push(a); return;  // ceiling, floor, round, truncate
        }
    }
    double v = a.r;
    switch (which) {
        case 0: in.PushNum(std::fabs(v)); break;
        case 1: in.PushNum(-v); break;
        case 2: in.PushNum(std::ceil(v)); break;
        case 3: in.PushNum(std::floor(v)); break;
        // Halves go up: 2.5 gives 3 and -2.5 gives -2.
        case 4: in.PushNum(std::floor(v + 0.5)); break;
        default: in.PushNum(std::trunc(v)); break;
    }
}
void OpAbs(I &in) { Unary(in, 0); }
void OpNeg(I &in) { Unary(in, 1); }
void OpCeiling(I &in) { Unary(in, 2); }
void OpFloor(I &in) { Unary(in, 3); }
void OpRound(I &in) { Unary(in, 4); }
void OpTruncate(I &in) { Unary(in, 5); }
void OpSqrt(I &in) {
    double v = in.PopNum();
    if (v < 0) in.Fail("rangecheck");
    in.PushNum(std::sqrt(v));
}
void OpAtan(I &in) {
    double den = in.PopNum(), num = in.PopNum();
    if (num == 0 && den == 0) in.Fail("undefinedresult");
    double a = std::atan2(num, den) * 180 / kPi;
    // atan2 answers from -180 to 180 while the operator counts from 0 to 360: for -1 0 atan the
    // -90 becomes 270.
    if (a < 0) a += 360;
    in.PushNum(a);
}
void OpCos(I &in) { in.PushNum(std::cos(in.PopNum() * kPi / 180)); }
void OpSin(I &in) { in.PushNum(std::sin(in.PopNum() * kPi / 180)); }
void OpExp(I &in) {
    double e = in.PopNum(), b = in.PopNum();
    // A negative base has a real result just for whole exponents, and 0 to a negative power would
    // be a division by zero.
    if (b < 0 && e != std::floor(e)) in.Fail("undefinedresult");
    if (b == 0 && e < 0) in.Fail("undefinedresult");
    in.PushNum(std::pow(b, e));
}
void OpLn(I &in) {
    double v = in.PopNum();
    if (v <= 0) in.Fail("rangecheck");
    in.PushNum(std::log(v));
}
void OpLog(I &in) {
    double v = in.PopNum();
    if (v <= 0) in.Fail("rangecheck");
    in.PushNum(std::log10(v));
}
void OpRand(I &in) {
    // Unsigned arithmetic wraps at 32 bits, and the shift below keeps the answer non-negative.
    // From seed 0 the state becomes 12345 and the answer is 6172.
    in.randState = in.randState * 1103515245u + 12345u;
    in.Push(I::Int(static_cast<int32_t>(in.randState >> 1)));
}
void OpSrand(I &in) { in.randState = static_cast<uint32_t>(in.PopInt()); }
void OpRrand(I &in) { in.Push(I::Int(static_cast<int32_t>(in.randState >> 1))); }
void OpCvi(I &in) {
    Obj a = in.Pop();
    if (a.type == T_INT) {
        in.Push(a);
        return;
    }
    if (a.type != T_REAL) in.Fail("typecheck");
    double v = std::trunc(a.r);
    // Tested before the cast, since casting a double that does not fit into an int is undefined in
    // C++. Truncation comes first, so -3.7 gives -3.
    if (v < INT32_MIN || v > INT32_MAX) in.Fail("rangecheck");
    in.Push(I::Int(static_cast<int32_t>(v)));
}
void OpCvr(I &in) { in.PushNum(in.PopNum()); }
// Changes the flag of the object on the stack alone; other objects that share the same array or
// string keep theirs.
void OpCvx(I &in) { in.Top().exec = true; }
void OpCvlit(I &in) { in.Top().exec = false; }
void OpXcheck(I &in) { in.Push(I::Bool(in.Pop().exec)); }
void OpCvn(I &in) {
    Obj s = in.PopType(T_STRING);
    Obj n;
    n.type = T_NAME;
    n.i = in.Name(in.strings[s.i].substr(s.off, s.len));
    n.exec = s.exec;
    in.Push(n);
}
void OpCvs(I &in) {
    Obj s = in.PopType(T_STRING), o = in.Pop();
    char text[64];
    std::string t;
    switch (o.type) {
        case T_INT: std::snprintf(text, sizeof text, "%d", o.i), t = text; break;
        case T_REAL: std::snprintf(text, sizeof text, "%g", o.r), t = text; break;
        case T_BOOL: t = o.i ? "true" : "false"; break;
        case T_NAME: t = in.names[o.i]; break;
        case T_OP: t = kOps[o.i].name; break;
        case T_STRING: t = in.strings[o.i].substr(o.off, o.len); break;
        default: t = "--nostringval--";
    }
    // The text is written into the caller's string, which has to be long enough. The answer is its
    // used front part, so 42 in a string of 10 comes back with length 2.
    if (t.size() > s.len) in.Fail("rangecheck");
    for (size_t k = 0; k < t.size(); ++k) in.Char(s, k) = t[k];
    s.len = static_cast<uint32_t>(t.size());
    in.Push(s);
}

// Numbers compare by value, so 1 equals 1.0, and strings and names by text, so (a) equals /a.
// Arrays and dictionaries are equal when they are the same storage, not when their contents match.
bool Equal(I &in, const Obj &a, const Obj &b) {
    if (IsNum(a) && IsNum(b)) return Num(in, a) == Num(in, b);
    auto text = [&](const Obj &o, std::string *t) {
        if (o.type == T_STRING) *t = in.strings[o.i].substr(o.off, o.len);
        else if (o.type == T_NAME) *t = in.names[o.i];
        else return false;
        return true;
    };
    std::string ta, tb;
    if (text(a, &ta) && text(b, &tb)) return ta == tb;
    if (a.type != b.type) return false;
    switch (a.type) {
        case T_NULL:
        case T_MARK: return true;
        case T_BOOL:
        case T_OP:
        case T_DICT:
        case T_SAVE: return a.i == b.i;
        case T_ARRAY: return a.i == b.i && a.off == b.off && a.len == b.len;
        default: return false;
    }
}
void OpEq(I &in) {
    Obj b = in.Pop(), a = in.Pop();
    in.Push(I::Bool(Equal(in, a, b)));
}
void OpNe(I &in) {
    Obj b = in.Pop(), a = in.Pop();
    in.Push(I::Bool(!Equal(in, a, b)));
}
// which is 0 gt, 1 ge, 2 lt, 3 le. The operands must be two numbers or two strings, and the lower
// one stands on the left, so 1 2 lt is true.
void Compare(I &in, int which) {
    Obj b = in.Pop(), a = in.Pop();
    int c;
    if (IsNum(a) && IsNum(b)) {
        double x = Num(in, a), y = Num(in, b);
        c = x < y ? -1 : x > y ? 1 : 0;
    } else if (a.type == T_STRING && b.type == T_STRING) {
        int k = in.strings[a.i].substr(a.off, a.len).compare(in.strings[b.i].substr(b.off, b.len));
        c = k < 0 ? -1 : k > 0 ? 1 : 0;
    } else {
        in.Fail("typecheck");
    }
    bool r = which == 0 ? c > 0 : which == 1 ? c >= 0 : which == 2 ? c < 0 : c <= 0;
    in.Push(I::Bool(r));
}
void OpGt(I &in) { Compare(in, 0); }
void OpGe(I &in) { Compare(in, 1); }
void OpLt(I &in) { Compare(in, 2); }
void OpLe(I &in) { Compare(in, 3); }
// Two booleans give a boolean and two integers are combined bit by bit, so 12 10 and gives 8. A
// mixture is a typecheck.
void Logic(I &in, char op) {
    Obj b = in.Pop(), a = in.Pop();
    if (a.type == T_BOOL && b.type == T_BOOL) {
        bool x = a.i, y = b.i;
        in.Push(I::Bool(op == '&' ? x && y : op == '|' ? x || y : x != y));
    } else if (a.type == T_INT && b.type == T_INT) {
        in.Push(I::Int(op == '&' ? a.i & b.i : op == '|' ? a.i | b.i : a.i ^ b.i));
    } else {
        in.Fail("typecheck");
    }
}
void OpAnd(I &in) { Logic(in, '&'); }
void OpOr(I &in) { Logic(in, '|'); }
void OpXor(I &in) { Logic(in, '^'); }
void OpNot(I &in) {
    Obj a = in.Pop();
    if (a.type == T_BOOL) in.Push(I::Bool(!a.i));
    else if (a.type == T_INT) in.Push(I::Int(~a.i));
    else in.Fail("typecheck");
}
void OpBitshift(I &in) {
    long long s = in.PopInt(), v = in.PopInt();
    uint32_t u = static_cast<uint32_t>(v);
    // C++ leaves shifts by 32 or more undefined, so they are answered as 0 here. On unsigned
    // values a right shift fills with zeros: -8 -1 bitshift gives 2147483644.
    u = s >= 32 || s <= -32 ? 0 : s >= 0 ? u << s : u >> -s;
    in.Push(I::Int(static_cast<int32_t>(u)));
}

// ---- control ----
void OpExec(I &in) { in.Call(in.Pop(), -1); }
void OpIf(I &in) {
    Obj proc = in.PopProc();
    if (in.PopBool()) in.Call(proc, -1);
}
void OpIfelse(I &in) {
    Obj no = in.PopProc(), yes = in.PopProc();
    in.Call(in.PopBool() ? yes : no, -1);
}
// Runs the body once; false when it asked to leave the loop.
bool LoopBody(I &in, const Obj &proc) {
    // Catching here ends the innermost loop alone. Errors, stop and quit pass through, and what
    // the body left on the operand stack stays there.
    try {
        in.Call(proc, -1);
    } catch (const ExitSignal &) {
        return false;
    }
    return true;
}
void OpFor(I &in) {
    Obj proc = in.PopProc();
    Obj lim = in.Pop(), inc = in.Pop(), init = in.Pop();
    if (!IsNum(lim) || !IsNum(inc) || !IsNum(init)) in.Fail("typecheck");
    // Counting is done in integers when start and step are integers, whatever the limit is;
    // otherwise it is done in reals. A negative step counts down, and a step of 0 goes on until
    // exit or the operation limit.
    if (init.type == T_INT && inc.type == T_INT) {
        long long v = init.i, step = inc.i;
        double limit = Num(in, lim);
        while (step >= 0 ? v <= limit : v >= limit) {
            in.Tick();
            // Reached when the limit is a real beyond the integer range; such a value would not
            // fit the integer pushed below.
            if (v > INT32_MAX || v < INT32_MIN) break;
            in.Push(I::Int(static_cast<int32_t>(v)));
            if (!LoopBody(in, proc)) break;
            v += step;
        }
        return;
    }
    // Kept in single precision like stored reals, so rounding errors of a step such as 0.1 add up
    // in the same width.
    float v = static_cast<float>(Num(in, init)), step = static_cast<float>(Num(in, inc));
    float limit = static_cast<float>(Num(in, lim));
    while (step >= 0 ? v <= limit : v >= limit) {
        in.Tick();
        in.PushNum(v);
        if (!LoopBody(in, proc)) break;
        v += step;
    }
}
void OpRepeat(I &in) {
    Obj proc = in.PopProc();
    long long n = in.PopInt();
    if (n < 0) in.Fail("rangecheck");
    for (long long k = 0; k < n; ++k) {
        in.Tick();
        if (!LoopBody(in, proc)) break;
    }
}
void OpLoop(I &in) {
    Obj proc = in.PopProc();
    while (true) {
        in.Tick();
        if (!LoopBody(in, proc)) break;
    }
}
void OpExit(I &) { throw ExitSignal(); }
void OpStop(I &) { throw StopSignal(); }
void OpQuit(I &) { throw QuitSignal(); }
// Pushes false after a normal end and true after stop or an ordinary error. An exit or quit passes
// through, and the operand stack keeps what the code had left on it.
void OpStopped(I &in) {
    Obj proc = in.Pop();
    size_t depth = in.dstack.size();
    try {
        in.Call(proc, -1);
    } catch (const StopSignal &) {
        // Takes off dictionaries begun inside the code. If the code ended more than it began, the
        // lower depth stays, and the two base dictionaries remain in any case.
        in.dstack.resize(std::max<size_t>(2, std::min(depth, in.dstack.size())));
        in.Push(I::Bool(true));
        return;
    } catch (const PsError &e) {
        // Budget and sink failures travel on to PsRun, so a program cannot trap them and continue.
        if (e.fatal) throw;
        in.dstack.resize(std::max<size_t>(2, std::min(depth, in.dstack.size())));
        in.Push(I::Bool(true));
        return;
    }
    in.Push(I::Bool(false));
}
void OpForall(I &in) {
    Obj proc = in.PopProc(), c = in.Pop();
    if (c.type == T_ARRAY) {
        for (uint32_t k = 0; k < c.len; ++k) {
            in.Tick();
            // Read at each turn, so a change the body makes to a later element is seen.
            in.Push(in.Elem(c, k));
            if (!LoopBody(in, proc)) break;
        }
    } else if (c.type == T_STRING) {
        for (uint32_t k = 0; k < c.len; ++k) {
            in.Tick();
            // Converted through uint8_t, so bytes above 127 arrive as 128 to 255 and not as
            // negative numbers.
            in.Push(I::Int(static_cast<uint8_t>(in.Char(c, k))));
            if (!LoopBody(in, proc)) break;
        }
    } else if (c.type == T_DICT) {
        // A snapshot, because the body may add or remove keys. The order is that of the hash map,
        // so no program can count on it.
        std::vector<std::pair<int, Obj>> entries(in.dicts[c.i].map.begin(), in.dicts[c.i].map.end());
        for (auto &e : entries) {
            in.Tick();
            Obj key;
            key.type = T_NAME;
            key.i = e.first;
            in.Push(key);
            in.Push(e.second);
            if (!LoopBody(in, proc)) break;
        }
    } else {
        in.Fail("typecheck");
    }
}

// ---- dictionaries ----
void OpDict(I &in) { in.Push(in.NewDict(in.PopInt())); }
void OpBegin(I &in) {
    Obj d = in.PopType(T_DICT);
    if (static_cast<int>(in.dstack.size()) >= in.lim.dictStack) in.Fail("dictstackoverflow");
    in.dstack.push_back(d.i);
}
void OpEnd(I &in) {
    // systemdict and userdict cannot be ended, so there is always a top dictionary for def.
    if (in.dstack.size() <= 2) in.Fail("dictstackunderflow");
    in.dstack.pop_back();
}
void OpDef(I &in) {
    Obj v = in.Pop(), k = in.Pop();
    // Writes to the top dictionary even when the name exists further down; store replaces the
    // value where Where finds it.
    in.Put(in.dstack.back(), in.KeyOf(k), v);
}
void OpLoad(I &in) { in.Push(in.Lookup(in.KeyOf(in.Pop()))); }
void OpStore(I &in) {
    Obj v = in.Pop(), k = in.Pop();
    int key = in.KeyOf(k);
    int d = in.Where(key);
    in.Put(d < 0 ? in.dstack.back() : d, key, v);
}
void OpWhere(I &in) {
    int d = in.Where(in.KeyOf(in.Pop()));
    if (d < 0) {
        in.Push(I::Bool(false));
        return;
    }
    Obj o;
    o.type = T_DICT;
    o.i = d;
    in.Push(o);
    in.Push(I::Bool(true));
}
void OpKnown(I &in) {
    Obj k = in.Pop(), d = in.PopType(T_DICT);
    in.Push(I::Bool(in.Find(d.i, in.KeyOf(k)) != nullptr));
}
void OpUndef(I &in) {
    Obj k = in.Pop(), d = in.PopType(T_DICT);
    if (d.i == in.systemdict) in.Fail("invalidaccess");
    int key = in.KeyOf(k);
    const Obj *old = in.Find(d.i, key);
    if (!old) return;
    // An erase has to be undone by restore too. old points into the map, so its value is copied
    // before the entry goes.
    if (!in.saves.empty()) in.journal.push_back({0, d.i, key, true, *old});
    in.dicts[d.i].map.erase(key);
}
void OpCurrentDict(I &in) {
    Obj o;
    o.type = T_DICT;
    o.i = in.dstack.back();
    in.Push(o);
}
void OpCountDictStack(I &in) { in.Push(I::Int(static_cast<int32_t>(in.dstack.size()))); }
void OpMaxLength(I &in) {
    Obj d = in.PopType(T_DICT);
    // A dictionary can grow past the size it was made with, so the larger of the two numbers is
    // reported.
    in.Push(I::Int(static_cast<int32_t>(std::max<size_t>(in.dicts[d.i].capacity, in.dicts[d.i].map.size()))));
}
// Puts operators in place of the executable names that stand for them now, inner procedures
// included, so a later redefinition does not touch the body. Other names are still looked up when
// the body runs.
void Bind(I &in, const Obj &proc, int nest) {
    // An array can contain itself; the bound ends such a walk.
    if (nest > 100) return;
    for (uint32_t k = 0; k < proc.len; ++k) {
        in.Tick();
        Obj &e = in.Elem(proc, k);
        if (e.type == T_NAME && e.exec) {
            int d = in.Where(e.i);
            if (d >= 0) {
                const Obj *v = in.Find(d, e.i);
                if (v->type == T_OP) in.Elem(proc, k) = *v;
            }
        } else if (e.type == T_ARRAY && e.exec) {
            Obj inner = e;
            Bind(in, inner, nest + 1);
        }
    }
}
void OpBind(I &in) {
    Obj p = in.Top();
    if (p.type != T_ARRAY) in.Fail("typecheck");
    Bind(in, p, 0);
}

// ---- arrays and strings ----
void OpArray(I &in) {
    long long n = in.PopInt();
    if (n < 0) in.Fail("rangecheck");
    in.Push(in.NewArray(static_cast<size_t>(n)));
}
void OpString(I &in) {
    long long n = in.PopInt();
    if (n < 0) in.Fail("rangecheck");
    // Tested before the C++ string is built, so a huge n allocates nothing.
    if (n > 65535) in.Fail("limitcheck");
    in.Push(in.NewString(std::string(static_cast<size_t>(n), '\0')));
}
void OpAstore(I &in) {
    Obj a = in.PopType(T_ARRAY);
    // The array is off the stack by now, so its length is measured against the objects below it.
    // The lowest of these goes to element 0.
    in.Need(a.len);
    size_t base = in.ostack.size() - a.len;
    for (uint32_t k = 0; k < a.len; ++k) in.PutArray(a, k, in.ostack[base + k]);
    in.ostack.resize(base);
    in.Push(a);
}
void OpAload(I &in) {
    Obj a = in.PopType(T_ARRAY);
    for (uint32_t k = 0; k < a.len; ++k) in.Push(in.Elem(a, k));
    in.Push(a);
}
// Accepts integers from 0 to len - 1, where len is that of the object's window and not of the
// arena entry.
long long Index(I &in, const Obj &k, uint32_t len) {
    if (k.type != T_INT) in.Fail("typecheck");
    if (k.i < 0 || static_cast<uint32_t>(k.i) >= len) in.Fail("rangecheck");
    return k.i;
}
void OpGet(I &in) {
    Obj k = in.Pop(), c = in.Pop();
    if (c.type == T_ARRAY) in.Push(in.Elem(c, static_cast<size_t>(Index(in, k, c.len))));
    else if (c.type == T_STRING) in.Push(I::Int(static_cast<uint8_t>(in.Char(c, static_cast<size_t>(Index(in, k, c.len))))));
    else if (c.type == T_DICT) {
        const Obj *v = in.Find(c.i, in.KeyOf(k));
        if (!v) in.Fail("undefined");
        in.Push(*v);
    } else in.Fail("typecheck");
}
// Writes to arrays and dictionaries go through the journal and are undone by restore; a string
// byte is changed in place and stays changed.
void OpPut(I &in) {
    Obj v = in.Pop(), k = in.Pop(), c = in.Pop();
    if (c.type == T_ARRAY) in.PutArray(c, static_cast<size_t>(Index(in, k, c.len)), v);
    else if (c.type == T_STRING) {
        if (v.type != T_INT) in.Fail("typecheck");
        if (v.i < 0 || v.i > 255) in.Fail("rangecheck");
        in.Char(c, static_cast<size_t>(Index(in, k, c.len))) = static_cast<char>(v.i);
    } else if (c.type == T_DICT) in.Put(c.i, in.KeyOf(k), v);
    else in.Fail("typecheck");
}
void OpLength(I &in) {
    Obj c = in.Pop();
    if (c.type == T_ARRAY || c.type == T_STRING) in.Push(I::Int(static_cast<int32_t>(c.len)));
    else if (c.type == T_DICT) in.Push(I::Int(static_cast<int32_t>(in.dicts[c.i].map.size())));
    else if (c.type == T_NAME) in.Push(I::Int(static_cast<int32_t>(in.names[c.i].size())));
    else in.Fail("typecheck");
}
void OpGetInterval(I &in) {
    long long n = in.PopInt(), at = in.PopInt();
    Obj c = in.Pop();
    if (c.type != T_ARRAY && c.type != T_STRING) in.Fail("typecheck");
    // Added in 64 bits, so large operands cannot wrap past the test. An empty window at the very
    // end is allowed.
    if (at < 0 || n < 0 || at + n > c.len) in.Fail("rangecheck");
    // Nothing is copied: the result shares the storage, so a write through it shows in the
    // original. Windows add up, and offset 2 followed by offset 3 starts at 5.
    c.off += static_cast<uint32_t>(at);
    c.len = static_cast<uint32_t>(n);
    in.Push(c);
}
void OpPutInterval(I &in) {
    Obj src = in.Pop();
    long long at = in.PopInt();
    Obj dst = in.Pop();
    if (src.type != dst.type || (src.type != T_ARRAY && src.type != T_STRING)) in.Fail("typecheck");
    if (at < 0 || at + src.len > dst.len) in.Fail("rangecheck");
    if (src.type == T_ARRAY) {
        // The temporary matters when both operands are overlapping windows on one array; a direct
        // copy could read elements it had already replaced.
        std::vector<Obj> tmp(in.arrays[src.i].begin() + src.off, in.arrays[src.i].begin() + src.off + src.len);
        for (uint32_t k = 0; k < src.len; ++k) in.PutArray(dst, static_cast<size_t>(at) + k, tmp[k]);
    } else {
        std::string tmp = in.strings[src.i].substr(src.off, src.len);
        for (uint32_t k = 0; k < src.len; ++k) in.Char(dst, static_cast<size_t>(at) + k) = tmp[k];
    }
}
void OpType(I &in) {
    static const char *kNames[] = {"nulltype",  "integertype", "realtype",   "booleantype", "nametype", "operatortype",
                                   "marktype",  "stringtype",  "arraytype",  "dicttype",    "savetype"};
    Obj o = in.Pop();
    in.Push(in.NameObj(kNames[o.type], true));
}
// Serves =, == and print: the operand is consumed, but no text is written.
void OpPopOne(I &in) { in.Pop(); }
// Lets pstack, flush and showpage pass without effect, so documents that use them keep running.
void OpNothing(I &) {}

// ---- matrices ----
// An array of six numbers as a matrix.
Matrix ReadMatrix(I &in, const Obj &m) {
    if (m.type != T_ARRAY) in.Fail("typecheck");
    if (m.len != 6) in.Fail("rangecheck");
    double v[6];
    for (int k = 0; k < 6; ++k) v[k] = Num(in, in.Elem(m, k));
    Matrix r;
    r.a = v[0], r.b = v[1], r.c = v[2], r.d = v[3], r.tx = v[4], r.ty = v[5];
    return r;
}
// Needs an array of six, which the callers check. It writes through PutArray, so restore undoes
// it, and through Real, so values are kept in single precision.
void WriteMatrix(I &in, const Obj &m, const Matrix &r) {
    const double v[6] = {r.a, r.b, r.c, r.d, r.tx, r.ty};
    for (int k = 0; k < 6; ++k) in.PutArray(m, k, in.Real(v[k]));
}
// Tells the two forms of translate, scale, rotate and the transforms apart: a literal array on top
// means a matrix operand. Its length is checked afterwards.
bool TopIsMatrix(I &in) { return !in.ostack.empty() && in.Top().type == T_ARRAY && !in.Top().exec; }
void OpMatrix(I &in) {
    Obj m = in.NewArray(6);
    WriteMatrix(in, m, Matrix());
    in.Push(m);
}
void OpIdentMatrix(I &in) {
    Obj m = in.PopType(T_ARRAY);
    if (m.len != 6) in.Fail("rangecheck");
    WriteMatrix(in, m, Matrix());
    in.Push(m);
}
// Either concatenates onto the CTM or fills the matrix operand.
void ApplyOrFill(I &in, const Matrix &t, bool hasMatrix, const Obj &m) {
    if (hasMatrix) {
        WriteMatrix(in, m, t);
        in.Push(m);
    } else {
        // t comes first, so it acts in the present user space: under a scale of 2, 10 0 translate
        // moves the origin by 20 page points.
        in.gs.ctm = Multiply(t, in.gs.ctm);
    }
}
void OpTranslate(I &in) {
    bool hm = TopIsMatrix(in);
    Obj m = hm ? in.Pop() : Obj();
    if (hm && m.len != 6) in.Fail("rangecheck");
    double ty = in.PopNum(), tx = in.PopNum();
    Matrix t;
    t.tx = tx, t.ty = ty;
    ApplyOrFill(in, t, hm, m);
}
void OpScale(I &in) {
    bool hm = TopIsMatrix(in);
    Obj m = hm ? in.Pop() : Obj();
    if (hm && m.len != 6) in.Fail("rangecheck");
    double sy = in.PopNum(), sx = in.PopNum();
    Matrix t;
    t.a = sx, t.d = sy;
    ApplyOrFill(in, t, hm, m);
}
void OpRotate(I &in) {
    bool hm = TopIsMatrix(in);
    Obj m = hm ? in.Pop() : Obj();
    if (hm && m.len != 6) in.Fail("rangecheck");
    double a = in.PopNum() * kPi / 180;
    Matrix t;
    // 90 degrees give a = 0, b = 1, c = -1, d = 0, which takes (1, 0) to (0, 1).
    t.a = std::cos(a), t.b = std::sin(a), t.c = -std::sin(a), t.d = std::cos(a);
    ApplyOrFill(in, t, hm, m);
}
void OpConcat(I &in) { in.gs.ctm = Multiply(ReadMatrix(in, in.Pop()), in.gs.ctm); }
void OpConcatMatrix(I &in) {
    Obj r = in.PopType(T_ARRAY);
    // Both operands are read before the result is written, so the result array may be one of them.
    // The second operand is popped first, and Multiply applies a before b.
    Matrix b = ReadMatrix(in, in.Pop()), a = ReadMatrix(in, in.Pop());
    if (r.len != 6) in.Fail("rangecheck");
    WriteMatrix(in, r, Multiply(a, b));
    in.Push(r);
}
void OpInvertMatrix(I &in) {
    Obj r = in.PopType(T_ARRAY);
    Matrix a = ReadMatrix(in, in.Pop()), inv;
    if (r.len != 6) in.Fail("rangecheck");
    if (!in.Invert(a, &inv)) in.Fail("undefinedresult");
    WriteMatrix(in, r, inv);
    in.Push(r);
}
void OpCurrentMatrix(I &in) {
    Obj m = in.PopType(T_ARRAY);
    if (m.len != 6) in.Fail("rangecheck");
    WriteMatrix(in, m, in.gs.ctm);
    in.Push(m);
}
void OpSetMatrix(I &in) { in.gs.ctm = ReadMatrix(in, in.Pop()); }
void OpInitMatrix(I &in) { in.gs.ctm = Matrix(); }
// A run starts with the identity as CTM, so that is the default matrix too.
void OpDefaultMatrix(I &in) { OpIdentMatrix(in); }
// One body for four operators: inverse maps page points back to user space, and delta leaves out
// the shift. A matrix operand stands in for the CTM during this call and leaves it unchanged.
void Transform(I &in, bool inverse, bool delta) {
    bool hm = TopIsMatrix(in);
    Matrix m = hm ? ReadMatrix(in, in.Pop()) : in.gs.ctm;
    double y = in.PopNum(), x = in.PopNum();
    if (inverse) {
        Matrix inv;
        if (!in.Invert(m, &inv)) in.Fail("undefinedresult");
        m = inv;
    }
    double ox, oy;
    if (delta) m.ApplyDelta(x, y, &ox, &oy);
    else m.Apply(x, y, &ox, &oy);
    in.PushNum(ox);
    in.PushNum(oy);
}
void OpTransform(I &in) { Transform(in, false, false); }
void OpItransform(I &in) { Transform(in, true, false); }
void OpDtransform(I &in) { Transform(in, false, true); }
void OpIdtransform(I &in) { Transform(in, true, true); }

// ---- graphics state ----
void OpGsave(I &in) { in.GSave(0); }
void OpGrestore(I &in) { in.GRestore(); }
void OpGrestoreAll(I &in) {
    // Ends when the stack is empty or at a state pushed by save, which is put back but stays on
    // the stack.
    while (in.GRestore()) {
    }
}
void OpSave(I &in) {
    if (static_cast<int>(in.saves.size()) >= in.lim.saveLevels) in.Fail("limitcheck");
    // Ids start at 1 because 0 in a state means a plain gsave, and they rise through the run,
    // which lets Restore recognise younger saves by comparing ids.
    int id = in.nextSave++;
    in.GSave(id);
    in.saves.push_back({id, in.journal.size()});
    Obj s;
    s.type = T_SAVE;
    s.i = id;
    in.Push(s);
}
void OpRestore(I &in) {
    Obj s = in.PopType(T_SAVE);
    in.Restore(s.i);
}
// Colour parts out of range are clamped and not refused: 1.5 becomes 1 and -0.2 becomes 0.
double Unit(I &in, double v) {
    if (v < 0 || v > 1) v = v < 0 ? 0 : 1;
    (void)in;
    return v;
}
void OpSetGray(I &in) {
    double g = Unit(in, in.PopNum());
    in.gs.colour.model = PsColour::RGB;
    in.gs.colour.v[0] = in.gs.colour.v[1] = in.gs.colour.v[2] = g;
    // Gray is kept as three equal RGB parts. The fourth part is cleared because an earlier CMYK
    // colour may have left its black there.
    in.gs.colour.v[3] = 0;
}
void OpSetRgb(I &in) {
    // The operands come off in reverse, so blue on top is popped first; the order of these
    // declarations matters.
    double b = Unit(in, in.PopNum()), g = Unit(in, in.PopNum()), r = Unit(in, in.PopNum());
    in.gs.colour.model = PsColour::RGB;
    in.gs.colour.v[0] = r, in.gs.colour.v[1] = g, in.gs.colour.v[2] = b, in.gs.colour.v[3] = 0;
}
void OpSetCmyk(I &in) {
    double k = Unit(in, in.PopNum()), y = Unit(in, in.PopNum()), m = Unit(in, in.PopNum()), c = Unit(in, in.PopNum());
    in.gs.colour.model = PsColour::CMYK;
    in.gs.colour.v[0] = c, in.gs.colour.v[1] = m, in.gs.colour.v[2] = y, in.gs.colour.v[3] = k;
}
void OpSetHsb(I &in) {
    double b = Unit(in, in.PopNum()), s = Unit(in, in.PopNum()), h = Unit(in, in.PopNum());
    double hh = h * 6;
    // Hue 1 gives hh = 6, and the remainder takes it back to sector 0, the same colour as hue 0.
    int sector = static_cast<int>(std::floor(hh)) % 6;
    double f = hh - std::floor(hh), p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
    // One row for each sixth of the colour circle. Hue 0.5 at full saturation and brightness gives
    // sector 3 with f = 0, p = 0 and q = 1, so the row p, q, b yields 0, 1, 1.
    double rgb[6][3] = {{b, t, p}, {q, b, p}, {p, b, t}, {p, q, b}, {t, p, b}, {b, p, q}};
    in.gs.colour.model = PsColour::RGB;
    for (int k = 0; k < 3; ++k) in.gs.colour.v[k] = rgb[sector][k];
    in.gs.colour.v[3] = 0;
}
void RgbOf(const PsColour &c, double *rgb) {
    if (c.model == PsColour::RGB) {
        for (int k = 0; k < 3; ++k) rgb[k] = c.v[k];
    } else {
        // Black is added to each ink and the sum is capped at 1: cyan 0.2 with black 0.5 gives red
        // 1 - 0.7 = 0.3.
        for (int k = 0; k < 3; ++k) rgb[k] = 1 - std::min(1.0, c.v[k] + c.v[3]);
    }
}
void OpCurrentGray(I &in) {
    double rgb[3];
    RgbOf(in.gs.colour, rgb);
    // The weights add up to 1, so white reads as 1 and equal parts give back their own value,
    // apart from rounding.
    in.PushNum(0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]);
}
void OpCurrentRgb(I &in) {
    double rgb[3];
    RgbOf(in.gs.colour, rgb);
    for (double v : rgb) in.PushNum(v);
}
void OpSetLineWidth(I &in) { in.gs.lineWidth = std::fabs(in.PopNum()); }
void OpCurrentLineWidth(I &in) { in.PushNum(in.gs.lineWidth); }
void OpSetLineCap(I &in) {
    long long v = in.PopInt();
    if (v < 0 || v > 2) in.Fail("rangecheck");
    in.gs.cap = static_cast<int>(v);
}
void OpSetLineJoin(I &in) {
    long long v = in.PopInt();
    if (v < 0 || v > 2) in.Fail("rangecheck");
    in.gs.join = static_cast<int>(v);
}
void OpSetMiterLimit(I &in) {
    double v = in.PopNum();
    if (v < 1) in.Fail("rangecheck");
    in.gs.miter = v;
}
void OpSetDash(I &in) {
    double offset = in.PopNum();
    Obj a = in.PopType(T_ARRAY);
    if (a.len > 100) in.Fail("limitcheck");
    std::vector<double> dash;
    double total = 0;
    for (uint32_t k = 0; k < a.len; ++k) {
        double v = Num(in, in.Elem(a, k));
        if (v < 0) in.Fail("rangecheck");
        dash.push_back(v);
        total += v;
    }
    // A pattern of zeros would not move along the line, and Dashed takes a remainder by the total.
    // An empty array is accepted and means a solid line.
    if (!dash.empty() && total <= 0) in.Fail("rangecheck");
    if (dash.size() % 2) {  // an odd pattern repeats once more with on and off swapped
        size_t n = dash.size();
        // Makes the count even, as Dashed expects: [2 1 3] becomes 2 1 3 2 1 3, that is drawn 2,
        // gap 1, drawn 3, gap 2, drawn 1, gap 3.
        for (size_t k = 0; k < n; ++k) dash.push_back(dash[k]);
    }
    // Stored after the checks, so a refused call leaves the old pattern in force.
    in.gs.dash = dash;
    in.gs.dashOffset = offset;
}
void OpSetFlat(I &in) { in.gs.flat = std::max(0.2, std::min(100.0, in.PopNum())); }

// ---- paths ----
void OpNewPath(I &in) { in.NewPath(); }
void OpMoveTo(I &in) {
    double y = in.PopNum(), x = in.PopNum(), px, py;
    in.Page(x, y, &px, &py);
    in.MoveTo(px, py);
}
void OpRMoveTo(I &in) {
    double dy = in.PopNum(), dx = in.PopNum(), px, py;
    if (!in.gs.hasPoint) in.Fail("nocurrentpoint");
    // The offset goes through the CTM without its shift and is then added in page points, where
    // the current point is kept.
    in.gs.ctm.ApplyDelta(dx, dy, &px, &py);
    in.MoveTo(in.gs.cx + px, in.gs.cy + py);
}
void OpLineTo(I &in) {
    double y = in.PopNum(), x = in.PopNum(), px, py;
    in.Page(x, y, &px, &py);
    in.LineTo(px, py);
}
void OpRLineTo(I &in) {
    double dy = in.PopNum(), dx = in.PopNum(), px, py;
    if (!in.gs.hasPoint) in.Fail("nocurrentpoint");
    in.gs.ctm.ApplyDelta(dx, dy, &px, &py);
    in.LineTo(in.gs.cx + px, in.gs.cy + py);
}
void OpCurveTo(I &in) {
    double v[6];
    // The last operand is on top, so the array is filled from the back and v ends up in the order
    // written.
    for (int k = 5; k >= 0; --k) v[k] = in.PopNum();
    double p[6];
    for (int k = 0; k < 3; ++k) in.Page(v[2 * k], v[2 * k + 1], &p[2 * k], &p[2 * k + 1]);
    in.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
}
void OpRCurveTo(I &in) {
    double v[6];
    for (int k = 5; k >= 0; --k) v[k] = in.PopNum();
    if (!in.gs.hasPoint) in.Fail("nocurrentpoint");
    double p[6];
    for (int k = 0; k < 3; ++k) {
        in.gs.ctm.ApplyDelta(v[2 * k], v[2 * k + 1], &p[2 * k], &p[2 * k + 1]);
        // All three points are relative to the current point at the start and not to one another;
        // gs.cx and gs.cy change later, in CurveTo.
        p[2 * k] += in.gs.cx, p[2 * k + 1] += in.gs.cy;
    }
    in.CurveTo(p[0], p[1], p[2], p[3], p[4], p[5]);
}
void ArcOp(I &in, bool negative) {
    double a2 = in.PopNum(), a1 = in.PopNum(), r = in.PopNum(), y = in.PopNum(), x = in.PopNum();
    in.Arc(x, y, r, a1, a2, negative);
}
void OpArc(I &in) { ArcOp(in, false); }
void OpArcn(I &in) { ArcOp(in, true); }
void OpClosePath(I &in) { in.ClosePath(); }
void OpCurrentPoint(I &in) {
    if (!in.gs.hasPoint) in.Fail("nocurrentpoint");
    double x, y;
    // Worked back through the present CTM, so the answer differs from the operands of moveto if
    // the CTM has changed since.
    in.ToUser(in.gs.cx, in.gs.cy, &x, &y);
    in.PushNum(x);
    in.PushNum(y);
}
void OpPathBBox(I &in) {
    if (!in.gs.hasPoint) in.Fail("nocurrentpoint");
    double lx = 1e300, ly = 1e300, hx = -1e300, hy = -1e300;
    // Each point is mapped to user space before the comparison, because under a rotation the
    // corners of a page box would not give the user box. Curves add their control points, so the
    // box can be larger than the curve.
    auto add = [&](double x, double y) {
        double u, v;
        in.ToUser(x, y, &u, &v);
        lx = std::min(lx, u), ly = std::min(ly, v), hx = std::max(hx, u), hy = std::max(hy, v);
    };
    for (const PsSegment &s : in.gs.path) {
        int n = s.kind == PsSegment::CURVE ? 3 : s.kind == PsSegment::CLOSE ? 0 : 1;
        for (int k = 0; k < n; ++k) add(s.x[k], s.y[k]);
    }
    if (lx > hx) add(in.gs.cx, in.gs.cy);
    in.PushNum(lx);
    in.PushNum(ly);
    in.PushNum(hx);
    in.PushNum(hy);
}
void OpFlattenPath(I &in) {
    PsPath flat = in.Flattened(in.gs.path);
    in.gs.path = flat;
    // The count is reset to the size of the flat path, CLOSE entries included, so later segments
    // count on from there.
    in.gs.segments = static_cast<int>(flat.size());
    if (in.gs.segments > in.lim.pathSegments) in.Fail("limitcheck");
}
void OpFill(I &in) { in.DoFill(false); }
void OpEoFill(I &in) { in.DoFill(true); }
void OpStroke(I &in) { in.DoStroke(); }
// Maps the four corners one by one, so the rectangle follows a rotated or skewed CTM. It replaces
// the current path, so a caller that must keep the path copies it first.
void RectPath(I &in) {
    double h = in.PopNum(), w = in.PopNum(), y = in.PopNum(), x = in.PopNum();
    in.NewPath();
    double px, py;
    in.Page(x, y, &px, &py);
    in.MoveTo(px, py);
    in.Page(x + w, y, &px, &py);
    in.LineTo(px, py);
    in.Page(x + w, y + h, &px, &py);
    in.LineTo(px, py);
    in.Page(x, y + h, &px, &py);
    in.LineTo(px, py);
    in.ClosePath();
}
void OpRectFill(I &in) {
    // RectPath and DoFill both clear the path, yet rectfill is to leave the current one alone.
    // Path, point, subpath start and count are put back together so that they agree.
    GState keep = in.gs;
    RectPath(in);
    in.DoFill(false);
    in.gs.path = keep.path, in.gs.hasPoint = keep.hasPoint, in.gs.segments = keep.segments;
    in.gs.cx = keep.cx, in.gs.cy = keep.cy, in.gs.sx = keep.sx, in.gs.sy = keep.sy;
}
void OpRectStroke(I &in) {
    GState keep = in.gs;
    RectPath(in);
    in.DoStroke();
    in.gs.path = keep.path, in.gs.hasPoint = keep.hasPoint, in.gs.segments = keep.segments;
    in.gs.cx = keep.cx, in.gs.cy = keep.cy, in.gs.sx = keep.sx, in.gs.sy = keep.sy;
}
void OpRectClip(I &in) {
    RectPath(in);
    in.DoClip(false);
    // Unlike rectfill and rectstroke, this leaves an empty path behind.
    in.NewPath();
}
void OpClip(I &in) { in.DoClip(false); }
void OpEoClip(I &in) { in.DoClip(true); }
void OpInitClip(I &in) { in.PopClipsTo(in.gstack.empty() ? 0 : in.gstack.front().clips); }

}  // namespace

namespace {
// Ties names to functions. The row number is the operator's identity: Start stores it in the
// object, and RunOp and cvs read it back. A new operator needs a function and a row here; if a
// name stood in two rows, the later one would win in systemdict.
const OperatorEntry kOps[] = {
    {"pop", OpPop}, {"exch", OpExch}, {"dup", OpDup}, {"copy", OpCopy}, {"index", OpIndex}, {"roll", OpRoll},
    {"clear", OpClear}, {"count", OpCount}, {"mark", OpMark}, {"[", OpMark}, {"<<", OpMark}, {"]", OpArrayEnd},
    {">>", OpDictEnd}, {"cleartomark", OpClearToMark}, {"counttomark", OpCountToMark},
    {"add", OpAdd}, {"sub", OpSub}, {"mul", OpMul}, {"div", OpDiv}, {"idiv", OpIdiv}, {"mod", OpMod},
    {"abs", OpAbs}, {"neg", OpNeg}, {"ceiling", OpCeiling}, {"floor", OpFloor}, {"round", OpRound},
    {"truncate", OpTruncate}, {"sqrt", OpSqrt}, {"atan", OpAtan}, {"cos", OpCos}, {"sin", OpSin}, {"exp", OpExp},
    {"ln", OpLn}, {"log", OpLog}, {"rand", OpRand}, {"srand", OpSrand}, {"rrand", OpRrand},
    {"cvi", OpCvi}, {"cvr", OpCvr}, {"cvx", OpCvx}, {"cvlit", OpCvlit}, {"xcheck", OpXcheck}, {"cvn", OpCvn},
    {"cvs", OpCvs},
    {"eq", OpEq}, {"ne", OpNe}, {"gt", OpGt}, {"ge", OpGe}, {"lt", OpLt}, {"le", OpLe}, {"and", OpAnd},
    {"or", OpOr}, {"xor", OpXor}, {"not", OpNot}, {"bitshift", OpBitshift},
    {"exec", OpExec}, {"if", OpIf}, {"ifelse", OpIfelse}, {"for", OpFor}, {"repeat", OpRepeat}, {"loop", OpLoop},
    {"exit", OpExit}, {"forall", OpForall}, {"stopped", OpStopped}, {"stop", OpStop}, {"quit", OpQuit},
    {"dict", OpDict}, {"begin", OpBegin}, {"end", OpEnd}, {"def", OpDef}, {"load", OpLoad}, {"store", OpStore},
    {"where", OpWhere}, {"known", OpKnown}, {"undef", OpUndef}, {"currentdict", OpCurrentDict},
    {"countdictstack", OpCountDictStack}, {"maxlength", OpMaxLength}, {"bind", OpBind},
    {"array", OpArray}, {"string", OpString}, {"astore", OpAstore}, {"aload", OpAload}, {"get", OpGet},
    {"put", OpPut}, {"length", OpLength}, {"getinterval", OpGetInterval}, {"putinterval", OpPutInterval},
    {"type", OpType}, {"=", OpPopOne}, {"==", OpPopOne}, {"print", OpPopOne}, {"pstack", OpNothing},
    {"flush", OpNothing},
    {"matrix", OpMatrix}, {"identmatrix", OpIdentMatrix}, {"translate", OpTranslate}, {"scale", OpScale},
    {"rotate", OpRotate}, {"concat", OpConcat}, {"concatmatrix", OpConcatMatrix}, {"invertmatrix", OpInvertMatrix},
    {"currentmatrix", OpCurrentMatrix}, {"setmatrix", OpSetMatrix}, {"initmatrix", OpInitMatrix},
    {"defaultmatrix", OpDefaultMatrix}, {"transform", OpTransform}, {"itransform", OpItransform},
    {"dtransform", OpDtransform}, {"idtransform", OpIdtransform},
    {"gsave", OpGsave}, {"grestore", OpGrestore}, {"grestoreall", OpGrestoreAll}, {"save", OpSave},
    {"restore", OpRestore}, {"setgray", OpSetGray}, {"setrgbcolor", OpSetRgb}, {"setcmykcolor", OpSetCmyk},
    {"sethsbcolor", OpSetHsb}, {"currentgray", OpCurrentGray}, {"currentrgbcolor", OpCurrentRgb},
    {"setlinewidth", OpSetLineWidth}, {"currentlinewidth", OpCurrentLineWidth}, {"setlinecap", OpSetLineCap},
    {"setlinejoin", OpSetLineJoin}, {"setmiterlimit", OpSetMiterLimit}, {"setdash", OpSetDash},
    {"setflat", OpSetFlat},
    {"newpath", OpNewPath}, {"moveto", OpMoveTo}, {"rmoveto", OpRMoveTo}, {"lineto", OpLineTo},
    {"rlineto", OpRLineTo}, {"curveto", OpCurveTo}, {"rcurveto", OpRCurveTo}, {"arc", OpArc}, {"arcn", OpArcn},
    {"closepath", OpClosePath}, {"currentpoint", OpCurrentPoint}, {"pathbbox", OpPathBBox},
    {"flattenpath", OpFlattenPath}, {"fill", OpFill}, {"eofill", OpEoFill}, {"stroke", OpStroke},
    {"rectfill", OpRectFill}, {"rectstroke", OpRectStroke}, {"clip", OpClip}, {"rectclip", OpRectClip}, {"eoclip", OpEoClip},
    {"initclip", OpInitClip}, {"showpage", OpNothing},
};
}  // namespace

namespace {
// Taken from the array itself, so it follows when rows are added. It has to stand after the table,
// where the size is known.
const size_t kOpCount = sizeof kOps / sizeof kOps[0];
}

// Builds the form in which PostScript interpreters report errors; empty after a run that did not
// fail. The percent signs are literal text, not format escapes.
std::string PsOutcome::LogLine() const {
    if (!failed) return std::string();
    return "%%[ Error: " + error + "; OffendingCommand: " + command + " ]%%";
}

std::vector<std::string> PsOperatorNames() {
    std::vector<std::string> out;
    for (size_t k = 0; k < kOpCount; ++k) out.push_back(kOps[k].name);
    return out;
}

// Runs one document in a fresh interpreter and turns each way of ending into an outcome. What was
// painted before an error has already gone to the sink, and quit counts as a normal end.
PsOutcome PsRun(const char *text, size_t length, PsSink *sink, const PsLimits &limits) {
    PsOutcome outcome;
    Interp in;
    in.sink = sink;
    in.lim = limits;
    try {
        // Inside the try, since building the dictionaries is charged too and can fail under small
        // limits.
        in.Start();
        if (!text && length) in.Fail("ioerror");
        if (length > limits.textBytes) in.Fail("limitcheck");
        in.RunText(text, length);
    } catch (const PsError &e) {
        outcome.failed = 1;
        outcome.error = e.name;
        outcome.command = in.current;
    } catch (const ExitSignal &) {
        // An exit outside a loop found no LoopBody to catch it.
        outcome.failed = 1;
        outcome.error = "invalidexit";
        outcome.command = "exit";
    } catch (const StopSignal &) {
        outcome.failed = 1;
        outcome.error = "stop";
        outcome.command = "stop";
    } catch (const QuitSignal &) {
    } catch (const std::bad_alloc &) {
        // When the process itself runs out of memory, the outcome reads like that of the
        // interpreter's own budget.
        outcome.failed = 1;
        outcome.error = "VMerror";
        outcome.command = in.current;
    }
    // Clips still pushed go back, so the drawing context is left as it was found.
    while (in.gs.clips > 0) {
        --in.gs.clips;
        sink->PopClip();
    }
    outcome.operations = in.ops;
    return outcome;
}
