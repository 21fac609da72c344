/* The map document's side of the annotation layer: the layer the document holds (its
 * frame, selection, map anchors and the named steps, clipboard, archive and drawing
 * built on them), the document's undoable part (the observer of the layer's objects and
 * the owner of the selection as an undo member), and the archive record of an anchor.
 * The layer's editing commands are built in annotcmds.cpp; the document forwards its
 * commands and its named operations for the layer to it. */
#ifndef NORVA_APP_ANNOTATIONS_ANNOTDOC_H
#define NORVA_APP_ANNOTATIONS_ANNOTDOC_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "objects/objects.h"

class COrsyleDoc;
struct CGIContext;
struct UdxFront;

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

class CAnnotationLayer;

/* The document's undoable part. It turns the layer's notifications into view updates
 * (hint value code * 65536 + hint) and keeps the selection for undo. Until the
 * layer has its selection (the document's constructor is running) it stays silent. */
class CAnnotationPart : public WUndoableObject {
    DECLARE_DYNAMIC(CAnnotationPart)
public:
    explicit CAnnotationPart(CAnnotationLayer *layer);

    void OnUpdateEx(WObject *sender, int32_t code, int32_t hint, intptr_t extra) override;
    void OnUpdate(WObject *sender, int32_t code, int32_t hint) override;
    /* Member 1620: a copy of the current selection in a one-pointer holder. */
    intptr_t CopyMember(int32_t memberId) override;
    /* Member 1620: the saved selection and the current one change places. */
    void SwapMember(int32_t memberId, intptr_t *saved) override;
    void FreeMember(int32_t memberId, intptr_t saved) override;

    CAnnotationLayer *GetLayer() const { return m_layer; }
    COrsyleDoc *GetDocument() const;

private:
    bool Ready() const;
    /* Whether a notice tells of a change to the map (not of a drawing). */
    bool ChangesMap(WObject *sender, int32_t code, int32_t hint) const;

    CAnnotationLayer *m_layer;
};

/* The view hint of a layer change. */
inline LPARAM AnnotHintValue(int32_t code, int32_t hint) { return static_cast<LPARAM>(code) * 65536 + hint; }

/* IntersectRect of the two rectangles, each normalised first (y may grow upwards). */
BOOL AnnotRectsIntersect(const RECT &a, const RECT &b);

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

/* The annotation layer of one map document: the frame of its objects, the selection,
 * the document's undoable part that observes them, the map anchors of the objects that
 * follow the map, and the operations on them. The undo history is the document's
 * (m_undo), which the map's own commands share; the layer records its steps there. */
class CAnnotationLayer {
public:
    /* Empty until Create. */
    explicit CAnnotationLayer(COrsyleDoc *doc);
    CAnnotationLayer(const CAnnotationLayer &) = delete;
    CAnnotationLayer &operator=(const CAnnotationLayer &) = delete;
    /* Destroy, unless the document did. */
    ~CAnnotationLayer();

    /* The undoable part on the history (its own dependent), the frame (value 0xFFFFFF
     * and pair 200 by 200, each an undoable member change) and the selection on them. */
    void Create(WTransactionList *undo);
    /* Releases the selection, the frame and the undoable part (the history must hold
     * no step), frees the anchor table and the clipboard block. */
    void Destroy();

    COrsyleDoc *GetDocument() const { return m_doc; }
    /* The layer's clipboard format, registered once at program start. */
    static UINT GetGraphicsClipboardFormat();

