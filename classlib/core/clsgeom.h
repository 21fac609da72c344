/* CPoint, CSize and CRect: the Windows POINT, SIZE and RECT with their arithmetic.
 * They add no members, so a CRect is a RECT wherever the system asks for one, and the
 * rectangle operations are those of the system (an intersection of rectangles that
 * only share an edge is empty, an empty rectangle has no area). */
#ifndef NORVA_CLSGEOM_H
#define NORVA_CLSGEOM_H

#include <windows.h>

class CPoint;
class CRect;

/* The operators take a plain SIZE, so system structures and CSize objects both work as operands. */
class CSize : public SIZE {
public:
    CSize() { cx = cy = 0; }
    CSize(int initCX, int initCY) {
        cx = initCX;
        cy = initCY;
    }
    CSize(SIZE initSize) { cx = initSize.cx, cy = initSize.cy; }
    /* Explicit, so a point is never turned into a size without being asked for. */
    explicit CSize(POINT initPt) { cx = initPt.x, cy = initPt.y; }

    BOOL operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
    BOOL operator!=(SIZE size) const { return !(*this == size); }
    void operator+=(SIZE size) { cx += size.cx, cy += size.cy; }
    void operator-=(SIZE size) { cx -= size.cx, cy -= size.cy; }
    CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
    CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

/* Sizes and points are both accepted as offsets; the overloads differ in result type where the
   meaning differs, as in subtraction. */
class CPoint : public POINT {
public:
    CPoint() { x = y = 0; }
    CPoint(int initX, int initY) {
        x = initX;
        y = initY;
    }
    CPoint(POINT initPt) { x = initPt.x, y = initPt.y; }
    explicit CPoint(SIZE initSize) { x = initSize.cx, y = initSize.cy; }
    /* The packed form of mouse messages: x in the low word, y in the high word, both
     * signed. */
    explicit CPoint(DWORD dwPoint) {
        /* The casts to short extend the sign. 0xFFFB0010 gives x = 16 and y = -5; without the cast
           y would be 65531. Negative coordinates are normal, for example on a monitor left of the
           primary one. */
        x = static_cast<short>(LOWORD(dwPoint));
        y = static_cast<short>(HIWORD(dwPoint));
    }

    void Offset(int xOffset, int yOffset) { x += xOffset, y += yOffset; }
    void Offset(POINT point) { Offset(point.x, point.y); }
    void Offset(SIZE size) { Offset(size.cx, size.cy); }

    BOOL operator==(POINT point) const { return x == point.x && y == point.y; }
    BOOL operator!=(POINT point) const { return !(*this == point); }
    void operator+=(SIZE size) { Offset(size); }
    void operator-=(SIZE size) { Offset(-size.cx, -size.cy); }
    void operator+=(POINT point) { Offset(point); }
    void operator-=(POINT point) { Offset(-point.x, -point.y); }

    CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
    CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
    CPoint operator+(POINT point) const { return CPoint(x + point.x, y + point.y); }
    /* The difference of two points is a distance, hence a CSize: (10, 20) - (4, 5) is 6 by 15.
       Subtracting a size instead gives another point. */
    CSize operator-(POINT point) const { return CSize(x - point.x, y - point.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
};

/* Sides are stored as given and not put in order, so a rectangle may be inverted until
   NormalizeRect is called. The right and bottom sides lie just outside the area. */
class CRect : public RECT {
public:
    CRect() { left = top = right = bottom = 0; }
    CRect(int l, int t, int r, int b) { SetRect(l, t, r, b); }
    CRect(const RECT &srcRect) { ::CopyRect(this, &srcRect); }
    CRect(LPCRECT lpSrcRect) { ::CopyRect(this, lpSrcRect); }
    /* Point (10, 20) with size 30 by 40 gives right 40 and bottom 60. */
    CRect(POINT point, SIZE size) { SetRect(point.x, point.y, point.x + size.cx, point.y + size.cy); }
    CRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }

    /* Negative while right is less than left; the same holds for Height with top and bottom. */
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    /* The corners as points of the rectangle itself (a RECT is two POINTs). */
    CPoint &TopLeft() { return *reinterpret_cast<CPoint *>(&left); }
    /* The reference aliases right and bottom, so assigning through it moves that corner, and it
       must not outlive the rectangle. */
    CPoint &BottomRight() { return *reinterpret_cast<CPoint *>(&right); }
    const CPoint &TopLeft() const { return *reinterpret_cast<const CPoint *>(&left); }
    const CPoint &BottomRight() const { return *reinterpret_cast<const CPoint *>(&right); }
    /* Integer division rounds toward zero: sides 1 and 4 give 2, while -4 and -1 give -2. */
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    /* These conversions let a CRect go straight to system calls. They also make it usable as a
       pointer in expressions, which is why the operators below have overloads for RECT references. */
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }

    BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
    /* Stricter than IsRectEmpty: (5, 5, 5, 9) is empty because it has no width, but it is not
       null. */
    BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    /* The left and top sides count as inside, right and bottom do not: (0, 0, 10, 10) contains (9,
       9) but not (10, 10). An inverted rectangle contains no point. */
    BOOL PtInRect(POINT point) const { return ::PtInRect(this, point); }

