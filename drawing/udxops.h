/* The drawing operations of the device interface, each once: UDX_OP_<name>(X) hands X
 * the return type, the name and the parenthesised parameters. UdxDevice declares them
 * virtual in slot order through UDX_VIRTUALS; drivers and filters name the ones they
 * replace through UDX_OVERRIDES, which declares each as an override:
 *
 *     UDX_OVERRIDES(BeginTextGroup, EndTextGroup, PolyCurve);
 *
 * A member defined in the class body is written out instead: its body reads the
 * parameters by name, or leaves them unnamed. The slot numbers are the declaration
 * order in UdxDevice and UdxOutputDriver, on which the metafile formats depend. */
#ifndef NORVA_DRAWING_UDXOPS_H
#define NORVA_DRAWING_UDXOPS_H

// clang-format off
/* ---- Slots 1 to 5: the chain and the call count ---- */
#define UDX_OP_Abort(X) X(void, Abort, ())                                     /* 1 */
// The parameters keep their own parentheses here, so a list with commas still reaches X as one
// macro argument.
#define UDX_OP_CloneChain(X) X(UdxDevice *, CloneChain, (UdxDevice *end))      /* 2 */
#define UDX_OP_IsRectVisible(X) X(int, IsRectVisible, (const WorldRect *rect)) /* 3 */
// UdxFront answers this from its own callCount_ instead of asking the device behind it.
#define UDX_OP_GetObjectCount(X) X(int, GetObjectCount, ())                    /* 4 */
// Overwrites the counter that GetObjectCount reads. In UdxFront it is a plain store, so counting
// goes on from the value given.
#define UDX_OP_SetObjectCount(X) X(void, SetObjectCount, (int count))          /* 5 */

/* ---- Slots 6 to 15: text ---- */
#define UDX_OP_BeginTextObject(X) X(int, BeginTextObject, (void *tag)) /* 6 */
#define UDX_OP_EndTextObject(X) X(int, EndTextObject, ())              /* 7 */
// The slot number stands in a block comment before the backslash. Lines are joined before comments
// are removed, so a line comment here would swallow the parameters on the next line.
#define UDX_OP_BeginTextGroup(X) /* 8 */                                                               \
    X(int, BeginTextGroup, (const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect))
#define UDX_OP_EndTextGroup(X) X(int, EndTextGroup, ()) /* 9 */
// Slot numbers are not instruction numbers: this is slot 10, while the table in udxinstr.cpp gives
// SetTextStyle 74 and uses 10 for EndPage.
#define UDX_OP_SetTextStyle(X) /* 10 */                                                         \
    X(int, SetTextStyle, (const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, \
                          int32_t rotation))
// The code is 32 bits wide here but 16 bits in DrawChars, so a value above 65535 fits only this
// call.
#define UDX_OP_DrawChar(X) X(int, DrawChar, (uint32_t code, const POINT *point)) /* 11 */
#define UDX_OP_DrawChars(X) /* 12 */                                           \
    X(int, DrawChars, (int count, const uint16_t *codes, const POINT *points))
// One call carries what SetTextStyle takes (style, face, style bits, size, rotation) together with
// the matrix and rectangle of BeginTextGroup. The text comes with a length, so callees need not
// look for a terminator.
#define UDX_OP_SimpleText(X) /* 13 */                                                                        \
    X(int, SimpleText, (const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,                \
                        int32_t rotation, const AffineMatrix *matrix, const POINT *points, const char *text, \
                        int length, const WorldRect *rect))
// The same parameters as SimpleText, with 16-bit codes and their count in place of text and
// length. Only this form has an instruction number (86); the table has no SimpleText.
#define UDX_OP_SimpleWideText(X) /* 14 */                                                         \
    X(int, SimpleWideText, (const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size, \
                            int32_t rotation, const AffineMatrix *matrix, const POINT *points,    \
                            const uint16_t *codes, int count, const WorldRect *rect))
