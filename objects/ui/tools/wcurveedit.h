/* Node editing of free curves: the feedback table through which the curve library
 * draws node marks, segments and points on segments, and the editor that the shape
 * edit tool attaches to a curve while it is edited.
 *
 * All feedback is drawn inverted (black pen, R2_NOT), so a second drawing removes it. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WCURVEEDIT_H
#define NORVA_OBJECTS_UI_TOOLS_WCURVEEDIT_H

#include <windows.h>

#include <cstdint>

#include "graphics/curves/curves.h"
#include "objects/objects.h"

struct CGIContext;
class WGeoCurve;

/* The callback table handed to the curve library, with the drawing context it draws on
 * while a call lasts. Boxes and circles are pixel sized around the device position of
 * their point. */
class WNodeFeedback {
public:
    explicit WNodeFeedback(int pixelSize);
    WNodeFeedback(const WNodeFeedback &) = delete;
    WNodeFeedback &operator=(const WNodeFeedback &) = delete;

    /* The table bound to a context for the length of one library call. */
    class Use {
    public:
        Use(WNodeFeedback &feedback, CGIContext *ctx) : m_feedback(feedback) { m_feedback.m_ctx = ctx; }
        ~Use() { m_feedback.m_ctx = nullptr; }
        const CrvCallbacks *Table() const {
            return m_feedback.m_ctx != nullptr ? &m_feedback.m_table : nullptr;
        }

    private:
        WNodeFeedback &m_feedback;
    };

    int GetPixelSize() const { return m_size; }
    /* The mark of an unselected line end at a world point (a hollow box of size + 1
     * pixels each way). */
    void DrawLineEndMark(CGIContext *ctx, POINT point);

private:
    static void NodeMark(void *context, void *user, const POINT *points, const uint8_t *nodes, int count,
                         int index);
    static void Segment(void *context, void *user, const POINT *points, const uint8_t *nodes, int count,
                        int index);
    static void PointOnSegment(void *context, void *user, const POINT *points, const uint8_t *nodes,
                               int count, int segment, double t);

    CrvCallbacks m_table;
    CGIContext *m_ctx;
    int m_size;
};

/* The editor of a WGeoCurve's path: node and segment clicks, drags of the selected
 * nodes, handles or a point on a segment, arrow-key nudges, keyboard selection and the
 * node commands 53440 to 53453. */
class WGeoCurveEditor : public WGeoShapeEditor {
public:
    explicit WGeoCurveEditor(WGeoCurve *curve);
    ~WGeoCurveEditor() override;
    WGeoCurveEditor(const WGeoCurveEditor &) = delete;
    WGeoCurveEditor &operator=(const WGeoCurveEditor &) = delete;

    BOOL OnButtonDown(CGIContext *ctx, UINT flags, int32_t x, int32_t y) override;
    BOOL OnButtonDblClk(CGIContext *ctx, UINT flags, int32_t x, int32_t y) override;
    BOOL OnButtonUp(CGIContext *ctx) override;
    BOOL OnKeyDown(CGIContext *ctx, UINT key, UINT repeat, UINT flags) override;
    BOOL OnKeyUp(CGIContext *ctx, UINT key, UINT repeat, UINT flags) override;
    BOOL SelectInRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void DrawMarks(CGIContext *ctx) override;
    BOOL CanMarquee() override;
    BOOL DragMove(CGIContext *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    BOOL UpdateCommandUI(void *commandState) override;
    /* -1 for ids outside 53440 to 53453 and for a command its flag does not allow;
     * else the path's node count afterwards. */
    int DoCommand(UINT command) override;
    void Refresh() override;

    /* The editor every curve gets when its editing begins. */
    static WGeoShapeEditor *Create(WGeoCurve *curve);
    /* Process-wide: proportional node drags for new sessions (off at start) and the
     * nudge of one arrow-key repeat in world units (10; 0 turns nudging off). */
    static int GetElastic();
    static void SetElastic(int on);
    static int32_t GetNudgeStep();
    static void SetNudgeStep(int32_t step);

    int32_t GetHitNode() const { return m_hitNode; }
    int32_t IsSegmentMarked() const { return m_segmentMarked; }
    int32_t GetSegmentNode() const { return m_segmentNode; }
    double GetSegmentParameter() const { return m_t; }
    int32_t GetCommandFlags() const { return m_state.mask; }

private:
    WGeoPath *Path() const;
    void TakeBounds();
    void DropMark();

    WGeoCurve *m_curve;
    int32_t m_hitNode;
    int32_t m_segmentMarked;
    int32_t m_segmentNode;
    double m_t;
    WNodeFeedback m_feedback;
    CrvEditSession *m_session;
    int32_t m_segmentGrab;  // the session drags a point on a segment
    int32_t m_moved;
    POINT m_nudge;
    CrvSelectionState m_state;
};

#endif
