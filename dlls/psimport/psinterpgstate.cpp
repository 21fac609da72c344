// Matrix and graphics state operators.
#include "dlls/psimport/psinterpprivate.h"

namespace psinterp {

// ---- matrices ----
// An array of six numbers as a matrix.
static Matrix ReadMatrix(I &in, const Obj &m) {
    if (m.type != T_ARRAY) in.Fail("typecheck");
    // Every element must also be a number, integer or real, or Num raises typecheck.
    if (m.len != 6) in.Fail("rangecheck");
    double v[6];
    for (int k = 0; k < 6; ++k) v[k] = Num(in, in.Elem(m, k));
    Matrix r;
    r.a = v[0], r.b = v[1], r.c = v[2], r.d = v[3], r.tx = v[4], r.ty = v[5];
    return r;
}
// Stores the six values as reals through PutArray. The callers make sure that the array has six
// elements.
static void WriteMatrix(I &in, const Obj &m, const Matrix &r) {
    const double v[6] = {r.a, r.b, r.c, r.d, r.tx, r.ty};
    for (int k = 0; k < 6; ++k) in.PutArray(m, k, in.Real(v[k]));
}
// Accepts a literal array of any length, so a wrong length is reported as rangecheck later and not
// mistaken for a missing matrix. A procedure does not count.
static bool TopIsMatrix(I &in) { return !in.ostack.empty() && in.Top().type == T_ARRAY && !in.Top().exec; }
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
// The transform that make pops its operands for, below an optional matrix operand:
// either concatenated onto the CTM or written into the matrix operand.
template <class Make>
static void ApplyOrFill(I &in, Make &&make) {
    // The matrix lies above the numbers, so it has to be popped before make takes its operands.
    const bool hasMatrix = TopIsMatrix(in);
    Obj m = hasMatrix ? in.Pop() : Obj();
    if (hasMatrix && m.len != 6) in.Fail("rangecheck");
    const Matrix t = make();
    if (hasMatrix) {
        WriteMatrix(in, m, t);
        in.Push(m);
    } else {
        // The new transform goes on the left and so acts on points first. After 10 20 translate
        // and 2 2 scale, the point 1 1 is scaled to 2 2 and then moved to 12 22.
        in.gs.ctm = Multiply(t, in.gs.ctm);
    }
}
void OpTranslate(I &in) {
    ApplyOrFill(in, [&] {
        double ty = in.PopNum(), tx = in.PopNum();
        Matrix t;
        t.tx = tx, t.ty = ty;
        return t;
    });
}
void OpScale(I &in) {
    ApplyOrFill(in, [&] {
        double sy = in.PopNum(), sx = in.PopNum();
        Matrix t;
        t.a = sx, t.d = sy;
        return t;
    });
}
void OpRotate(I &in) {
    ApplyOrFill(in, [&] {
        // Angles come in degrees. For 90 the matrix is about 0 1 -1 0, which turns the x axis onto
        // the y axis, counterclockwise.
        double a = in.PopNum() * kPi / 180;
        Matrix t;
        t.a = std::cos(a), t.b = std::sin(a), t.c = -std::sin(a), t.d = std::cos(a);
        return t;
    });
}
void OpConcat(I &in) { in.gs.ctm = Multiply(ReadMatrix(in, in.Pop()), in.gs.ctm); }
void OpConcatMatrix(I &in) {
    Obj r = in.PopType(T_ARRAY);
    // The topmost operand is the second factor. Both are read in full before the result is
    // written, so the result array may be one of the inputs.
    Matrix b = ReadMatrix(in, in.Pop()), a = ReadMatrix(in, in.Pop());
    if (r.len != 6) in.Fail("rangecheck");
    WriteMatrix(in, r, Multiply(a, b));
    in.Push(r);
}
void OpInvertMatrix(I &in) {
    Obj r = in.PopType(T_ARRAY);
    Matrix a = ReadMatrix(in, in.Pop()), inv;
    if (r.len != 6) in.Fail("rangecheck");
    // A matrix with no inverse, such as one with a zero scale, ends here before the result array
    // is touched.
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
// Replaces the CTM outright, where concat multiplies onto it.
void OpSetMatrix(I &in) { in.gs.ctm = ReadMatrix(in, in.Pop()); }
// The identity matrix is the page's own system: points, with the origin at the lower left.
void OpInitMatrix(I &in) { in.gs.ctm = Matrix(); }
// The initial CTM is the identity, so the default matrix is the same one.
void OpDefaultMatrix(I &in) { OpIdentMatrix(in); }
// Shared by the four transform operators; it uses the matrix on top if there is one, else the CTM.
// With a CTM that moves by 10 20, the point 1 1 gives 11 21, its inverse gives -9 -19, and the
// delta forms give 1 1 because they leave out the translation.
static void Transform(I &in, bool inverse, bool delta) {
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
    // The work is all in the call; its result says whether to go on.
    while (in.GRestore()) {
    }
}
// Pushes a graphics state tagged with the save's id, where a plain gsave passes 0, and records how
// long the journal is now. Entries added after that point belong to changes made since this save.
void OpSave(I &in) {
    if (static_cast<int>(in.saves.size()) >= in.lim.saveLevels) in.Fail("limitcheck");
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
// Out-of-range colour components are clamped rather than refused: 1.5 becomes 1 and -0.2 becomes
// 0.
static double Unit(I &in, double v) {
    if (v < 0 || v > 1) v = v < 0 ? 0 : 1;
    (void)in;
    return v;
}
void OpSetGray(I &in) {
    double g = Unit(in, in.PopNum());
    // Gray is kept as equal RGB components, so the sink sees only two colour models.
    in.gs.colour.model = PsColour::RGB;
    in.gs.colour.v[0] = in.gs.colour.v[1] = in.gs.colour.v[2] = g;
    in.gs.colour.v[3] = 0;
}
void OpSetRgb(I &in) {
    // Operands come off in reverse, blue first; separate declarators keep that order fixed.
    double b = Unit(in, in.PopNum()), g = Unit(in, in.PopNum()), r = Unit(in, in.PopNum());
    in.gs.colour.model = PsColour::RGB;
    in.gs.colour.v[0] = r, in.gs.colour.v[1] = g, in.gs.colour.v[2] = b, in.gs.colour.v[3] = 0;
}
void OpSetCmyk(I &in) {
    double k = Unit(in, in.PopNum()), y = Unit(in, in.PopNum()), m = Unit(in, in.PopNum()), c = Unit(in, in.PopNum());
    // The four components are kept as given, without conversion to RGB, so the sink receives them
    // unchanged.
    in.gs.colour.model = PsColour::CMYK;
    in.gs.colour.v[0] = c, in.gs.colour.v[1] = m, in.gs.colour.v[2] = y, in.gs.colour.v[3] = k;
}
void OpSetHsb(I &in) {
    double b = Unit(in, in.PopNum()), s = Unit(in, in.PopNum()), h = Unit(in, in.PopNum());
    double hh = h * 6;
    // Hue 1 gives 6, which the remainder wraps to sector 0, the same red as hue 0; without it the
    // table would be read past its end. Hue 0.5 at full saturation and brightness gives sector 3
    // and the colour 0 1 1.
    int sector = static_cast<int>(std::floor(hh)) % 6;
    double f = hh - std::floor(hh), p = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
    double rgb[6][3] = {{b, t, p}, {q, b, p}, {p, b, t}, {p, q, b}, {t, p, b}, {b, p, q}};
    in.gs.colour.model = PsColour::RGB;
    for (int k = 0; k < 3; ++k) in.gs.colour.v[k] = rgb[sector][k];
    in.gs.colour.v[3] = 0;
}
static void RgbOf(const PsColour &c, double *rgb) {
    if (c.model == PsColour::RGB) {
        for (int k = 0; k < 3; ++k) rgb[k] = c.v[k];
    } else {
        // Black is added to each ink and the sum capped at 1: 0.2 0 0 0.5 reads back as 0.3 0.5
        // 0.5.
        for (int k = 0; k < 3; ++k) rgb[k] = 1 - std::min(1.0, c.v[k] + c.v[3]);
    }
}
void OpCurrentGray(I &in) {
    double rgb[3];
    RgbOf(in.gs.colour, rgb);
    // The weights add up to 1, so a value set by setgray comes back unchanged apart from rounding.
    in.PushNum(0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]);
}
void OpCurrentRgb(I &in) {
    double rgb[3];
    RgbOf(in.gs.colour, rgb);
    for (double v : rgb) in.PushNum(v);
}
// A negative width is taken by its magnitude. It stays in user space; the CTM is not applied here.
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
    // An all-zero pattern has no length to advance along a path. An empty array is allowed and
    // means a solid line.
    if (!dash.empty() && total <= 0) in.Fail("rangecheck");
    if (dash.size() % 2) {  // an odd pattern repeats once more with on and off swapped
        // The count is fixed first because the loop extends the vector it reads: 1 2 3 becomes 1 2
        // 3 1 2 3.
        size_t n = dash.size();
        for (size_t k = 0; k < n; ++k) dash.push_back(dash[k]);
    }
    // Stored only after every check has passed, so a refused pattern leaves the previous dash in
    // force.
    in.gs.dash = dash;
    in.gs.dashOffset = offset;
}
// Values outside 0.2 to 100 are clamped, not refused.
void OpSetFlat(I &in) { in.gs.flat = std::max(0.2, std::min(100.0, in.PopNum())); }

}  // namespace psinterp