#define UDX_OP_SetTextAttributes(X) X(int, SetTextAttributes, (const UdxStyle *style)) /* 15 */

/* ---- Slots 16 to 20: shapes and images ---- */
#define UDX_OP_PolyCurve(X) /* 16 */                                                                \
    X(int, PolyCurve, (const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes, \
                       const WorldRect *bounds, WorldRect *drawn))
// The order is image rectangle, placement, bounds. DrawBitmap takes the same three with bounds
// before placement, so arguments cannot be copied across unchanged.
#define UDX_OP_DrawImage(X) /* 17 */                                                                 \
    X(int, DrawImage, (const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect, \
                       const AffineMatrix *placement, const WorldRect *bounds, int32_t word1,        \
                       int32_t word2))
#define UDX_OP_FillBackground(X) X(int, FillBackground, (int32_t word, const ClrColor *color)) /* 18 */
// UdxFront does not override this one. Its callers use DrawRectangle, which takes the same
// parameters and adds the cancel test and the call count.
#define UDX_OP_Rectangle(X) /* 19 */                                                                 \
    X(int, Rectangle, (const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, \
                       int32_t radius, int32_t rotation, const WorldRect *bounds, WorldRect *drawn))
// As in PolyCurve and Rectangle, bounds is const input, while drawn is writable and lets the
// callee hand a rectangle back.
#define UDX_OP_Ellipse(X) /* 20 */                                                                 \
    X(int, Ellipse, (const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, \
                     int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation,          \
                     const WorldRect *bounds, WorldRect *drawn))

/* ---- Slots 21 to 27: clipping ---- */
#define UDX_OP_AddClippingRegion(X) /* 21 */                                   \
    X(int, AddClippingRegion, (const GduShape *region, int combine, int flag))
// Takes nothing and returns int, the shape that the own parameter of UdxFront::PopThrough requires
// of a chain's pop.
#define UDX_OP_RemoveLastClippingRegion(X) X(int, RemoveLastClippingRegion, ())         /* 22 */
// The instruction table names the add, remove and clear operations of this group (88 to 90) but
// has no entry for this one.
#define UDX_OP_SetClippingRegion(X) X(int, SetClippingRegion, (const GduShape *region)) /* 23 */
#define UDX_OP_ClearClipping(X) X(int, ClearClipping, ())                               /* 24 */
#define UDX_OP_HasDeviceClip(X) X(int, HasDeviceClip, ())                               /* 25 */
#define UDX_OP_IsFilterClipping(X) X(int, IsFilterClipping, ())                         /* 26 */
// Returns a device rather than a flag. This signature, shared with FindTintFilter and
// FindTransformFilter, is the one PopThrough expects of its find argument, so the three must
// change together.
#define UDX_OP_FindClipFilter(X) X(UdxDevice *, FindClipFilter, ())                     /* 27 */

/* ---- Slots 28 to 33: tints and colour transforms ---- */
#define UDX_OP_PushTint(X) X(int, PushTint, (int32_t tint))                                        /* 28 */
#define UDX_OP_PopTint(X) X(int, PopTint, ())                                                      /* 29 */
// The transform is passed by non-const pointer, whereas PushColorTransformChain takes its chain as
// const.
#define UDX_OP_PushColorTransform(X) X(int, PushColorTransform, (ClrXform *xform))                 /* 30 */
#define UDX_OP_PushColorTransformChain(X) X(int, PushColorTransformChain, (const ClrChain *chain)) /* 31 */
// Because of its count this pop does not fit the parameterless member pointer that PopThrough
// takes, unlike PopTint and PopMappingMode.
#define UDX_OP_PopColorTransforms(X) X(int, PopColorTransforms, (int count))                       /* 32 */
#define UDX_OP_FindTintFilter(X) X(UdxDevice *, FindTintFilter, ())                                /* 33 */

/* ---- Slots 34 to 36: mapping modes and capabilities ---- */
#define UDX_OP_PushMappingMode(X) /* 34 */                                       \
    X(int, PushMappingMode, (const WorldRect *logical, const WorldRect *target))
