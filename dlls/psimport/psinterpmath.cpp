// Operand stack, arithmetic, comparison and conversion operators.
#include "dlls/psimport/psinterpprivate.h"

namespace psinterp {

// Implements the operators that work on the operand stack alone: stack shuffling, arithmetic,
// conversion, comparison and logic. Handlers pop the topmost operand first, so the second operand
// of an expression is read before the first. Num and IsNum let integers and reals mix, and integer
// results are worked out in 64 bits where 32 could overflow. Families of similar operators share
// one helper, such as Arith, Unary, Compare or Logic, chosen by a small code. Errors are raised
// through Fail, which does not return, so code after a check can rely on it.
double Num(I &in, const Obj &o) {
    if (o.type == T_INT) return o.i;
    if (o.type == T_REAL) return o.r;
    in.Fail("typecheck");
}
bool IsNum(const Obj &o) { return o.type == T_INT || o.type == T_REAL; }

void OpPop(I &in) { in.Pop(); }
void OpExch(I &in) {
    // Checked before taking the two references, which need both operands to exist.
    in.Need(2);
    std::swap(in.Top(0), in.Top(1));
}
void OpDup(I &in) { in.Push(in.Top()); }
// Two operators in one: an integer on top duplicates that many operands, anything else copies one
// composite object into another of the same type.
void OpCopy(I &in) {
    Obj top = in.Top();
    if (top.type == T_INT) {
        in.Pop();
        long long n = top.i;
        if (n < 0) in.Fail("rangecheck");
        in.Need(static_cast<size_t>(n));
        // The base is fixed before pushing, so a b 2 copy reads a and b again and gives a b a b.
        size_t base = in.ostack.size() - static_cast<size_t>(n);
        for (long long k = 0; k < n; ++k) in.Push(in.ostack[base + k]);
        return;
    }
    Obj dst = in.Pop(), src = in.Pop();
    if (src.type != dst.type) in.Fail("typecheck");
    if (src.type == T_ARRAY) {
        if (src.len > dst.len) in.Fail("rangecheck");
        // Source and destination may be overlapping windows of one array, so the elements are
        // copied out first.
        std::vector<Obj> tmp(in.arrays[src.i].begin() + src.off, in.arrays[src.i].begin() + src.off + src.len);
        for (uint32_t k = 0; k < src.len; ++k) in.PutArray(dst, k, tmp[k]);
        // What is pushed is only the part that was filled: three elements copied into an array of
        // five leave a window of length 3.
        dst.len = src.len;
        in.Push(dst);
    } else if (src.type == T_STRING) {
        if (src.len > dst.len) in.Fail("rangecheck");
        std::string tmp = in.strings[src.i].substr(src.off, src.len);
        for (uint32_t k = 0; k < src.len; ++k) in.Char(dst, k) = tmp[k];
        dst.len = src.len;
        in.Push(dst);
    } else if (src.type == T_DICT) {
        // Iterates over a copy, as both operands may be the same dictionary. Keys found only in
        // the destination stay there.
        auto entries = in.dicts[src.i].map;
        for (auto &e : entries) in.Put(dst.i, e.first, e.second);
        in.Push(dst);
    } else {
        in.Fail("typecheck");
    }
}
void OpIndex(I &in) {
    long long n = in.PopInt();
    // Tested after the count is popped, so index 0 is the operand just below it, the same as dup.
    if (n < 0 || n >= static_cast<long long>(in.ostack.size())) in.Fail("rangecheck");
    in.Push(in.Top(static_cast<size_t>(n)));
}
void OpRoll(I &in) {
    long long j = in.PopInt(), n = in.PopInt();
    if (n < 0) in.Fail("rangecheck");
    if (n > static_cast<long long>(in.ostack.size())) in.Fail("stackunderflow");
    if (n == 0) return;
    // Brings the shift into 0 to n-1, so negative and oversized shifts work. For a b c, 3 1 roll
    // gives c a b, and 3 -1 roll becomes a shift of 2 and gives b c a.
    j %= n;
    if (j < 0) j += n;
    std::rotate(in.ostack.end() - n, in.ostack.end() - j, in.ostack.end());
}
void OpClear(I &in) { in.ostack.clear(); }
void OpCount(I &in) { in.Push(I::Int(static_cast<int32_t>(in.ostack.size()))); }
void OpMark(I &in) {
    Obj m;
    m.type = T_MARK;
    in.Push(m);
}
// Finds the nearest mark from the top; all kinds of opening bracket push the same mark.
static size_t MarkAt(I &in) {
    for (size_t k = in.ostack.size(); k-- > 0;)
        if (in.ostack[k].type == T_MARK) return k;
    in.Fail("unmatchedmark");
}
// Cuts at the mark's own position, so the mark goes too.
void OpClearToMark(I &in) { in.ostack.resize(MarkAt(in)); }
// The mark itself is not counted and everything stays in place.
void OpCountToMark(I &in) { in.Push(I::Int(static_cast<int32_t>(in.ostack.size() - MarkAt(in) - 1))); }
void OpArrayEnd(I &in) {
    size_t m = MarkAt(in);
    size_t n = in.ostack.size() - m - 1;
    Obj a = in.NewArray(n);
    // The operands stay on the stack until they are copied, and the deepest one becomes element 0.
    std::copy(in.ostack.begin() + m + 1, in.ostack.end(), in.arrays[a.i].begin());
    in.ostack.resize(m);
    in.Push(a);
}
void OpDictEnd(I &in) {
    size_t m = MarkAt(in);
    size_t n = in.ostack.size() - m - 1;
    // Keys and values must come in pairs, with each key below its value.
    if (n % 2) in.Fail("rangecheck");
    Obj d = in.NewDict(static_cast<long long>(n / 2));
    for (size_t k = m + 1; k < in.ostack.size(); k += 2) in.Put(d.i, in.KeyOf(in.ostack[k]), in.ostack[k + 1]);
    in.ostack.resize(m);
    in.Push(d);
}

// Arithmetic: integers while they fit.
static void Arith(I &in, char op) {
    Obj b = in.Pop(), a = in.Pop();
    if (!IsNum(a) || !IsNum(b)) in.Fail("typecheck");
    if (a.type == T_INT && b.type == T_INT) {
        // The product of two 32-bit integers fits in 64 bits, so PushWide gets the exact result
        // and can judge its size.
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
void OpDiv(I &in) {
    // Works in floating point even for two integers; idiv is the integer form.
    double b = in.PopNum(), a = in.PopNum();
    if (b == 0) in.Fail("undefinedresult");
    in.PushNum(a / b);
}
void OpIdiv(I &in) {
    long long b = in.PopInt(), a = in.PopInt();
    if (b == 0) in.Fail("undefinedresult");
    // Division truncates toward zero: -7 2 idiv gives -3.
    long long q = a / b;
    // Reached only by -2147483648 divided by -1, whose result is one too large.
    if (q > INT32_MAX) in.Fail("rangecheck");
    in.Push(I::Int(static_cast<int32_t>(q)));
}
void OpMod(I &in) {
    long long b = in.PopInt(), a = in.PopInt();
    if (b == 0) in.Fail("undefinedresult");
    // The sign follows the dividend: -5 3 mod gives -2.
    in.Push(I::Int(static_cast<int32_t>(a % b)));
}
static void Unary(I &in, int which) {
    Obj a = in.Pop();
    if (!IsNum(a)) in.Fail("typecheck");
    if (a.type == T_INT) {
        // Widened so that negating the smallest integer does not overflow.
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
        // Halves go up, not away from zero: 2.5 gives 3 and -2.5 gives -2.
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
    // The numerator and denominator keep their signs, so the quadrant is right. The result is
    // moved into 0 to 360: -1 0 atan gives -90, then 270.
    double a = std::atan2(num, den) * 180 / kPi;
    if (a < 0) a += 360;
    in.PushNum(a);
}
void OpCos(I &in) { in.PushNum(std::cos(in.PopNum() * kPi / 180)); }
void OpSin(I &in) { in.PushNum(std::sin(in.PopNum() * kPi / 180)); }
void OpExp(I &in) {
    double e = in.PopNum(), b = in.PopNum();
    // A negative base has a real power only for whole exponents: -8 3 exp gives -512, while -8 0.5
    // is refused.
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
    // Unsigned arithmetic wraps modulo 2 to the 32nd, which the generator relies on. Dropping the
    // lowest bit below keeps the pushed value non-negative.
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
    // Tested before the cast, because converting an out-of-range value to an integer is undefined
    // in C++.
    if (v < INT32_MIN || v > INT32_MAX) in.Fail("rangecheck");
    in.Push(I::Int(static_cast<int32_t>(v)));
}
void OpCvr(I &in) { in.PushNum(in.PopNum()); }
// Changes the flag of the operand in place; for an array or string the contents are untouched.
void OpCvx(I &in) { in.Top().exec = true; }
void OpCvlit(I &in) { in.Top().exec = false; }
void OpXcheck(I &in) { in.Push(I::Bool(in.Pop().exec)); }
void OpCvn(I &in) {
    Obj s = in.PopType(T_STRING);
    Obj n;
    n.type = T_NAME;
    n.i = in.Name(in.strings[s.i].substr(s.off, s.len));
    // The name is executable only if the string was.
    n.exec = s.exec;
    in.Push(n);
}
void OpCvs(I &in) {
    Obj s = in.PopType(T_STRING), o = in.Pop();
    char text[64];
    std::string t;
    switch (o.type) {
        case T_INT: std::snprintf(text, sizeof text, "%d", o.i), t = text; break;
        // Six significant digits at most, so the text may not read back as exactly the same
        // number.
        case T_REAL: std::snprintf(text, sizeof text, "%g", o.r), t = text; break;
        case T_BOOL: t = o.i ? "true" : "false"; break;
        case T_NAME: t = in.names[o.i]; break;
        case T_OP: t = kOps[o.i].name; break;
        case T_STRING: t = in.strings[o.i].substr(o.off, o.len); break;
        default: t = "--nostringval--";
    }
    // Checked before the first byte is written, so a string that is too short keeps its contents.
    if (t.size() > s.len) in.Fail("rangecheck");
    for (size_t k = 0; k < t.size(); ++k) in.Char(s, k) = t[k];
    // Returns a window over just the text: 42 written into a ten-byte string gives length 2.
    s.len = static_cast<uint32_t>(t.size());
    in.Push(s);
}

static bool Equal(I &in, const Obj &a, const Obj &b) {
    // Numbers compare by value across types, so 1 equals 1.0.
    if (IsNum(a) && IsNum(b)) return Num(in, a) == Num(in, b);
    auto text = [&](const Obj &o, std::string *t) {
        if (o.type == T_STRING) *t = in.strings[o.i].substr(o.off, o.len);
        else if (o.type == T_NAME) *t = in.names[o.i];
        else return false;
        return true;
    };
    std::string ta, tb;
    // Strings and names compare by their characters, so a string can equal a name.
    if (text(a, &ta) && text(b, &tb)) return ta == tb;
    if (a.type != b.type) return false;
    switch (a.type) {
        case T_NULL:
        case T_MARK: return true;
        case T_BOOL:
        case T_OP:
        case T_DICT:
        case T_SAVE: return a.i == b.i;
        // Arrays are equal only if they are the same window of the same storage; equal contents
        // are not enough.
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
static void Compare(I &in, int which) {
    Obj b = in.Pop(), a = in.Pop();
    int c;
    if (IsNum(a) && IsNum(b)) {
        double x = Num(in, a), y = Num(in, b);
        c = x < y ? -1 : x > y ? 1 : 0;
    } else if (a.type == T_STRING && b.type == T_STRING) {
        // Compares byte by byte with bytes taken as unsigned; a string that is a prefix of the
        // other is the smaller.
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
static void Logic(I &in, char op) {
    // Both operands must be of one kind: booleans combine logically, integers bit by bit, and a
    // mix is a typecheck.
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
    // Shifts of 32 or more are undefined in C++, so they are answered with 0. Right shifts fill
    // with zeros because the value is unsigned: 7 3 bitshift gives 56, and -1 -28 bitshift gives
    // 15.
    u = s >= 32 || s <= -32 ? 0 : s >= 0 ? u << s : u >> -s;
    in.Push(I::Int(static_cast<int32_t>(u)));
}

}  // namespace psinterp
