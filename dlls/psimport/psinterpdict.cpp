// Dictionary, array and string operators.
#include "dlls/psimport/psinterpprivate.h"

namespace psinterp {

// ---- dictionaries ----
void OpDict(I &in) { in.Push(in.NewDict(in.PopInt())); }
// The limit covers the whole stack, including the two lowest dictionaries that OpEnd refuses to
// remove.
void OpBegin(I &in) {
    Obj d = in.PopType(T_DICT);
    if (static_cast<int>(in.dstack.size()) >= in.lim.dictStack) in.Fail("dictstackoverflow");
    in.dstack.push_back(d.i);
    in.Touch();
}
void OpEnd(I &in) {
    if (in.dstack.size() <= 2) in.Fail("dictstackunderflow");
    in.dstack.pop_back();
    in.Touch();
}
// Defines in the topmost dictionary only, hiding a definition of the same key further down instead
// of changing it.
void OpDef(I &in) {
    Obj v = in.Pop(), k = in.Pop();
    in.Put(in.dstack.back(), in.KeyOf(k), v);
}
void OpLoad(I &in) { in.Push(in.Lookup(in.KeyOf(in.Pop()))); }
// Unlike def, overwrites the key in the dictionary where the lookup finds it. The current
// dictionary is used only when the key is defined nowhere on the stack.
void OpStore(I &in) {
    Obj v = in.Pop(), k = in.Pop();
    int key = in.KeyOf(k);
    int d = in.Where(key);
    in.Put(d < 0 ? in.dstack.back() : d, key, v);
}
// Leaves the dictionary with true above it, or false alone, so the caller must test the boolean
// before expecting a dictionary.
void OpWhere(I &in) {
    int d = in.Where(in.KeyOf(in.Pop()));
    if (d < 0) {
        in.Push(I::Bool(false));
        return;
    }
    in.Push(I::Make(T_DICT, d));
    in.Push(I::Bool(true));
}
// Looks in the given dictionary only; the dictionary stack plays no part.
void OpKnown(I &in) {
    Obj k = in.Pop(), d = in.PopType(T_DICT);
    in.Push(I::Bool(in.Find(d.i, in.KeyOf(k)) != nullptr));
}
void OpUndef(I &in) {
    Obj k = in.Pop(), d = in.PopType(T_DICT);
    if (d.i == in.systemdict) in.Fail("invalidaccess");
    int key = in.KeyOf(k);
    const Obj *old = in.Find(d.i, key);
    // Removing a key that is not there is no error and leaves no journal entry.
    if (!old) return;
    // The old value is copied into the journal before erase destroys the entry it points to. With
    // no save open there is nothing to undo later.
    if (!in.saves.empty()) in.journal.push_back({0, d.i, key, true, *old});
    in.dicts[d.i].map.erase(key);
    in.Touch();
}
void OpCurrentDict(I &in) {
    in.Push(I::Make(T_DICT, in.dstack.back()));
}
void OpCountDictStack(I &in) { in.Push(I::Int(static_cast<int32_t>(in.dstack.size()))); }
void OpMaxLength(I &in) {
    Obj d = in.PopType(T_DICT);
    // Reports the declared capacity or the entry count, whichever is larger: capacity 2 with 5
    // entries gives 5.
    in.Push(I::Int(static_cast<int32_t>(std::max<size_t>(in.dicts[d.i].capacity, in.dicts[d.i].map.size()))));
}
// Replaces each executable name that currently means an operator with the operator itself, so
// redefining the name later does not affect the procedure. Names with other values, or none, stay
// names.
static void Bind(I &in, const Obj &proc, int nest) {
    // A procedure can contain itself, so nesting is cut off here quietly, without an error.
    if (nest > 100) return;
    for (uint32_t k = 0; k < proc.len; ++k) {
        in.Tick();
        Obj &e = in.Elem(proc, k);
        if (e.type == T_NAME && e.exec) {
            int d = in.Where(e.i);
            if (d >= 0) {
                // Where has just found the key in this dictionary, so the result is not null.
                const Obj *v = in.Find(d, e.i);
                if (v->type == T_OP) in.Elem(proc, k) = *v;
            }
        } else if (e.type == T_ARRAY && e.exec) {
            // The copy is only a handle; it refers to the same elements, so the nested procedure
            // is bound in place.
            Obj inner = e;
            Bind(in, inner, nest + 1);
        }
    }
}
void OpBind(I &in) {
    // Looks at the operand without popping it, since bind leaves the procedure on the stack.
    Obj p = in.Top();
    if (p.type != T_ARRAY) in.Fail("typecheck");
    Bind(in, p, 0);
}

// ---- arrays and strings ----
void OpArray(I &in) {
    long long n = in.PopInt();
    // Must come before the cast, which would turn a negative count into a huge size.
    if (n < 0) in.Fail("rangecheck");
    in.Push(in.NewArray(static_cast<size_t>(n)));
}
void OpString(I &in) {
    long long n = in.PopInt();
    if (n < 0) in.Fail("rangecheck");
    if (n > 65535) in.Fail("limitcheck");
    // The string starts out filled with zero bytes, all counted in its length.
    in.Push(in.NewString(std::string(static_cast<size_t>(n), '\0')));
}
void OpAstore(I &in) {
    Obj a = in.PopType(T_ARRAY);
    // Without enough operands the subtraction below would wrap around.
    in.Need(a.len);
    size_t base = in.ostack.size() - a.len;
    // The deepest operand goes to element 0: 1 2 3 stored into a three-element array gives [1 2
    // 3].
    for (uint32_t k = 0; k < a.len; ++k) in.PutArray(a, k, in.ostack[base + k]);
    in.ostack.resize(base);
    in.Push(a);
}
void OpAload(I &in) {
    Obj a = in.PopType(T_ARRAY);
    // The reverse of astore: elements first, then the array on top.
    for (uint32_t k = 0; k < a.len; ++k) in.Push(in.Elem(a, k));
    in.Push(a);
}
// Shared bounds check for get and put. len is the length of the operand's own window, not of the
// storage behind it.
static long long Index(I &in, const Obj &k, uint32_t len) {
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
void OpPut(I &in) {
    Obj v = in.Pop(), k = in.Pop(), c = in.Pop();
    if (c.type == T_ARRAY) in.PutArray(c, static_cast<size_t>(Index(in, k, c.len)), v);
    else if (c.type == T_STRING) {
        if (v.type != T_INT) in.Fail("typecheck");
        if (v.i < 0 || v.i > 255) in.Fail("rangecheck");
        // String bytes are written directly, while array elements go through PutArray.
        in.Char(c, static_cast<size_t>(Index(in, k, c.len))) = static_cast<char>(v.i);
    } else if (c.type == T_DICT) in.Put(c.i, in.KeyOf(k), v);
    else in.Fail("typecheck");
}
void OpLength(I &in) {
    Obj c = in.Pop();
    // For a dictionary the length is the number of entries, not the capacity that maxlength
    // considers.
    if (c.type == T_ARRAY || c.type == T_STRING) in.Push(I::Int(static_cast<int32_t>(c.len)));
    else if (c.type == T_DICT) in.Push(I::Int(static_cast<int32_t>(in.dicts[c.i].map.size())));
    else if (c.type == T_NAME) in.Push(I::Int(static_cast<int32_t>(in.names[c.i].size())));
    else in.Fail("typecheck");
}
void OpGetInterval(I &in) {
    long long n = in.PopInt(), at = in.PopInt();
    Obj c = in.Pop();
    if (c.type != T_ARRAY && c.type != T_STRING) in.Fail("typecheck");
    if (at < 0 || n < 0 || at + n > c.len) in.Fail("rangecheck");
    // The result is a window onto the same storage, not a copy. From offset 2 and length 5, the
    // interval 1 3 has offset 3 and length 3, and a put through it changes the original.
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
        // Copied first because source and destination may overlap: putting the first three
        // elements of [1 2 3 4] at index 1 must give [1 1 2 3], not four ones.
        std::vector<Obj> tmp(in.arrays[src.i].begin() + src.off, in.arrays[src.i].begin() + src.off + src.len);
        for (uint32_t k = 0; k < src.len; ++k) in.PutArray(dst, static_cast<size_t>(at) + k, tmp[k]);
    } else {
        std::string tmp = in.strings[src.i].substr(src.off, src.len);
        for (uint32_t k = 0; k < src.len; ++k) in.Char(dst, static_cast<size_t>(at) + k) = tmp[k];
    }
}
void OpType(I &in) {
    // Indexed by the object's type value, so the order must match the type enumeration.
    static const char *kNames[] = {"nulltype",  "integertype", "realtype",   "booleantype", "nametype", "operatortype",
                                   "marktype",  "stringtype",  "arraytype",  "dicttype",    "savetype"};
    Obj o = in.Pop();
    in.Push(in.NameObj(kNames[o.type], true));
}
// Serves the printing operators: the operand is consumed and nothing is written.
void OpPopOne(I &in) { in.Pop(); }
void OpNothing(I &) {}

}  // namespace psinterp