#define UDX_OP_PopMappingMode(X) X(int, PopMappingMode, ())                                 /* 35 */
// The argument is untyped, so caller and callee must agree, code by code, on what it points to;
// the compiler cannot check it.
#define UDX_OP_QueryCapability(X) X(int, QueryCapability, (int code, const void *argument)) /* 36 */

/* ---- Slots 37 to 48: pages, layers, groups, comments, embedded drawings, lenses ---- */
#define UDX_OP_BeginPage(X) X(int, BeginPage, ())                                         /* 37 */
#define UDX_OP_EndPage(X) X(int, EndPage, ())                                             /* 38 */
// UdxFront overrides EndLayer but not BeginLayer, so a call to BeginLayer on a UdxFront runs the
// inherited version.
#define UDX_OP_BeginLayer(X) X(int, BeginLayer, (int32_t layer))                          /* 39 */
#define UDX_OP_EndLayer(X) X(int, EndLayer, ())                                           /* 40 */
#define UDX_OP_BeginGroup(X) X(int, BeginGroup, ())                                       /* 41 */
#define UDX_OP_EndGroup(X) X(int, EndGroup, ())                                           /* 42 */
// Unlike SetThumbnail, no byte count comes with the data, so a callee has to know its extent from
// the kind or from the data itself.
#define UDX_OP_Comment(X) X(int, Comment, (const void *data, int32_t kind))               /* 43 */
#define UDX_OP_SetThumbnail(X) X(int, SetThumbnail, (const void *data, int32_t bytes))    /* 44 */
#define UDX_OP_PlayEmbeddedMetafile(X) X(int, PlayEmbeddedMetafile, (MetaStream *stream)) /* 45 */
// There are two ways back to the caller: the returned int and the word behind result.
#define UDX_OP_BeginEmbedded(X) X(int, BeginEmbedded, (int32_t key, int32_t *result))     /* 46 */
#define UDX_OP_EndEmbedded(X) X(int, EndEmbedded, (int32_t index))                        /* 47 */
// Returns void, as do Abort, SetObjectCount and DriverSlot95, so a failure in it cannot be
// reported through the return value.
#define UDX_OP_EndLensEffect(X) X(void, EndLensEffect, (uint32_t key))                    /* 48 */

/* ---- Slots 49 to 56: the device and its units ---- */
#define UDX_OP_IsReady(X) X(int, IsReady, ())             /* 49 */
// Virtual, unlike UdxFront::DeviceTypeGiven, which just reads the stored deviceType_.
#define UDX_OP_GetDeviceType(X) X(int, GetDeviceType, ()) /* 50 */
#define UDX_OP_ToDeviceUnits(X) /* 51 */                                        \
    X(int, ToDeviceUnits, (int count, const POINT *source, POINT *destination))
// Source comes before destination here as in ToDeviceUnits. The two signatures are identical, so
// mixing up the directions still compiles.
#define UDX_OP_FromDeviceUnits(X) /* 52 */                                        \
    X(int, FromDeviceUnits, (int count, const POINT *source, POINT *destination))
// Both points are writable and there is no separate output, so a caller that needs the unsnapped
// values must keep a copy.
#define UDX_OP_SnapToDevicePixels(X) X(int, SnapToDevicePixels, (POINT *first, POINT *second)) /* 53 */
#define UDX_OP_GetNativePenLimit(X) X(int, GetNativePenLimit, ())                              /* 54 */
#define UDX_OP_GetFountainSteps(X) X(int, GetFountainSteps, ())                                /* 55 */
// The previous record is an output, which lets a caller reinstall the earlier callbacks
// afterwards.
#define UDX_OP_SetHostCallbacks(X) /* 56 */                                                   \
    X(int, SetHostCallbacks, (const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous))