    // Steps and objects (annotdoc.cpp) --------------------------------------------------
    /* A named undo step of the layer: the pending text edit ends first. */
    void BeginGraphicTransaction(int stepId);
    /* A new step of the document's history; the selection is saved into it. */
    void AddGraphicTransaction(int commandId);
    /* Step 62517; the object joins the history and the observer, follows the map when
     * its bounds meet the map area, and goes in front of the frame (which takes the
     * caller's reference). */
    void AddNewGraphic(WGraphicObject *object);
    /* Frontmost object of the frame near the point, or null. */
    WGraphicObject *FindGraphicNear(POINT point, SIZE tolerance);
    void RenderGraphics(UdxFront *device);
    /* 1 when the clipboard held annotation objects and they were pasted, else 0. */
    int PasteGraphics();
    /* Every object out of the frame and the selection. */
    void RemoveAllAnnotations();
    /* Every anchored object out of the selection and the frame (undoably). */
    void RemoveAnchoredGraphics();
    /* The head of the selection's member list, or null. */
    WGraphicObject *GetFirstSelectedGraphic() const;
    /* Map-anchor flag from the object's bounds against the map area, with notification. */
    void AnchorGraphicFromBounds(WGraphicObject *object);

    // Map anchors -------------------------------------------------------------------------
    /* Builds the anchor table from the anchored top-level objects when there is none
     * (the map wrapper converts through the document's m_engineMap.m_pDC). */
    void CaptureMapAnchors(CGIContext *ctx);
    /* Fits the anchored objects to the places of their records on the map as it is
     * now, then frees the table (the caller stores the device context in the map
     * wrapper). */
    void ApplyMapAnchors(CGIContext *ctx);
    void FreeMapAnchors();
    /* The table just captured serves the next save too (in-place deactivation). */
    void KeepMapAnchorsForSave() { m_keepAnchorTable = m_anchors != nullptr; }
    /* Scales the free top-level objects from the old view rectangle to the new one. */
    void RescaleFreeGraphics(const RECT &newRect, const RECT &oldRect);

    // Archive and container drawing (annotdoc.cpp) ---------------------------------------
    /* The map anchors of the objects, then the frame; loading empties the undo history
     * and makes the loaded frame the selection's root. */
    void Serialize(CArchive &ar);
    /* Over the map, clipped to the map area, on the container's device context (the
     * layout's mapping in place); see COrsyleDoc::DrawAnnotationsForContainer. */
    void DrawForContainer(CDC *pDC, const SIZE &extent, SIZE dpi);

    // Commands (annotdoc.cpp: clipboard; annotcmds.cpp: editing) -------------------------
    void OnEditCut();
    void OnEditCopy();
    void OnEditClear();
    void OnUpdateEditSelection(CCmdUI *pCmdUI);
    // Each acts on the selection's first object or on all of it, as one named undo step.
    void OnBringToFront(UINT nID);
    void OnSendToBack(UINT nID);
    void OnGroup();
    void OnUngroup();
    void OnFitTextToPath();
    void OnToggleMapAnchor();
    void OnTextStyle(UINT nID);
    void OnOutlineCommand(UINT nID);
    void OnFillCommand(UINT nID);
    void OnUpdateNeedsSelection(CCmdUI *pCmdUI);
    void OnUpdateGroup(CCmdUI *pCmdUI);
    void OnUpdateUngroup(CCmdUI *pCmdUI);
    void OnUpdateFitTextToPath(CCmdUI *pCmdUI);
    void OnUpdateToggleMapAnchor(CCmdUI *pCmdUI);
    void OnUpdateTextStyle(CCmdUI *pCmdUI);
    void OnUpdateTextBoxes(CCmdUI *pCmdUI);

    // Members -------------------------------------------------------------------------------
    WGraphicFrame *m_annotations = nullptr;
    WGraphicSelection *m_annotationSel = nullptr;
    int32_t m_annotationMode = 8;
    /* The document's undoable part: the history's owner object, the selection's
     * observer and a dependent of the annotation objects. */
    WUndoableObject *m_docPart = nullptr;
    BYTE *m_pasteBlock = nullptr;
    int32_t m_pasteCount = 0;
    CRect m_annotationClip;  // the map area in annotation units: objects on it follow the map
    MapAnchor *m_anchors = nullptr;
    uint32_t m_anchorCount = 0;
    // In-place deactivation captured the table: the next save keeps it (and clears
    // this); freeing the table clears it too.
    BOOL m_keepAnchorTable = FALSE;

private:
    COrsyleDoc *m_doc;
};

#endif
