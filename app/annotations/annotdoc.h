/* The map document's side of the annotation layer: its undoable part (the observer
 * of the layer's objects and the owner of the selection as an undo member), the map
 * anchors of the objects that follow the map, and the archive record of an anchor.
 * The document's own operations for the layer are declared in orsyledoc.h and built
 * in annotdoc.cpp. */
#ifndef NORVA_APP_ANNOTATIONS_ANNOTDOC_H
#define NORVA_APP_ANNOTATIONS_ANNOTDOC_H

#include <windows.h>

#include <cstdint>

#include "objects/objects.h"

class COrsyleDoc;

/* The empty value that GetBounds answers for an object without extent. */
inline bool AnnotIsEmptyBounds(const RECT &r) {
    return r.left == 2147483647 && r.top == -2147483647 - 1 && r.right == -2147483647 - 1 &&
           r.bottom == 2147483647;
}

/* Undo member of the document's undoable part: the selection. */
enum { ANNOT_MEMBER_SELECTION = 1620 };

/* Attribute word of a top-level object: follows the map (1) or the window (0). While
 * the document is stored an anchored object's word holds its anchor id. */
enum : DWORD { ANNOT_FREE = 0, ANNOT_ANCHORED = 1 };

/* One anchored top-level object and its bounds in the map's working coordinates. */
struct MapAnchor {
    WGraphicObject *object;  // not archived
    int32_t id;              // 1-based table position, given when the document is stored
    double x1, y1;           // left/top corner
    double x2, y2;           // right/bottom corner
};

/* Archived form of an anchor: id, x1, y1, x2, y2, little-endian. */
#pragma pack(push, 1)
struct MapAnchorRecord {
    int32_t id;
    double x1, y1, x2, y2;
};
#pragma pack(pop)
static_assert(sizeof(MapAnchorRecord) == 36, "an anchor record is 36 bytes");

/* The document's undoable part. It turns the layer's notifications into view updates
 * (hint value code * 65536 + hint) and keeps the selection for undo. Until the
 * document has its selection (its constructor is running) it stays silent. */
class CAnnotationPart : public WUndoableObject {
    DECLARE_DYNAMIC(CAnnotationPart)
public:
    explicit CAnnotationPart(COrsyleDoc *doc);

    void OnUpdateEx(WObject *sender, int32_t code, int32_t hint, intptr_t extra) override;
    void OnUpdate(WObject *sender, int32_t code, int32_t hint) override;
    /* Member 1620: a copy of the current selection in a one-pointer holder. */
    intptr_t CopyMember(int32_t memberId) override;
    /* Member 1620: the saved selection and the current one change places. */
    void SwapMember(int32_t memberId, intptr_t *saved) override;
    void FreeMember(int32_t memberId, intptr_t saved) override;

    COrsyleDoc *GetDocument() const { return m_doc; }

private:
    bool Ready() const;
    /* Whether a notice tells of a change to the map (not of a drawing). */
    bool ChangesMap(WObject *sender, int32_t code, int32_t hint) const;

    COrsyleDoc *m_doc;
};

/* The view hint of a layer change. */
inline LPARAM AnnotHintValue(int32_t code, int32_t hint) { return static_cast<LPARAM>(code) * 65536 + hint; }

/* IntersectRect of the two rectangles, each normalised first (y may grow upwards). */
BOOL AnnotRectsIntersect(const RECT &a, const RECT &b);

struct CGIContext;

/* The annotation mapping of a drawing context in fractions of a device pixel, both
 * ways: the map anchors hold their objects' places finer than a pixel, so that a zoom
 * out and back in leaves a small object as it was. */
class AnnotDeviceMapping {
public:
    explicit AnnotDeviceMapping(CGIContext *ctx);
    /* False when an extent is 0 (nothing converts). */
    bool Valid() const;
    void ToDevice(POINT logical, double *x, double *y) const;
    /* Rounded to the nearest logical unit. */
    POINT ToLogical(double x, double y) const;

private:
    double m_windowOrg[2] = {0, 0}, m_windowExt[2] = {0, 0};
    double m_viewportOrg[2] = {0, 0}, m_viewportExt[2] = {0, 0};
};

#endif