/* ---- Slots 57 to 60: the global transform ---- */
#define UDX_OP_SetGlobalTransfo(X) X(int, SetGlobalTransfo, (const AffineMatrix *matrix)) /* 57 */
#define UDX_OP_AddGlobalTransfo(X) X(int, AddGlobalTransfo, (const AffineMatrix *matrix)) /* 58 */
#define UDX_OP_RestoreLastGlobalTransfo(X) X(int, RestoreLastGlobalTransfo, ())           /* 59 */
// The third of the find operations that fit PopThrough; it has to keep the empty parameter list
// and the UdxDevice pointer result.
#define UDX_OP_FindTransformFilter(X) X(UdxDevice *, FindTransformFilter, ())             /* 60 */

/* ---- Slots 61 to 68: text streams and recording ---- */
#define UDX_OP_BeginTextStream(X) X(int, BeginTextStream, (int32_t word))                            /* 61 */
#define UDX_OP_EndTextStream(X) X(int, EndTextStream, ())                                            /* 62 */
// Four plain words of one type: only their position tells them apart, so a swapped pair goes
// unnoticed by the compiler.
#define UDX_OP_TextFrame(X) X(int, TextFrame, (int32_t a, int32_t b, int32_t c, int32_t d))          /* 63 */
#define UDX_OP_BeginParagraph(X) X(int, BeginParagraph, (int32_t word))                              /* 64 */
#define UDX_OP_EndParagraph(X) X(int, EndParagraph, ())                                              /* 65 */
#define UDX_OP_CharInfo(X) X(int, CharInfo, (int32_t word))                                          /* 66 */
// The data is untyped and count gives no unit, so code that stores or copies it needs to know the
// element size.
#define UDX_OP_Characters(X) X(int, Characters, (int count, const void *data, const int32_t *words)) /* 67 */
#define UDX_OP_AcceptsRecording(X) X(int, AcceptsRecording, ())                                      /* 68 */

/* ---- Slots 69 to 75: primitives in device colours ---- */
#define UDX_OP_FillPolygon(X) /* 69 */                                           \
    X(int, FillPolygon, (const POINT *points, int count, const ClrColor *color))
// Points come before the count here, the reverse of PolyCurve and DrawChars.
#define UDX_OP_DrawPolyline(X) /* 70 */                                           \
    X(int, DrawPolyline, (const POINT *points, int count, const ClrColor *color))
// The order is points, nodes, count, while PolyCurve and the pattern, bitmap and tile fills use
// count, points, nodes.
#define UDX_OP_FillPath(X) /* 71 */                                                                 \
    X(int, FillPath, (const POINT *points, const uint8_t *nodes, int count, const ClrColor *color))
// Has exactly the parameters of FillPath, so exchanging the two calls compiles and shows only in
// the drawing.
#define UDX_OP_StrokePath(X) /* 72 */                                                                 \
    X(int, StrokePath, (const POINT *points, const uint8_t *nodes, int count, const ClrColor *color))
// Pattern and tile are both untyped const pointers, so passing them in the wrong order draws no
// complaint from the compiler.
#define UDX_OP_FillPathWithPattern(X) /* 73 */                                                          \
    X(int, FillPathWithPattern, (const void *pattern, const void *tile, int count, const POINT *points, \
                                 const uint8_t *nodes, const ClrColor *color1, const ClrColor *color2,  \
                                 const WorldRect *bounds))
#define UDX_OP_FillPathWithDib(X) /* 74 */                                                           \
    X(int, FillPathWithDib, (const void *dib, int count, const POINT *points, const uint8_t *nodes,  \
                             const ClrColor *color1, const ClrColor *color2, const WorldRect *band))
// The clip path travels with the call as count, points and nodes, so the callee gets it without a
// preceding AddClippingRegion.
#define UDX_OP_DrawBitmap(X) /* 75 */                                                                  \
    X(int, DrawBitmap, (const UdxStyle *style, UdxImage *image, int kind, int clipCount,               \
                        const POINT *clipPoints, const uint8_t *clipNodes, const WorldRect *imageRect, \
                        const WorldRect *bounds, const AffineMatrix *placement, int32_t unused))