    void SetRect(int x1, int y1, int x2, int y2) {
        left = x1;
        top = y1;
        right = x2;
        bottom = y2;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void CopyRect(LPCRECT lpSrcRect) { ::CopyRect(this, lpSrcRect); }
    BOOL EqualRect(LPCRECT lpRect) const { return ::EqualRect(this, lpRect); }

    /* Each side moves outward, so the width grows by twice x: a width of 10 inflated by 3 becomes
       16. */
    void InflateRect(int x, int y) { ::InflateRect(this, x, y); }
    void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
    /* The argument is read as four separate margins, not as an area. */
    void InflateRect(LPCRECT lpRect) {
        left -= lpRect->left, top -= lpRect->top;
        right += lpRect->right, bottom += lpRect->bottom;
    }
    void InflateRect(int l, int t, int r, int b) {
        left -= l, top -= t;
        right += r, bottom += b;
    }
    /* Nothing stops at zero: deflating a width of 10 by 6 leaves -2, an inverted rectangle. */
    void DeflateRect(int x, int y) { ::InflateRect(this, -x, -y); }
    void DeflateRect(SIZE size) { DeflateRect(size.cx, size.cy); }
    void DeflateRect(LPCRECT lpRect) {
        left += lpRect->left, top += lpRect->top;
        right -= lpRect->right, bottom -= lpRect->bottom;
    }
    void DeflateRect(int l, int t, int r, int b) {
        left += l, top += t;
        right -= r, bottom -= b;
    }

    void OffsetRect(int x, int y) { ::OffsetRect(this, x, y); }
    void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
    void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
    /* Swaps the sides so that left <= right and top <= bottom. */
    void NormalizeRect() {
        /* The two directions are handled independently, so one pair may be swapped while the other
           stays. */
        if (left > right) {
            LONG t = left;
            left = right;
            right = t;
        }
        if (top > bottom) {
            LONG t = top;
            top = bottom;
            bottom = t;
        }
    }

    /* Replaces this rectangle with the overlap. Without any overlap it becomes all zeros and the
       result is FALSE. */
    BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2) { return ::IntersectRect(this, lpRect1, lpRect2); }
    /* The smallest rectangle around both sources; an empty source is ignored. */
    BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2) { return ::UnionRect(this, lpRect1, lpRect2); }
    /* Cuts only where the second rectangle spans the first completely in one direction, as the
       rest must be a rectangle. (0, 0, 10, 10) less (5, 0, 15, 10) leaves (0, 0, 5, 10); less (5,
       5, 15, 15) it stays whole. */
    BOOL SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2) {
        return ::SubtractRect(this, lpRectSrc1, lpRectSrc2);
    }

    CRect &operator=(const RECT &srcRect) {
        ::CopyRect(this, &srcRect);
        return *this;
    }
    /* Compares the four coordinates, so two empty rectangles at different places are unequal. */
    BOOL operator==(const RECT &rect) const { return ::EqualRect(this, &rect); }
    BOOL operator!=(const RECT &rect) const { return !::EqualRect(this, &rect); }
    void operator+=(POINT point) { OffsetRect(point); }
    void operator+=(SIZE size) { OffsetRect(size); }
    /* The operand type selects the operation: a point or size moves the rectangle, another
       rectangle widens it by its values as margins. */
    void operator+=(LPCRECT lpRect) { InflateRect(lpRect); }
    void operator+=(const RECT &rect) { InflateRect(&rect); }
    void operator-=(POINT point) { OffsetRect(-point.x, -point.y); }
    void operator-=(SIZE size) { OffsetRect(-size.cx, -size.cy); }
    void operator-=(LPCRECT lpRect) { DeflateRect(lpRect); }
    void operator-=(const RECT &rect) { DeflateRect(&rect); }
    /* This rectangle is both source and destination, so the old value is replaced by the overlap. */
    void operator&=(const RECT &rect) { ::IntersectRect(this, this, &rect); }
    void operator|=(const RECT &rect) { ::UnionRect(this, this, &rect); }

    CRect operator+(POINT point) const {
        CRect r(*this);
        r.OffsetRect(point);
        return r;
    }
    CRect operator+(SIZE size) const {
        CRect r(*this);
        r.OffsetRect(size);
        return r;
    }
    /* Adding a rectangle inflates by its four values, subtracting deflates. The
     * reference forms keep a CRect operand from meeting the built-in pointer
     * arithmetic through the conversions to LPRECT. */
    CRect operator+(LPCRECT lpRect) const {
        CRect r(*this);
        r.InflateRect(lpRect);
        return r;
    }
    /* Taking the address selects the pointer overload above, which does the work on a copy. */
    CRect operator+(const RECT &rect) const { return *this + &rect; }
    CRect operator-(POINT point) const {
        CRect r(*this);
        r.OffsetRect(-point.x, -point.y);
        return r;
    }
    CRect operator-(SIZE size) const {
        CRect r(*this);
        r.OffsetRect(-size.cx, -size.cy);
        return r;
    }
    CRect operator-(LPCRECT lpRect) const {
        CRect r(*this);
        r.DeflateRect(lpRect);
        return r;
    }
    CRect operator-(const RECT &rect) const { return *this - &rect; }
    CRect operator&(const RECT &rect2) const {
        CRect r;
        ::IntersectRect(&r, this, &rect2);
        return r;
    }
    /* Gives the bounding rectangle, so it can cover area that belongs to neither operand. */
    CRect operator|(const RECT &rect2) const {
        CRect r;
        ::UnionRect(&r, this, &rect2);
        return r;
    }
};

/* The casts in TopLeft and BottomRight depend on these equal sizes; adding a data member or a
   virtual function to a class would break them, and stops the build here. */
static_assert(sizeof(CPoint) == sizeof(POINT), "a CPoint is a POINT");
static_assert(sizeof(CSize) == sizeof(SIZE), "a CSize is a SIZE");
static_assert(sizeof(CRect) == sizeof(RECT), "a CRect is a RECT");

#endif
