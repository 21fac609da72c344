/* The text object of the annotation layer: a shape around a text geometry that can
 * follow the path of another object (its path object), moving with it, fitting itself
 * again when that object changes shape and letting go of it when it goes away. */
#ifndef NORVA_OBJECTS_WGRAPHICTEXT_H
#define NORVA_OBJECTS_WGRAPHICTEXT_H

#include "objects/geotext.h"
#include "objects/wgshape.h"

/* Undo member of the path object. */
enum { WTEXT_MEMBER_PATH_OBJECT = 144 };

class WGraphicText : public WGraphicShape {
    DECLARE_SERIAL(WGraphicText)
public:
    /* For the archive: no geometry. */
    WGraphicText();
    /* Around a text geometry (taken over) with default fill and outline. */
    explicit WGraphicText(WGeoText *geometry);
    /* The copy keeps placed characters but follows no path object. */
    WGraphicText(const WGraphicText &other);
    ~WGraphicText() override;

    /* The class's list of texts in loading and its hooks into the object model. */
    static void StartClass();
    static void EndClass();
    static void SetHitOnBounds(BOOL on);
    static BOOL GetHitOnBounds();
    static void BeginTextObjectLoading(CArchive &ar);
    static void FinishTextObjectLoading(CArchive &ar);
    static BOOL IsLoading(const WGraphicText *text);
    /* Place in the list of texts in loading (0 the oldest), -1 when not in it. */
    static int LoadingPosition(const WGraphicText *text);

    void InitFillAndOutline(WFillHandle *fill, WOutlineHandle *outline);
    void ApplyTextFormat(const TextFormatRecord *record);
    /* 0 when the text cannot follow the object (no path, or a cycle of texts). */
    BOOL FitToPath(WGraphicObject *pathObject, const TextPathHeader *placement);
    BOOL DetachFromPath(int32_t commit);
    /* Whether following path objects from `object` leads to this text. */
    BOOL IsFollowedBy(const WGraphicObject *object) const;

    void Serialize(CArchive &ar) override;
    void OnUpdate(WObject *sender, int32_t code, int32_t hint) override;
    intptr_t CopyMember(int32_t memberId) override;
    void SwapMember(int32_t memberId, intptr_t *saved) override;
    void FreeMember(int32_t memberId, intptr_t saved) override;
    WGraphicObject *Clone() const override;
    RECT GetBounds() const override;
    BOOL HitTestNear(POINT point, int32_t dx, int32_t dy) override;
    void OffsetBy(int32_t dx, int32_t dy) override;
    BOOL Transform(const WTransform2D &t) override;
    WFillHandle *GetFill() override;
    void SetFill(WFillHandle *fill) override;
    WOutlineHandle *GetOutline() override;
    void SetOutline(WOutlineHandle *outline) override;
    void SetGeometry(const WGeoShape *geometry) override;
    void SetEditGeometry(int32_t flag, WGeoShape *geometry) override;
    WGraphicObject *ConvertToCurves() override;
    CObList *BreakApart() override;
    void Render(UdxFront *target, const WTransform2D *t, const FillRecord *fill, const OutlineRecord *outline) override;
    void RecalcBounds() override;

    WGeoText *GetTextGeometry() const;
    WGraphicObject *GetPathObject() const { return m_pathObject; }

private:
    void CentreReferencePoint();
    BOOL PathUnchanged(const WGeoPath *path) const;

    WGraphicObject *m_pathObject;
    int32_t m_movingPath;
    POINT m_corner;
    SIZE m_size;
    int32_t m_editing;
    mutable int32_t m_askingPath;
};

#endif