/* ---- Slots 76 to 82: fill tiles ---- */
#define UDX_OP_BeginFillTile(X) X(UdxFront *, BeginFillTile, (const FillRecord *fill)) /* 76 */
// Works on the kind of context that BeginFillTile returns. The types show the route: a UdxFront
// comes from BeginFillTile, EndFillTile turns it into a UdxImage, and FillPathWithTile and
// ReleaseFillTile take that image.
#define UDX_OP_CopyIntoContext(X) X(int, CopyIntoContext, (UdxFront *context))         /* 77 */
// Takes the context, not an image, so it is the way out for a tile that has not been through
// EndFillTile.
#define UDX_OP_DiscardFillTile(X) X(int, DiscardFillTile, (UdxFront *context))         /* 78 */
#define UDX_OP_EndFillTile(X) X(UdxImage *, EndFillTile, (UdxFront *context))          /* 79 */
#define UDX_OP_FillPathWithTile(X) /* 80 */                                                           \
    X(int, FillPathWithTile, (UdxImage *image, const void *tile, int count, const POINT *points,      \
                              const uint8_t *nodes, const WorldRect *bounds, const WorldRect *drawn))
// Takes the image from EndFillTile, so it has to come after the last FillPathWithTile that uses
// that image.
#define UDX_OP_ReleaseFillTile(X) X(int, ReleaseFillTile, (UdxImage *image))       /* 81 */
#define UDX_OP_DrawFillTileContent(X) X(int, DrawFillTileContent, (uint32_t item)) /* 82 */

/* ---- Slots 83 to 90: raw data, fill rule, halftone screens, host drawing ---- */
#define UDX_OP_WriteRawData(X) X(int, WriteRawData, (const char *text, int32_t word))          /* 83 */
#define UDX_OP_SetFillRule(X) X(int, SetFillRule, (int rule))                                  /* 84 */
// Takes no rule, so whoever implements SetFillRule must remember the earlier one for this call.
#define UDX_OP_RestoreFillRule(X) X(int, RestoreFillRule, ())                                  /* 85 */
#define UDX_OP_SetHalftoneScreen(X) X(int, SetHalftoneScreen, (const HalftoneScreen *screen))  /* 86 */
#define UDX_OP_ClearHalftoneScreen(X) X(int, ClearHalftoneScreen, ())                          /* 87 */
#define UDX_OP_CallHostProc1(X) X(int, CallHostProc1, (uint32_t item))                         /* 88 */
#define UDX_OP_CallHostProc2(X) X(int, CallHostProc2, (uint32_t item))                         /* 89 */
#define UDX_OP_DrawThroughHost(X) X(int, DrawThroughHost, (CGIContext *output, uint32_t item)) /* 90 */

/* ---- UdxOutputDriver's slots 91 to 96 ---- */
#define UDX_OP_SetDeviceMapping(X) X(int, SetDeviceMapping, (const UdxMapping *mapping)) /* 91 */
// The mapping is writable here and const in SetDeviceMapping: this call fills the caller's record.
#define UDX_OP_GetDeviceMapping(X) X(int, GetDeviceMapping, (UdxMapping *mapping))       /* 92 */
#define UDX_OP_SetColorTransform(X) X(int, SetColorTransform, (ClrChain *chain))         /* 93 */
#define UDX_OP_DriverSlot94(X) X(int, DriverSlot94, (intptr_t word))                     /* 94 */
#define UDX_OP_DriverSlot95(X) X(void, DriverSlot95, (intptr_t word))                    /* 95 */
#define UDX_OP_DriverSlot96(X) X(int, DriverSlot96, (intptr_t word))                     /* 96 */

/* Declares each named operation; the declarations are separated by semicolons and the
 * caller ends the last. */
#define UDX_VIRTUALS(...) UDX_OPS_EACH(UDX_OPS_VIRTUAL, __VA_ARGS__)
// Expands the same UDX_OP_ macros as UDX_VIRTUALS, so an override cannot drift from the base
// signature: a parameter changed in one place changes in both.
#define UDX_OVERRIDES(...) UDX_OPS_EACH(UDX_OPS_OVERRIDE, __VA_ARGS__)

