/* Text geometries: one text object of the text engine, placed by the transform of its
 * character format 1; text on a path; the text page the geometry contributes (through
 * the page kit, wpagekit.h) and the editor that marks and moves single characters. All text objects live in one text
 * environment of the module, set at start-up. */
#ifndef NORVA_OBJECTS_GEOTEXT_H
#define NORVA_OBJECTS_GEOTEXT_H

#include <windows.h>

#include <cstdint>

#include "classlib/core/clscore.h"
#include "objects/wgeopath.h"

struct TextEnvironment;
struct TextObject;
struct TextFormatRecord;
struct TextPathHeader;
class CArchive;

class WGeoText : public WGeoShape {
    DECLARE_SERIAL(WGeoText)
public:
    /* For the archive: a text object at (0, 0). */
    WGeoText();
    WGeoText(const WGeoText &other);
    ~WGeoText() override;

    /* Keeps a set environment; null makes one of the module's own. */
    static void InitTextEnvironment(TextEnvironment *environment);
    /* Destroys only an environment the module made itself. */
    static void ExitTextEnvironment();
    static TextEnvironment *GetTextEnvironment();
    /* The engine's questions to its client. */
    static int ClientCallback(void *window, uint32_t message, uint32_t code, int32_t *data);
    /* Text styles around an archive of text geometries. */
    static void BeginArchive(CArchive &ar);
    static void EndArchive(CArchive &ar);
    /* Stream callback of the engine over a CArchive: kinds 1 and 2 are handle objects. */
    static int ArchiveCallback(void *stream, void *buffer, int32_t size, int type);
    /* The unit the text page last used for sizes. */
    static int32_t GetPageSizeUnit();
    static void SetPageSizeUnit(int32_t unit);

    /* Bounds at the point, the text inserted at the caret. */
    void ConstructWithText(POINT point, const CString &text);
    /* Replaces the text object by an empty one placed at the point. */
    BOOL CreateTextAt(POINT point);

    /* 16-byte bounds, then the text object through the engine. */
    void Serialize(CArchive &ar) override;
    WGeoShape *Clone() const override;
    WGeoPath *BuildPath() override;
    /* The corners of the placed extent, as transformed (not normalised). */
    void GetBounds(RECT *rect) const override;
    DECLARE_KIT_PAGES()
    void Offset(int32_t dx, int32_t dy) override;
    void Transform(const WTransform2D &t) override;
    BOOL GetTransform(WTransform2D *out) const override;
    void BeginEdit() override;

    BOOL GetTextFormat(TextFormatRecord *record);
    BOOL ApplyTextFormat(const TextFormatRecord *record);

    /* Text on a path; kinds 1 open, 2 ellipse, 3 rectangle. */
    BOOL FitToPath(const WGeoPath *path, const TextPathHeader *placement, int32_t kind, int32_t closed);
    BOOL AttachToPath(const WGeoPath *path, int32_t kind, int32_t closed);
    BOOL FitToGeometry(WGeoShape *geometry, const TextPathHeader *placement);
    BOOL AttachToGeometry(WGeoShape *geometry);
    BOOL UpdatePathPoints(const WGeoPath *path);
    static int32_t GeometryKind(const WGeoShape *geometry);

    TextObject *GetTextObject() const { return m_text; }
    /* Takes over a text object of the environment, dropping the current one. */
    void TakeTextObject(TextObject *text);
    /* One paragraph without a character. */
    BOOL IsEmptyText() const;
    /* The index of character format 1. */
    int32_t FormatIndex() const;

private:
    WTransform2D PlacementTransform() const;
    void SetPlacementTransform(const WTransform2D &t);

    TextObject *m_text;
};

/* Marks characters of a text in character-shaping mode and moves the marked ones. */
class WGeoTextEditor : public WGeoShapeEditor {
public:
    explicit WGeoTextEditor(WGeoText *text);
    ~WGeoTextEditor() override;

    BOOL OnButtonDown(CGIContext *ctx, UINT flags, int32_t x, int32_t y) override;
    BOOL OnButtonUp(CGIContext *ctx) override;
    BOOL OnKeyDown(CGIContext *ctx, UINT key, UINT repeat, UINT flags) override;
    BOOL OnKeyUp(CGIContext *ctx, UINT key, UINT repeat, UINT flags) override;
    BOOL SelectInRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void DrawMarks(CGIContext *ctx) override;
    BOOL CanMarquee() override;
    BOOL DragMove(CGIContext *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;

    BOOL IsMoving() const { return m_moving != 0; }
    POINT GetMoveOffset() const { return m_offset; }

    static constexpr int32_t kNudgeStep = 10;      // world units per arrow press
    static constexpr int32_t kHitDistance = 20;    // device pixels to each side

private:
    WGeoText *m_geometry;
    int32_t m_moving;
    POINT m_offset;
};

#endif