// The parameters arrive with their parentheses, so placing the three parts side by side forms a
// declaration: EndPage gives "int EndPage ()". No semicolon is added, which leaves room for the
// override after it.
#define UDX_OPS_DECLARE(ret, name, params) ret name params
// The name is pasted onto UDX_OP_, and that macro then calls UDX_OPS_DECLARE. A misspelt name
// matches no macro and stays behind as text that does not compile.
#define UDX_OPS_VIRTUAL(name) virtual UDX_OP_##name(UDX_OPS_DECLARE)
// The override keyword makes the compiler reject a name that the base class does not declare
// virtual, such as one of slots 91 to 96 in a class derived from UdxDevice alone.
#define UDX_OPS_OVERRIDE(name) UDX_OP_##name(UDX_OPS_DECLARE) override

/* M on each of up to 64 arguments. The count's trailing 0 keeps the variadic part of
 * UDX_OPS_COUNT_ from ever being empty. */
#define UDX_OPS_EACH(M, ...) UDX_OPS_CAT(UDX_OPS_EACH_, UDX_OPS_COUNT(__VA_ARGS__))(M, __VA_ARGS__)
// The extra step is needed because operands of ## are not expanded first. Passing through here
// turns UDX_OPS_COUNT(...) into its number before UDX_OPS_CAT_ pastes it.
#define UDX_OPS_CAT(a, b) UDX_OPS_CAT_(a, b)
#define UDX_OPS_CAT_(a, b) a##b
// The names push the falling numbers to the right, and the 65th argument is the count. With three
// names, 64 down to 4 fill the other 61 places and 3 comes next. An empty list still counts as one
// argument.
#define UDX_OPS_COUNT(...) UDX_OPS_COUNT_(__VA_ARGS__, 64, 63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52,   \
                                          51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36,    \
                                          35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20,    \
                                          19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, \
                                          0)
// Skips 64 arguments and yields the next. With 65 names or more, n would be a name instead of a
// number, and the pasted UDX_OPS_EACH_ macro would not exist.
#define UDX_OPS_COUNT_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, \
                       _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36,  \
                       _37, _38, _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, _49, _50, _51, _52, _53,  \
                       _54, _55, _56, _57, _58, _59, _60, _61, _62, _63, _64, n, ...) n
// Ends the descent. It adds no semicolon, which is why the caller writes the last one.
#define UDX_OPS_EACH_1(M, a) M(a)
// Handles the first name and passes the rest to the macro numbered one lower. Separate macros are
// needed because the preprocessor does not expand a macro again inside its own expansion.
#define UDX_OPS_EACH_2(M, a, ...) M(a); UDX_OPS_EACH_1(M, __VA_ARGS__)
// For BeginTextGroup, EndTextGroup, PolyCurve this gives M(BeginTextGroup); then UDX_OPS_EACH_2
// with the other two, so declarations come out in the order written. For virtuals that order sets
// the slots.
#define UDX_OPS_EACH_3(M, a, ...) M(a); UDX_OPS_EACH_2(M, __VA_ARGS__)
#define UDX_OPS_EACH_4(M, a, ...) M(a); UDX_OPS_EACH_3(M, __VA_ARGS__)
#define UDX_OPS_EACH_5(M, a, ...) M(a); UDX_OPS_EACH_4(M, __VA_ARGS__)
#define UDX_OPS_EACH_6(M, a, ...) M(a); UDX_OPS_EACH_5(M, __VA_ARGS__)
#define UDX_OPS_EACH_7(M, a, ...) M(a); UDX_OPS_EACH_6(M, __VA_ARGS__)
#define UDX_OPS_EACH_8(M, a, ...) M(a); UDX_OPS_EACH_7(M, __VA_ARGS__)
#define UDX_OPS_EACH_9(M, a, ...) M(a); UDX_OPS_EACH_8(M, __VA_ARGS__)
#define UDX_OPS_EACH_10(M, a, ...) M(a); UDX_OPS_EACH_9(M, __VA_ARGS__)
#define UDX_OPS_EACH_11(M, a, ...) M(a); UDX_OPS_EACH_10(M, __VA_ARGS__)
#define UDX_OPS_EACH_12(M, a, ...) M(a); UDX_OPS_EACH_11(M, __VA_ARGS__)
#define UDX_OPS_EACH_13(M, a, ...) M(a); UDX_OPS_EACH_12(M, __VA_ARGS__)
#define UDX_OPS_EACH_14(M, a, ...) M(a); UDX_OPS_EACH_13(M, __VA_ARGS__)
#define UDX_OPS_EACH_15(M, a, ...) M(a); UDX_OPS_EACH_14(M, __VA_ARGS__)
#define UDX_OPS_EACH_16(M, a, ...) M(a); UDX_OPS_EACH_15(M, __VA_ARGS__)
#define UDX_OPS_EACH_17(M, a, ...) M(a); UDX_OPS_EACH_16(M, __VA_ARGS__)
#define UDX_OPS_EACH_18(M, a, ...) M(a); UDX_OPS_EACH_17(M, __VA_ARGS__)
#define UDX_OPS_EACH_19(M, a, ...) M(a); UDX_OPS_EACH_18(M, __VA_ARGS__)
#define UDX_OPS_EACH_20(M, a, ...) M(a); UDX_OPS_EACH_19(M, __VA_ARGS__)
#define UDX_OPS_EACH_21(M, a, ...) M(a); UDX_OPS_EACH_20(M, __VA_ARGS__)
#define UDX_OPS_EACH_22(M, a, ...) M(a); UDX_OPS_EACH_21(M, __VA_ARGS__)
#define UDX_OPS_EACH_23(M, a, ...) M(a); UDX_OPS_EACH_22(M, __VA_ARGS__)
#define UDX_OPS_EACH_24(M, a, ...) M(a); UDX_OPS_EACH_23(M, __VA_ARGS__)
#define UDX_OPS_EACH_25(M, a, ...) M(a); UDX_OPS_EACH_24(M, __VA_ARGS__)
#define UDX_OPS_EACH_26(M, a, ...) M(a); UDX_OPS_EACH_25(M, __VA_ARGS__)
#define UDX_OPS_EACH_27(M, a, ...) M(a); UDX_OPS_EACH_26(M, __VA_ARGS__)
#define UDX_OPS_EACH_28(M, a, ...) M(a); UDX_OPS_EACH_27(M, __VA_ARGS__)
#define UDX_OPS_EACH_29(M, a, ...) M(a); UDX_OPS_EACH_28(M, __VA_ARGS__)
#define UDX_OPS_EACH_30(M, a, ...) M(a); UDX_OPS_EACH_29(M, __VA_ARGS__)
#define UDX_OPS_EACH_31(M, a, ...) M(a); UDX_OPS_EACH_30(M, __VA_ARGS__)
#define UDX_OPS_EACH_32(M, a, ...) M(a); UDX_OPS_EACH_31(M, __VA_ARGS__)
#define UDX_OPS_EACH_33(M, a, ...) M(a); UDX_OPS_EACH_32(M, __VA_ARGS__)
#define UDX_OPS_EACH_34(M, a, ...) M(a); UDX_OPS_EACH_33(M, __VA_ARGS__)
#define UDX_OPS_EACH_35(M, a, ...) M(a); UDX_OPS_EACH_34(M, __VA_ARGS__)
// The long UDX_OVERRIDES list in UdxFront has 36 names and enters the descent here.
#define UDX_OPS_EACH_36(M, a, ...) M(a); UDX_OPS_EACH_35(M, __VA_ARGS__)
#define UDX_OPS_EACH_37(M, a, ...) M(a); UDX_OPS_EACH_36(M, __VA_ARGS__)
#define UDX_OPS_EACH_38(M, a, ...) M(a); UDX_OPS_EACH_37(M, __VA_ARGS__)
#define UDX_OPS_EACH_39(M, a, ...) M(a); UDX_OPS_EACH_38(M, __VA_ARGS__)
#define UDX_OPS_EACH_40(M, a, ...) M(a); UDX_OPS_EACH_39(M, __VA_ARGS__)
#define UDX_OPS_EACH_41(M, a, ...) M(a); UDX_OPS_EACH_40(M, __VA_ARGS__)
#define UDX_OPS_EACH_42(M, a, ...) M(a); UDX_OPS_EACH_41(M, __VA_ARGS__)
#define UDX_OPS_EACH_43(M, a, ...) M(a); UDX_OPS_EACH_42(M, __VA_ARGS__)
#define UDX_OPS_EACH_44(M, a, ...) M(a); UDX_OPS_EACH_43(M, __VA_ARGS__)
#define UDX_OPS_EACH_45(M, a, ...) M(a); UDX_OPS_EACH_44(M, __VA_ARGS__)
#define UDX_OPS_EACH_46(M, a, ...) M(a); UDX_OPS_EACH_45(M, __VA_ARGS__)
#define UDX_OPS_EACH_47(M, a, ...) M(a); UDX_OPS_EACH_46(M, __VA_ARGS__)
#define UDX_OPS_EACH_48(M, a, ...) M(a); UDX_OPS_EACH_47(M, __VA_ARGS__)
#define UDX_OPS_EACH_49(M, a, ...) M(a); UDX_OPS_EACH_48(M, __VA_ARGS__)
#define UDX_OPS_EACH_50(M, a, ...) M(a); UDX_OPS_EACH_49(M, __VA_ARGS__)
#define UDX_OPS_EACH_51(M, a, ...) M(a); UDX_OPS_EACH_50(M, __VA_ARGS__)
#define UDX_OPS_EACH_52(M, a, ...) M(a); UDX_OPS_EACH_51(M, __VA_ARGS__)
#define UDX_OPS_EACH_53(M, a, ...) M(a); UDX_OPS_EACH_52(M, __VA_ARGS__)
#define UDX_OPS_EACH_54(M, a, ...) M(a); UDX_OPS_EACH_53(M, __VA_ARGS__)
#define UDX_OPS_EACH_55(M, a, ...) M(a); UDX_OPS_EACH_54(M, __VA_ARGS__)
#define UDX_OPS_EACH_56(M, a, ...) M(a); UDX_OPS_EACH_55(M, __VA_ARGS__)
#define UDX_OPS_EACH_57(M, a, ...) M(a); UDX_OPS_EACH_56(M, __VA_ARGS__)
#define UDX_OPS_EACH_58(M, a, ...) M(a); UDX_OPS_EACH_57(M, __VA_ARGS__)
#define UDX_OPS_EACH_59(M, a, ...) M(a); UDX_OPS_EACH_58(M, __VA_ARGS__)
#define UDX_OPS_EACH_60(M, a, ...) M(a); UDX_OPS_EACH_59(M, __VA_ARGS__)
#define UDX_OPS_EACH_61(M, a, ...) M(a); UDX_OPS_EACH_60(M, __VA_ARGS__)
#define UDX_OPS_EACH_62(M, a, ...) M(a); UDX_OPS_EACH_61(M, __VA_ARGS__)
#define UDX_OPS_EACH_63(M, a, ...) M(a); UDX_OPS_EACH_62(M, __VA_ARGS__)
// The upper limit. Raising it takes three matching changes: another macro here, a higher number at
// the front of the list in UDX_OPS_COUNT and one more parameter before n. The 90 slots of
// UdxDevice exceed it, so they need more than one UDX_VIRTUALS list, kept in slot order.
#define UDX_OPS_EACH_64(M, a, ...) M(a); UDX_OPS_EACH_63(M, __VA_ARGS__)
// clang-format on

#endif
