// What the binary metafile player tests share: the recording device, the writer samples
// and the streams over bytes (nmxplayer_test.cpp, nmxplayer_files.cpp).
#ifndef NORVA_NMXPLAYER_TESTKIT_H
#define NORVA_NMXPLAYER_TESTKIT_H

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fills/arrfile.h"
#include "base/base.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/fonts/fonts.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/gdudraw.h"
#include "metafile/stream/mfstream.h"
#include "testsupport/msgboxes.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/mfwriters.h"
#include "metafile/players/nmxplayer.h"
#include "metafile/players/nmxreader.h"
#include "metafile/writers/nmxreftables.h"
#include "metafile/players/nmxstored.h"
#include "metafile/players/nmxtext.h"
#include "metafile/writers/nmxwriter.h"
#include "text/textengine.h"
#include "graphics/colour/colour.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/fills.h"
#include "metafile/players/metastart.h"


namespace nmxtest {

using Bytes = std::vector<uint8_t>;

/* An arrowhead record as the arrowhead library keeps it: the header, the node bytes
 * from byte 10, the points right after them, one spare byte. */
inline Bytes LibraryArrowhead(int32_t inset, const int32_t *xy, const uint8_t *nodes, uint16_t n) {
    // `pointsOffset` counts from byte 4, not from the start of the block. With three nodes it is 3
    // + 6 = 9, so the points start at byte 13, straight after nodes in bytes 10 to 12. The nodes
    // are copied after the header so that they own the bytes from 10 on, whatever `sizeof head`
    // is.
    Bytes r(ArrowheadRecordBytes(n));
    const ArrowheadHeader head{inset, n, static_cast<uint16_t>(n + 6), 0};
    std::memcpy(r.data(), &head, sizeof head);
    std::memcpy(r.data() + ARROWHEAD_HEADER_BYTES, nodes, n);
    std::memcpy(r.data() + 4 + head.pointsOffset, xy, 8u * n);
    return r;
}

/* The bytes of a memory block. */
inline Bytes BlockBytes(uint32_t handle) {
    // Works on a copy, so the bytes stay usable after the unlock. A handle that can't be locked
    // gives an empty vector, which ArrowText reports as "unlocked".
    const uint8_t *block = static_cast<const uint8_t *>(MemLock(handle, 0));
    if (!block) return {};
    Bytes b(block, block + MemGetSize(handle));
    MemUnlock(handle);
    return b;
}

/* An arrowhead block as "n:first:x,y/node ...", read as the renderers read it. */
inline std::string ArrowText(uint32_t handle) {
    // `nodes` and `points` will point into this local copy, so it has to live until the text is
    // built. The three-point arrowhead that Write makes reads "3:7620 0,0/4 -5080,2540/68
    // -5080,-2540/76".
    const Bytes block = BlockBytes(handle);
    if (block.empty()) return "unlocked";
    // The check gives the point count, and a result of zero or less ends in "bad" before any
    // pointer into the block is taken.
    const int n = GduArrowheadCheck(block.data(), static_cast<uint32_t>(block.size()));
    const uint8_t *nodes = nullptr;
    const POINT *points = nullptr;
    if (n <= 0 || !GduArrowheadData(block.data(), &nodes, &points)) return "bad";
    int32_t first = 0;
    std::memcpy(&first, block.data(), 4);
    std::string t = std::to_string(n) + ":" + std::to_string(first);
    for (int i = 0; i < n; ++i) {
        POINT p;
        // The points follow a run of single bytes, so they may start at an odd address. Copying
        // each one out avoids reading a POINT where it isn't aligned.
        std::memcpy(&p, reinterpret_cast<const uint8_t *>(points) + 8 * i, 8);
        t += " " + std::to_string(p.x) + "," + std::to_string(p.y) + "/" + std::to_string(nodes[i]);
    }
    return t;
}

/* Logs every call as a line; can be told to fail a kind of call or hide everything. */
class Recorder : public UdxDevice {
public:
    // The log is borrowed: the vector must outlive the device, and the caller reads the lines from
    // it directly.
    explicit Recorder(std::vector<std::string> *log) : log_(log) {}
    // Compared with the start of each logged line, so the text is a prefix and not a method name.
    // "EndText" fails the end of a text group, a text stream and a text object alike, and "Text"
    // catches both TextFrame and SimpleWideText. Empty fails nothing.
    std::string failKind;
    // The answer to every visibility question, whatever the rectangle. The question itself isn't
    // logged, so it leaves no trace between the drawing calls.
    int visible = 1;
    // What BeginEmbedded returns. It is kept apart from `failKind`, which has no effect on that
    // call.
    int embeddedResult = 0;

    int deviceType = 0;
    // Zero makes QueryCapability deny UDX_CAP_TEXT_STREAMS; every other capability is reported as
    // present.
    int textStreams = 0;
    int acceptsRecording = 0;
    // Handed back to the host callbacks when a lens or a container is drawn. Context fills it in,
    // since the front can only be built once the device exists.
    UdxFront *front = nullptr;
    // The callbacks last installed. While an entry is null, PolyCurve logs the object and skips
    // the matching nested drawing.
    UdxHostCallbacks host = {};

    int GetDeviceType() override { return deviceType; }
    int AcceptsRecording() override { return acceptsRecording; }
    int TextFrame(int32_t a, int32_t x, int32_t y, int32_t m) override {
        // The polygon and the matrix arrive as addresses inside 32-bit integers, so these casts
        // rely on pointers that fit in 32 bits. The same holds for the paragraph, character, layer
        // name and tint words below.
        const NmxFramePolygon *polygon = reinterpret_cast<const NmxFramePolygon *>(static_cast<intptr_t>(a));
        const AffineMatrix *matrix = reinterpret_cast<const AffineMatrix *>(static_cast<intptr_t>(m));
        std::ostringstream s;
        s << "TextFrame n=" << polygon->count;
        for (int i = 0; i < polygon->count; ++i) s << " " << polygon->points[i].x << "," << polygon->points[i].y;
        s << " at " << x << "," << y << " " << matrix->a << " " << matrix->tx;
        return Log(s.str());
    }
    int BeginParagraph(int32_t word) override {
        const TextParagraphRecord *p = reinterpret_cast<const TextParagraphRecord *>(static_cast<intptr_t>(word));
        // The record keeps its fill and outline as loose pointers. Wrapping them in a temporary
        // style lets Style print them in the same form as for any drawn object.
        const UdxStyle text = {p->fill, p->outline, nullptr, nullptr, nullptr};
        const UdxStyle bullet = {p->bulletFill, p->bulletOutline, nullptr, nullptr, nullptr};
        std::ostringstream s;
        s << "Paragraph " << p->font.face << " " << p->font.styleWord << " " << p->font.size << " "
          << p->font.reserved << " shift " << p->verticalShift << " " << p->horizontalShift << " "
          << p->charAngle << " align " << p->alignment << " spacing";
        for (int32_t v : p->spacing) s << " " << v;
        // Of the decoration lines only the one at index 4 is logged, which is the one Write gives
        // distinctive values.
        const TextDecorationLine &d = p->decorations[4];
        s << " line4 " << d.flag << "/" << d.offset << "/" << d.thickness << " tabs";
        for (int i = 0; i < p->tabs.stopCount; ++i) s << " " << p->tabs.stops[i].position << ":" << p->tabs.stops[i].kind;
        s << " bullet " << p->hasBullet << " " << p->bulletCode << " " << p->bulletFont.face << " "
          << p->bulletFont.size << " " << p->bulletVerticalShift << " " << p->bulletHorizontalShift
          << Style(&bullet) << " indents";
        for (int32_t v : p->indents) s << " " << v;
        const TextHyphenationRecord &h = p->hyphenation;
        s << " hyphens " << h.enabled << " " << h.hyphenateCapitals << " " << h.minWord << " " << h.minBefore
          << " " << h.minAfter << " " << h.zone << " trailer";
        // In Write's sample an eight-word font lies in trailer words 1 to 8, so word 2 is the face
        // and word 5 the size. Words 0 and 9 to 12 are set one by one there.
        for (int i : {0, 2, 5, 9, 10, 11, 12}) s << " " << p->trailer[i];
        // Printed last although it was built first. Style numbers two-colour patterns in the order
        // it meets them, so the bullet's pattern gets its number before the text's.
        s << Style(&text);
        return Log(s.str());
    }
    int EndParagraph() override { return Log("EndParagraph"); }
    int QueryCapability(int code, const void *) override {
        return code != UDX_CAP_TEXT_STREAMS || textStreams;  // does everything itself
    }
    int SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) override {
        // The old set is handed out before it is overwritten, so a caller can put it back later.
        // `previous` may be null, `callbacks` may not.
        if (previous) *previous = host;
        host = *callbacks;
        return 0;
    }
    int AddClippingRegion(const GduShape *r, int combine, int flag) override {
        std::ostringstream s;
        s << "Clip " << r->kind;
        // Kind 4 is the one shape described by points and nodes; any other kind is logged through
        // its four plain values.
        if (r->kind == 4) {
            for (int i = 0; i < r->count; ++i)
                s << " " << r->points[i].x << "," << r->points[i].y << ":" << int(r->nodes[i]);
        } else {
            s << " " << r->a << " " << r->b << " " << r->c << " " << r->d;
        }
        s << " " << combine << " " << flag;
        return Log(s.str());
    }
    int RemoveLastClippingRegion() override { return Log("RemoveClip"); }
    int BeginTextGroup(const UdxStyle *style, const AffineMatrix *m, const WorldRect *rect) override {
        std::ostringstream s;
        // Two matrix members, `a` and `tx`, stand for the whole matrix here. A change in the
        // others shows up only in AddGlobalTransfo, which logs six.
        s << "BeginTextGroup" << Style(style) << " " << m->a << " " << m->tx << Box(rect);
        return Log(s.str());
    }
    int EndTextGroup() override { return Log("EndTextGroup"); }
    int CharInfo(int32_t word) override {
        const TextCharInfoRecord *i =
            reinterpret_cast<const TextCharInfoRecord *>(static_cast<intptr_t>(word));
        const UdxStyle style = {i->fill, i->outline, nullptr, nullptr, nullptr};
        std::ostringstream s;
        s << "CharInfo " << i->attrFlags << " " << i->face << " " << i->styleWord << " " << i->size << " "
          << i->charAngle << Style(&style) << " " << i->horizontalShift << " " << i->verticalShift;
        return Log(s.str());
    }
    // The distinct image pointers in the order they were first drawn. The "#" number in a
    // DrawImage line is an index into this list, so a repeated number shows that the player passed
    // the same image object again.
    std::vector<UdxImage *> images;
    int DrawImage(const UdxStyle *, UdxImage *image, int kind, const WorldRect *imageRect,
                  const AffineMatrix *m, const WorldRect *bounds, int32_t, int32_t) override {
        std::ostringstream s;
        s << "DrawImage " << kind << Box(imageRect) << Box(bounds) << " " << m->tx;
        // Starts as null so that an image without a mask logs "mask=0".
        BmpImage *mask = nullptr;
        const BmpImage *b = UdxGetImageBitmapAndMask(image, &mask);
        s << " " << b->width << "x" << b->height << " type " << b->type;
        // Logs one byte per pixel, which is the whole pixel for the grey images Write draws. Its 2
        // x 2 sample gives "10 20 30 40", row 0 first.
        for (int y = 0; y < b->height; ++y)
            for (int x = 0; x < b->width; ++x) s << " " << int(*BmpPixelAddress(b, x, y));
        s << " mask=" << (mask != nullptr);
        // The search runs before the push, so a new image gets the list's current size as its
        // number: 0 for the first, 1 for the next.
        const auto seen = std::find(images.begin(), images.end(), image);
        s << " #" << (seen - images.begin());
        if (seen == images.end()) images.push_back(image);
        return Log(s.str());
    }
    int SetTextStyle(const UdxStyle *style, int32_t face, int32_t bits, int32_t size,
                     int32_t rotation) override {
        std::ostringstream s;
        s << "SetTextStyle" << Style(style) << " " << face << " " << bits << " " << size << " " << rotation;
        return Log(s.str());
    }
    int SimpleWideText(const UdxStyle *style, int32_t face, int32_t bits, int32_t size, int32_t rotation,
                       const AffineMatrix *m, const POINT *points, const uint16_t *codes, int count,
                       const WorldRect *rect) override {
        std::ostringstream s;
        // The line starts with "Text", not with the method's name; expected lines and `failKind`
        // have to use that word.
        s << "Text" << Style(style) << " " << face << " " << bits << " " << size << " " << rotation << " "
          << m->a;
        for (int i = 0; i < count; ++i) s << " " << codes[i] << "@" << points[i].x << "," << points[i].y;
        s << Box(rect);
        return Log(s.str());
    }
    int Characters(int count, const void *data, const int32_t *words) override {
        std::ostringstream s;
        s << "Characters";
        // The data is read as signed 16-bit codes, each paired with one word: codes 72 and 105
        // with words 65 and -2 give "72/65 105/-2".
        for (int i = 0; i < count; ++i) s << " " << static_cast<const int16_t *>(data)[i] << "/" << words[i];
        return Log(s.str());
    }
    int IsRectVisible(const WorldRect *) override { return visible; }
    int BeginPage() override { return Log("BeginPage"); }
    int EndPage() override { return Log("EndPage"); }
    int BeginLayer(int32_t name) override {
        return Log("BeginLayer " + std::string(reinterpret_cast<const char *>(static_cast<intptr_t>(name))));
    }
    int EndLayer() override { return Log("EndLayer"); }
    int BeginGroup() override { return Log("BeginGroup"); }
    int EndGroup() override { return Log("EndGroup"); }
    int Comment(const void *data, int32_t kind) override {
        // The data must end in a zero byte, as it is turned into a string without a length. The
        // number after it is 4 for "abc" and 7 for "inside" in Write's expected lines: the text's
        // length with its terminator.
        return Log("Comment " + std::string(static_cast<const char *>(data)) + " " + std::to_string(kind));
    }
    // Logs the curve first, then lets the host draw what belongs to it. Lines from such a nested
    // replay therefore stand between the "PolyCurve" line and the "Beneath" or "Container" line
    // that closes it.
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                  const WorldRect *bounds, WorldRect *) override {
        std::ostringstream s;
        s << "PolyCurve" << Style(style) << " n=" << count;
        for (int i = 0; i < count; ++i) s << " " << points[i].x << "," << points[i].y << ":" << int(nodes[i]);
        s << Box(bounds);
        if (style && style->lens) {
            const NmxLensAttribute *lens = reinterpret_cast<const NmxLensAttribute *>(style->lens);
            s << " lens " << int(lens->kind) << " " << lens->factor;
        }
        // The result is kept because the nested drawing logs more lines. What the player gets back
        // depends on the curve's own line, not on the lines that follow it.
        const int r = Log(s.str());
        if (style && style->lens && host.item2) {
            // What lies beneath the lens, drawn once more.
            const uint32_t key = reinterpret_cast<const NmxLensAttribute *>(style->lens)->key;
            // The callback runs while the argument is being built, so everything it draws is
            // logged ahead of this line. The number is the callback's result.
            Log("Beneath " + std::to_string(host.item2(front, key, host.userData)));
        }
        if (style && style->container && host.item1) {
            const NmxContainerRef *ref = static_cast<const NmxContainerRef *>(style->container);
            // The container's procedure is replayed through the host. For Write's page this gives
            // "Comment inside 7" and then "Container 2 1": procedure 2, result 1.
            const int drawn = host.item1(front, static_cast<uint32_t>(ref->procedure), host.userData);
            Log("Container " + std::to_string(ref->procedure) + " " + std::to_string(drawn));
        }
        return r;
    }
    int Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t radius,
                  int32_t rotation, const WorldRect *bounds, WorldRect *) override {
        std::ostringstream s;
        s << "Rectangle" << Style(style) << " " << cx << " " << cy << " " << w << " " << h << " " << radius
          << " " << rotation << Box(bounds);
        return Log(s.str());
    }
    int Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t a0, int32_t a1,
                int32_t pie, int32_t rotation, const WorldRect *bounds, WorldRect *) override {
        std::ostringstream s;
        // The pie flag is logged before the rotation. With angles 1000000, 2000000 and 3000000 and
        // the flag 1, the line reads "1000000 2000000 1 3000000".
        s << "Ellipse" << Style(style) << " " << cx << " " << cy << " " << w << " " << h << " " << a0 << " "
          << a1 << " " << pie << " " << rotation << Box(bounds);
        return Log(s.str());
    }
    int DrawChars(int count, const uint16_t *codes, const POINT *points) override {
        std::ostringstream s;
        s << "DrawChars";
        for (int i = 0; i < count; ++i) s << " " << codes[i] << "@" << points[i].x << "," << points[i].y;
        return Log(s.str());
    }
    int PushMappingMode(const WorldRect *a, const WorldRect *b) override {
        return Log("PushMapping" + Box(a) + Box(b));
    }
    int PopMappingMode() override { return Log("PopMapping"); }
    int AddGlobalTransfo(const AffineMatrix *m) override {
        // The members are printed as a, b, tx, c, d, ty, so a doubled x scale with a shift of
        // 25400 reads "2 0 25400 0 1 0".
        std::ostringstream s;
        s << "AddTransfo " << m->a << " " << m->b << " " << m->tx << " " << m->c << " " << m->d << " "
          << m->ty;
        return Log(s.str());
    }
    int RestoreLastGlobalTransfo() override { return Log("RestoreTransfo"); }
    int PushTint(int32_t tint) override {
        const ClrXform *x = reinterpret_cast<const ClrXform *>(static_cast<intptr_t>(tint));
        std::ostringstream s;
        // The procedure is logged only as present or not, since its address would tie the expected
        // text to one build of the program.
        s << "PushTint " << x->key << " " << int(x->kind) << " " << x->red1 << " " << x->green1 << " " << x->blue1
          << " " << x->red2 << " " << x->amount << " " << x->weight << " " << (x->apply != nullptr);
        return Log(s.str());
    }
    int PopTint() override { return Log("PopTint"); }
    int BeginTextStream(int32_t word) override { return Log("BeginTextStream " + std::to_string(word)); }
    int EndTextStream() override { return Log("EndTextStream"); }
    int BeginTextObject(void *tag) override {
        // The tag is a number carried in a pointer and is printed as one, without being followed.
        return Log("BeginTextObject " + std::to_string(reinterpret_cast<intptr_t>(tag)));
    }
    int EndTextObject() override { return Log("EndTextObject"); }
    int ClearClipping() override { return Log("ClearClipping"); }
    int BeginEmbedded(int32_t key, int32_t *result) override {
        *result = 0;
        // The result of Log is dropped on purpose of the return below: the line is recorded, and
        // `embeddedResult` alone decides what the player sees.
        Log("BeginEmbedded " + std::to_string(key));
        return embeddedResult;
    }
    int EndEmbedded(int32_t) override { return Log("EndEmbedded"); }

private:
    // Each logging method returns through here, apart from the few that keep their own result. The
    // line is stored before the failure is decided, so a failed call still appears in the log. The
    // test for an empty `failKind` is needed because an empty prefix would match every line.
    int Log(const std::string &line) {
        log_->push_back(line);
        return !failKind.empty() && line.compare(0, failKind.size(), failKind) == 0 ? UDX_ERR_FAILED : 0;
    }
public:
    // Starts with a blank so that it can be appended to any line. A null rectangle reads " []",
    // which keeps it apart from one whose sides are zero.
    static std::string Box(const WorldRect *r) {
        if (!r) return " []";
        return " [" + std::to_string(r->left) + " " + std::to_string(r->top) + " " +
               std::to_string(r->right) + " " + std::to_string(r->bottom) + "]";
    }
    // The distinct pattern handles in the order Style first met them. It serves two-colour fills
    // as `images` serves drawn images: the same "#" number means the same memory block.
    std::vector<MemHandle> patterns;
    // Grows with every outline logged, repeats included, and the start arrowhead goes in before
    // the end one.
    std::vector<Bytes> arrowBlocks;  // the bytes of every arrowhead block the outlines name
    // Turns a style into text for the log and also collects its patterns and arrowheads, so
    // calling it twice for one object changes those lists. A null style, or one without fill and
    // outline, gives an empty string. A fill type without a branch of its own is read as a uniform
    // colour.
    std::string Style(const UdxStyle *s) {
        std::ostringstream o;
        if (s && s->fill && s->fill->type == FILL_POSTSCRIPT) {
            const PostScriptFill &p = s->fill->postScript;
            // Starts out empty, so an atom that can't be found logs an empty name.
            char name[160] = "";
            GetAtomNameA(p.procedure, name, sizeof name);
            o << " postscript=" << name;
            for (int i = 0; i < p.paramCount; ++i) o << " " << p.params[i];
        } else if (s && s->fill && (s->fill->type == FILL_VECTOR || s->fill->type == FILL_TEXTURE)) {
            // Textures share the tile part with vector patterns, so a texture logs its description
            // first and then the same "pattern=" fields.
            const TiledFill &t = s->fill->tiled;
            if (s->fill->type == FILL_TEXTURE) {
                const TextureSpec &d = s->fill->texture.description;
                o << " texture=" << d.reserved << "/" << d.resolution << "/" << d.maxTileWidth << "/"
                  << d.library << "/" << d.texture << "/" << d.style << "/" << d.paramCount << "/"
                  << d.params[1][3];
            }
            o << " pattern=" << t.tileData << "/" << t.tileWidth << "/" << t.tileHeight << "/" << t.firstX
              << "/" << t.tileFlags << "/" << t.pictureRect[0] << "," << t.pictureRect[1] << ","
              << t.pictureRect[2] << "," << t.pictureRect[3];
        } else if (s && s->fill && (s->fill->type == FILL_MONOBITMAP1 || s->fill->type == FILL_MONOBITMAP2)) {
            // The pattern is the fills' packed block (a 48-byte header, rows from the top
            // padded to 16 bits): its size and its rows' first bytes from the bottom.
            const TwoColorPatternFill &t = s->fill->twoColor;
            // The lock may fail: the block part is then left out, while the sizes, colours and the
            // pattern number are still logged.
            const uint8_t *block = static_cast<const uint8_t *>(MemLock(t.pattern, 0));
            o << " twocolour=" << s->fill->type << "/" << t.tileWidth << "/" << t.tileHeight << "/" << t.firstX << "/"
              << int(t.foreground.comp[2]) << "/" << int(t.background.comp[1]);
            if (block) {
                int32_t size = 0, width = 0, height = 0;
                std::memcpy(&size, block, 4);
                std::memcpy(&width, block + 4, 4);
                std::memcpy(&height, block + 8, 4);
                // Rounds a row of one-bit pixels up to whole 16-bit words, in bytes: width 8 gives
                // 23 / 16 * 2 = 2, width 17 gives 32 / 16 * 2 = 4.
                const int32_t rowBytes = (width + 15) / 16 * 2;
                o << " block" << size << " " << width << "x" << height << " rows";
                // The rows are stored from the top, so counting down from the last one logs them
                // from the bottom. For eight rows of two bytes the first byte read is 48 + 2 * 7 =
                // 62.
                for (int y = height - 1; y >= 0; --y) o << " " << int(block[48 + rowBytes * y]);
                MemUnlock(t.pattern);
            }
            const auto seen = std::find(patterns.begin(), patterns.end(), t.pattern);
            o << " #" << (seen - patterns.begin());
            if (seen == patterns.end()) patterns.push_back(t.pattern);
        } else if (s && s->fill && s->fill->type == FILL_FOUNTAIN) {
            const FountainFill &f = s->fill->fountain;
            o << " fountain=" << f.kind << "/" << f.edgePad << "/" << f.angle << "/" << f.centreX << "/"
              << f.centreY << "/" << f.steps << "/" << f.blend << "/" << f.midPointSwitch << "/"
              << f.midPoint;
            // Of each stop's colour only the red component is logged, so a red of 200 at position
            // 0 reads "200@0".
            for (int i = 0; i < f.stopCount; ++i)
                o << " " << int(f.stops[i].color.comp[2]) << "@" << f.stops[i].position;
        } else if (s && s->fill) {
            // The components are printed from index 2 down to 0, which gives red, green, blue:
            // pure red reads "255,0,0".
            const ClrColor &c = s->fill->uniform.color;
            o << " fill=" << s->fill->type << ":" << c.model << "/" << int(c.comp[2]) << "," << int(c.comp[1])
              << "," << int(c.comp[0]);
        }
        if (s && s->outline) {
            const OutlineRecord &l = *s->outline;
            o << " outline=" << l.flags << "/" << l.width << "/" << l.stretch << "/" << int(l.color.comp[2])
              << "/" << l.dashCount;
            // The raw bytes are kept beside the text because ArrowText shows the decoded values
            // only and can't reveal a difference in the rest of the block.
            for (uint32_t arrow : {l.startArrow, l.endArrow})
                if (arrow) arrowBlocks.push_back(BlockBytes(arrow));
            if (l.startArrow) o << " start=" << ArrowText(l.startArrow);
            if (l.endArrow) o << " end=" << ArrowText(l.endArrow);
        }
        return o.str();
    }
    std::vector<std::string> *log_;
};

// A recorder and the front that drives it, wired to each other. The member order matters: the
// recorder takes the address of `log`, and `front` is built from `device`. As the recorder then
// holds the addresses of both `log` and `front`, a Context has to stay where it was constructed.
struct Context {
    std::vector<std::string> log;
    Recorder *device = new Recorder(&log);
    UdxFront front{device};
    Context() { device->front = &front; }
};

using gdudraw::Rgb;

/* A coordinate after a trip through the variant. */
inline int32_t Trip(int32_t v, int wide) { return wide ? v : (v / 254) * 254; }

// A finished metafile with the log its replay should leave. Write fills both side by side, so a
// record added there needs its expected line in the same place.
struct Sample {
    Bytes bytes;
    std::vector<std::string> expected;  // the calls of page 1
    Bytes arrow;                        // the start arrowhead of the page's outlines
};

inline Bytes ReadAll(HMMIO h) {
    // Seeking to the end yields the size. A failed seek returns -1, which the checks below turn
    // into an empty result.
    const LONG size = mmioSeek(h, 0, SEEK_END);
    Bytes b(size > 0 ? size : 0);
    // The first seek left the position at the end, so without this one the read would find
    // nothing.
    mmioSeek(h, 0, SEEK_SET);
    if (size > 0) mmioRead(h, reinterpret_cast<HPSTR>(b.data()), size);
    return b;
}

/* A writer of the variant into a new memory stream. */
inline NmxWriter *NewWriter(MetaStream *m, NmxRefTables *tables, int wide, int platform) {
    // The caller deletes the writer, and keeps the stream and the tables alive for as long as it
    // writes. A stream that fails to open is reported, but the function goes on and still returns
    // a writer.
    EXPECT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, m));
    NmxWriterOptions options = {};
    options.platform = platform;
    if (wide) return new NmxWriter32(*m, tables, nullptr, &options);
    return new NmxWriter16(*m, tables, nullptr, &options);
}

/* An 8 x 8 one-bit device-independent bitmap file whose row y (from the bottom) has
 * bit y set: file header, information header, two palette entries, 4-byte rows. */
inline Bytes OneBitPattern() {
    Bytes b;
    // Low byte first, as bitmap files want it; `u32` builds on this by writing the low half before
    // the high one.
    auto u16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Where the pixels start: 14 + 40 bytes of headers and two 4-byte palette entries make 62.
    // Eight rows of four bytes follow, so the whole file is 94 bytes.
    const uint32_t bits = 14 + 40 + 8;
    // Stored low byte first, this becomes the letters "BM" that open a bitmap file.
    u16(0x4D42);
    u32(bits + 32);
    u32(0);
    u32(bits);
    u32(40);
    u32(8);
    u32(8);
    u16(1);
    u16(1);
    u32(0);
    u32(32);
    u32(2835);
    u32(2835);
    u32(2);
    u32(0);
    u32(0x000000);
    u32(0xFFFFFF);
    // The set bit is in the first byte of the row and the other three bytes are padding. Row 3 is
    // 8, 0, 0, 0, and the rows together log as "1 2 4 8 16 32 64 128".
    for (int y = 0; y < 8; ++y) u32(1u << y);
    return b;
}

/* Records a page of every kind the player replays; `extra` more poly curves (for the
 * failure limit). */
inline Sample Write(int wide, int platform, int extra = 0, bool recursive = false) {
    // Goes through the page record by record, pairing each writer call with the line the recorder
    // should log. The expected text depends on `wide`, because narrow files cut coordinates to
    // multiples of 254 and drop some fields. After the page come the blocks it refers to, then the
    // tables, the indexes and the header's final values.
    Sample s;
    MetaStream m;
    NmxRefTables tables;
    NmxWriter *w = NewWriter(&m, &tables, wide, platform);
    int bad = 0;
    // Counts failed calls instead of stopping at them. The sum is checked once at the end, so
    // every call has to go through here, or add to `bad` itself, to be noticed.
    auto ok = [&](int r) { bad += r != NMX_OK; };
    auto box = [&](const int32_t b[4]) {
        return " [" + std::to_string(Trip(b[0], wide)) + " " + std::to_string(Trip(b[1], wide)) + " " +
               std::to_string(Trip(b[2], wide)) + " " + std::to_string(Trip(b[3], wide)) + "]";
    };
    // Set by WriteHeader and needed again by PatchHeader, which completes the header when the
    // offsets are known.
    int32_t field = -1;
    ok(w->OpenFile());
    ok(w->WriteHeader(7, &field));
    ok(w->WriteColourManagement());
    const int32_t extent[4] = {-100, 2000, 3000, -50};
    ok(w->WriteExtent(extent));
    int page = 0;
    ok(w->BeginPage(nullptr, nullptr, &page));
    // The player announces the page to the device as embedded object 0 before the page itself
    // begins, though the writer made no such call.
    s.expected = {"BeginEmbedded 0", "BeginPage"};
    ok(w->Comment("abc", 0));
    s.expected.push_back("Comment abc 4");
    int layer = 0;
    ok(w->BeginLayer("Roads", 5, 6, nullptr, nullptr, &layer));
    s.expected.push_back("BeginLayer Roads");
    // An embedded object inside the layer: its marker must not be taken for the layer.
    ok(w->BeginEmbedded(7, 8));  // the player skips embedded markers
    ok(w->EndEmbedded());
    ok(w->EndLayer(7, 8));
    s.expected.push_back("EndLayer");
    ok(w->BeginGroup());
    s.expected.push_back("BeginGroup");
    const FillRecord red = [] {
        FillRecord f = {};
        f.type = FILL_UNIFORM;
        f.uniform.color = Rgb(255, 0, 0);
        return f;
    }();
    OutlineRecord outline = {};
    outline.flags = 2 | OUTLINE_DASHED;
    outline.width = 2540;
    outline.stretch = 100;
    MtxIdentity(&outline.transform);
    outline.color = Rgb(9, 8, 7);
    outline.dashCount = 2;
    outline.dashes[0] = 3;
    outline.dashes[1] = 1;
    // A start arrowhead of three points in the library's layout: the block goes through
    // the file and back.
    const int32_t arrowXY[6] = {0, 0, -5080, 2540, -5080, -2540};
    const uint8_t arrowNodes[3] = {4, 68, 68 + 8};
    // The block is also kept in the sample, so that it can be held against the bytes in the
    // recorder's `arrowBlocks` after a replay.
    s.arrow = LibraryArrowhead(7620, arrowXY, arrowNodes, 3);
    void *arrowAddress = nullptr;
    MemHandle arrow = 0;
    // Without the memory the outline keeps a zero handle, and the log would then lack the "start="
    // part that the expected lines contain.
    if (MemAllocLock(&arrow, &arrowAddress, static_cast<uint32_t>(s.arrow.size()))) {
        std::memcpy(arrowAddress, s.arrow.data(), s.arrow.size());
        MemUnlock(arrow);
        outline.startArrow = arrow;
    }
    // Has to follow the format of ArrowText exactly. The inset and all coordinates are multiples
    // of 254 (7620 is 30 * 254), so both variants give the same text.
    std::string arrowText = "3:" + std::to_string(Trip(7620, wide));
    for (int i = 0; i < 3; ++i)
        arrowText += " " + std::to_string(Trip(arrowXY[2 * i], wide)) + "," +
                     std::to_string(Trip(arrowXY[2 * i + 1], wide)) + "/" + std::to_string(arrowNodes[i]);
    NmxStyle style;
    style.fill = &red;
    style.outline = &outline;
    // Must match Recorder::Style: fill type 1, colour model 5 and the components, then the
    // outline's flags, width, stretch, red component and dash count.
    const std::string styleText = " fill=1:5/255,0,0 outline=" + std::to_string(outline.flags) +
                                  "/2540/100/9/2 start=" + arrowText;
    // 1000 is chosen so that narrow files change it: 1000 / 254 is 3, and 3 * 254 gives 762. The
    // 50800 is 200 * 254 and comes back whole.
    const int32_t b1[4] = {1000, 50800, 50800, 1000};
    const int32_t pts[8] = {1000, 1000, 50800, 1000, 50800, 50800, 1000, 50800};
    const uint8_t nodes[4] = {0, 1, 1, 1};
    // The bound is inclusive, so the default `extra` of 0 still writes one curve.
    for (int k = 0; k <= extra; ++k) {
        ok(w->PolyCurve(style, pts, nodes, 4, b1, 0));
        std::string line = "PolyCurve" + styleText + " n=4";
        for (int i = 0; i < 4; ++i)
            line += " " + std::to_string(Trip(pts[2 * i], wide)) + "," +
                    std::to_string(Trip(pts[2 * i + 1], wide)) + ":" + std::to_string(nodes[i]);
        s.expected.push_back(line + box(b1));
    }
    const int32_t corners[4] = {2540, 5080, 25400, 12700};
    ok(w->Rectangle(style, corners, 1270, 45000000, b1, 0));
    s.expected.push_back("Rectangle" + styleText + " " + std::to_string(Trip(2540, wide)) + " " +
                         std::to_string(Trip(5080, wide)) + " " + std::to_string(Trip(25400, wide)) + " " +
                         std::to_string(Trip(12700, wide)) + " " + std::to_string(Trip(1270, wide)) +
                         " 45000000" + box(b1));
    NmxStyle fillOnly;
    fillOnly.fill = &red;
    const int32_t centre[2] = {25400, 25400}, radii[2] = {12700, 6350},
                  angles[3] = {1000000, 2000000, 3000000};
    ok(w->Ellipse(fillOnly, centre, radii, angles, 1, b1, 0));
    s.expected.push_back("Ellipse fill=1:5/255,0,0 25400 25400 12700 " + std::to_string(Trip(6350, wide)) +
                         " 1000000 2000000 1 3000000" + box(b1));
    ok(w->EndGroup(b1, 0, 0));
    s.expected.push_back("EndGroup");
    // Two rectangles in one array. In narrow files the second one shrinks: 100 becomes 0 and 5000
    // becomes 19 * 254 = 4826.
    const int32_t rects[8] = {0, 25400, 25400, 0, 100, 5000, 5000, 100};
    ok(w->PushMappingMode(rects));
    s.expected.push_back("PushMapping" + box(rects) + box(rects + 4));
    ok(w->PopMappingMode());
    s.expected.push_back("PopMapping");
    AffineMatrix shift;
    MtxIdentity(&shift);
    shift.a = 2;
    shift.tx = 25400;
    ok(w->GlobalTransfo(0, &shift));
    s.expected.push_back("AddTransfo 2 0 25400 0 1 0");
    ok(w->GlobalTransfo(2, nullptr));
    s.expected.push_back("RestoreTransfo");
    const int16_t codes[3] = {72, 105, 33};
    // Each value is a multiple of 254, so the expected text can spell the positions out for both
    // variants.
    const int32_t at[6] = {0, 0, 2540, 254, 5080, -254};
    ok(w->DrawChars(3, codes, at));
    s.expected.push_back("DrawChars 72@0,0 105@2540,254 33@5080,-254");
    // Values equal to their index show which slots come back: slot 0 is the key, 3 to 5 the first
    // colour, 6 the second colour's red and 9 the amount.
    const int32_t tint[12] = {77, 0, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    ok(w->PopTint());  // no tint pushed yet: the player pops nothing
    ok(w->PushTint(2, tint));
    // Kind, first colour and amount in both forms, the second colour in 32-bit files only;
    // the colour library derives the weight and the procedure.
    s.expected.push_back(std::string("PushTint 77 2 3 4 5 ") + (wide ? "6 9" : "0 9") + " 2 1");
    ok(w->PopTint());
    s.expected.push_back("PopTint");
    ok(w->BeginTextStream(1));
    s.expected.push_back("BeginTextStream 1");
    ok(w->EndTextStream(b1, 0, 0, 0));
    s.expected.push_back("EndTextStream");
    ok(w->BeginTextObject(3));
    s.expected.push_back("BeginTextObject 3");
    ok(w->EndTextObject());
    s.expected.push_back("EndTextObject");
    int32_t jump = -1;
    // Leaves a jump with an open target, which PatchJump closes after the skipped comment. The
    // next record replayed is ClearClipping, hence no expected line for the comment.
    ok(w->JumpAbsolute(&jump));
    ok(w->Comment("skipped", 0));  // jumped over
    ok(w->PatchJump(jump));
    ok(w->ClearClipping());
    s.expected.push_back("ClearClipping");
    NmxClipShape clip = {};
    clip.kind = 3;
    clip.values[0] = 2540;
    clip.values[1] = 50800;
    clip.values[2] = 25400;
    clip.values[3] = 5080;
    ok(w->AddClippingRegion(clip, 0, 1));
    s.expected.push_back("Clip 3 2540 50800 25400 5080 0 1");
    clip.kind = 4;
    clip.points = pts;
    clip.nodes = nodes;
    // Uses only the first three of the four points in `pts`; the expected line stops after
    // 50800,50800.
    clip.count = 3;
    ok(w->AddClippingRegion(clip, 1, 0));
    s.expected.push_back("Clip 4 " + std::to_string(Trip(1000, wide)) + "," +
                         std::to_string(Trip(1000, wide)) + ":0 50800," + std::to_string(Trip(1000, wide)) +
                         ":1 50800,50800:1 1 0");
    ok(w->RemoveLastClippingRegion());
    s.expected.push_back("RemoveClip");
    // The first word has bits above the low 16, and only those low 16 come back: 0x10041 is logged
    // as 0x41, which is 65. The -2 fits in 16 signed bits and survives.
    const int32_t words[2] = {0x10041, -2};
    ok(w->Characters(2, codes, words));
    s.expected.push_back("Characters 72/65 105/-2");
    // A fountain fill (16-bit files keep no mid-point: 1 and 50 come back).
    FillRecord fountain = {};
    fountain.type = FILL_FOUNTAIN;
    fountain.fountain.kind = 2;
    fountain.fountain.edgePad = 5;
    fountain.fountain.angle = 45000000;
    fountain.fountain.centreX = 10;
    fountain.fountain.centreY = -20;
    fountain.fountain.steps = 12;
    fountain.fountain.blend = 1;
    fountain.fountain.midPointSwitch = 1;
    fountain.fountain.midPoint = 60;
    fountain.fountain.stopCount = 2;
    fountain.fountain.stops[0] = {Rgb(200, 0, 0), 0, 0};
    fountain.fountain.stops[1] = {Rgb(10, 0, 0), 100, 0};
    NmxStyle blended;
    blended.fill = &fountain;
    ok(w->Rectangle(blended, corners, 0, 0, b1, 0));
    s.expected.push_back("Rectangle fountain=2/5/45000000/10/-20/12/1/1/" + std::string(wide ? "60" : "50") +
                         " 200@0 10@100 " + std::to_string(Trip(2540, wide)) + " " +
                         std::to_string(Trip(5080, wide)) + " " + std::to_string(Trip(25400, wide)) + " " +
                         std::to_string(Trip(12700, wide)) + " 0 0" + box(b1));
    // A vector pattern with its tile in per cent of the object: 16-bit files give the
    // per cent back, 32-bit files the size the writer stored.
    FillRecord pattern = {};
    pattern.type = FILL_VECTOR;
    // This is the writer's key for the cell procedure and does not return. The player supplies the
    // procedure's number in the table instead, which is 1 for both this pattern and the texture
    // below.
    pattern.tiled.tileData = 4242;
    pattern.tiled.tileWidth = 50;
    pattern.tiled.tileHeight = 25;
    pattern.tiled.firstX = 7;
    pattern.tiled.tileFlags = FILL_TILE_RELATIVE | 1;
    const int32_t picture[4] = {0, 2540, 2540, 0};
    std::memcpy(pattern.tiled.pictureRect, picture, sizeof picture);
    NmxStyle patterned;
    patterned.fill = &pattern;
    // The pattern's tile is 50 by 25 per cent of this box: 508000 gives 254000 and 127000, the
    // sizes expected from wide files.
    const int32_t twoInches[4] = {0, 508000, 508000, 0};
    const int32_t diagonal[4] = {0, 0, 508000, 508000};
    const uint8_t line[2] = {0, 1};
    ok(w->PolyCurve(patterned, diagonal, line, 2, twoInches, 0));
    s.expected.push_back(std::string("PolyCurve pattern=1/") + (wide ? "254000/127000" : "50/25") +
                         "/7/5/0,2540,2540,0" + " n=2 0,0:0 508000,508000:1" + box(twoInches));
    // A texture (the same cell procedure): its tile is never relative; the description
    // comes back whole.
    FillRecord texture = pattern;
    texture.type = FILL_TEXTURE;
    texture.tiled.tileWidth = 25400;
    texture.tiled.tileHeight = 12700;
    // Clears the relative flag inherited from the pattern, so both variants return the tile size
    // as given.
    texture.tiled.tileFlags = 1;
    TextureSpec &desc = texture.texture.description;
    desc.reserved = 1;
    desc.resolution = 300;
    desc.maxTileWidth = 64;
    std::strcpy(desc.library, "Samples");
    std::strcpy(desc.texture, "Clouds");
    std::strcpy(desc.style, "Soft");
    desc.paramCount = 2;
    desc.params[1][3] = -9;
    NmxStyle textured;
    textured.fill = &texture;
    ok(w->PolyCurve(textured, diagonal, line, 2, twoInches, 0));
    s.expected.push_back(
        "PolyCurve texture=1/300/64/Samples/Clouds/Soft/2/-9 pattern=1/25400/12700/7/1/0,2540,2540,0"
        " n=2 0,0:0 508000,508000:1" +
        box(twoInches));
    // A PostScript fill names its procedure; the player finds it by that name.
    FillRecord postScript = {};
    postScript.type = FILL_POSTSCRIPT;
    // The fill holds an atom, not text. The recorder turns the atom it receives back into a name,
    // so the comparison doesn't depend on the atom's number.
    postScript.postScript.procedure = AddAtomA("F/Hatch");
    postScript.postScript.paramCount = 3;
    postScript.postScript.params[0] = 5;
    postScript.postScript.params[1] = -6;
    postScript.postScript.params[2] = 7;
    NmxStyle described;
    described.fill = &postScript;
    ok(w->PolyCurve(described, diagonal, line, 2, twoInches, 0));
    s.expected.push_back("PolyCurve postscript=F/Hatch 5 -6 7 n=2 0,0:0 508000,508000:1" + box(twoInches));
    // A text group keeps its attribute bundle until it ends.
    ok(w->BeginTextGroup(fillOnly, &shift, b1, 0));
    s.expected.push_back("BeginTextGroup fill=1:5/255,0,0 2 25400" + box(b1));
    // Text in the default face; the driver hands the writer the style word with its
    // seven bit fields in the stored order.
    int face = 0;
    uint32_t faceStyle = 0;
    FMGetDefaultFace(&face, &faceStyle);
    // Moves the top bits to the bottom, field by field: widths 1, 2, 2, 3, 3 and 3 go to bits 0,
    // 1, 3, 5, 8 and 11, and the low 18 bits go to bit 14. 0x80000001 becomes 0x4001. The expected
    // lines use the plain `faceStyle`, so the player has to undo this.
    auto stored = [](uint32_t v) {
        return v >> 31 | ((v >> 29) & 3u) << 1 | ((v >> 27) & 3u) << 3 | ((v >> 24) & 7u) << 5 |
               ((v >> 21) & 7u) << 8 | ((v >> 18) & 7u) << 11 | (v & 0x3FFFFu) << 14;
    };
    const NmxFontRef font = {face, stored(faceStyle), 0, 0, 0, 0, 0, 25400};
    ok(w->SetCharStyle(fillOnly, font, 900000, b1, 0));
    const std::string faceText = " " + std::to_string(face) + " " + std::to_string(faceStyle) + " 25400";
    s.expected.push_back("SetTextStyle fill=1:5/255,0,0" + faceText + " 900000");
    // No matrix is given, yet the expected line has a 1 after the rotation: the device receives a
    // matrix whose `a` is 1.
    ok(w->SimpleWideText(style, font, 0, nullptr, 3, codes, at, b1, 0));
    s.expected.push_back("Text" + styleText + faceText + " 0 1 72@0,0 105@2540,254 33@5080,-254" + box(b1));
    ok(w->CharInfo(0xFF, &font, 4500000, style, 254, -508, b1, 0));
    s.expected.push_back("CharInfo 255" + faceText + " 4500000" + styleText + " 254 -508");
    ok(w->EndTextGroup());
    s.expected.push_back("EndTextGroup");
    // A text frame and a paragraph with every part of its format.
    const int32_t frame[4] = {2540, 5080, 25400, -254}, pair[2] = {508, 762};
    ok(w->TextFrame(2, frame, pair, &shift));
    s.expected.push_back("TextFrame n=2 2540,5080 25400,-254 at 508,762 2 25400");
    TextFormatRecord format = {};
    format.font = {0, face, 0, 0, 25400, stored(faceStyle), 0, 0};
    format.verticalShift = 762;
    format.horizontalShift = -508;
    format.charAngle = 900000;
    format.alignment = 2;
    // The spacing words are logged in the order character, boundary, word, line, before, and so
    // on. The 0 after 50000 is the one spacing value this sample leaves unset.
    format.charSpacing = format.boundarySpacing = 100000;
    format.wordSpacing = 200000;
    format.lineSpacing = 1000000;
    format.spaceBefore = 50000;
    format.maxCharSpacing = 2000000;  // what 16-bit files give back
    format.minWordSpacing = 600000;
    format.maxWordSpacing = 3000000;
    format.spacingUnit = 2;
    // Only wide files return these three numbers. For narrow ones the expected line has
    // 0/845455/45455, whatever is written here.
    format.decorations[4] = {1, 123456, 7890};
    format.tabs.stopCount = 2;
    // A stop is written as kind, then position, but logged the other way round, as "25400:1".
    format.tabs.stops[0] = {0, 1, 25400};
    format.tabs.stops[1] = {0, 3, 50800};
    format.bullet.present = 1;
    format.bullet.font = format.font;
    format.bullet.code = 8226;
    format.bullet.attr2 = 254;
    const int32_t indents[4] = {254, 508, 762, 1016};
    std::memcpy(format.indents, indents, sizeof indents);
    // These don't come back as written: the expected line has 1 0 6 3 2 2540. The second flag
    // turns from 1 to 0, the word length 5 becomes 6 and the first of the two 2s becomes 3.
    format.hyphenation = {1, 1, 5, 2, 2, 2540};
    format.trailer[0] = 1;
    // Fills trailer words 1 to 8, so words 9 to 12 can be set separately below. Narrow files
    // return zeros for the logged trailer words.
    std::memcpy(&format.trailer[1], &format.font, sizeof format.font);
    format.trailer[9] = 254;
    format.trailer[10] = 508;
    format.trailer[11] = 100000;
    format.trailer[12] = 762;
    ok(w->BeginParagraph(format, fillOnly, fillOnly, 0));
    const std::string faceNumber = std::to_string(face);
    s.expected.push_back(
        "Paragraph " + faceNumber + " " + std::to_string(faceStyle) +
        " 25400 0 shift 762 -508 900000 align 2 spacing 100000 100000 200000 1000000 50000 0 2000000 600000 "
        "3000000 2 line4 " +
        (wide ? "1/123456/7890" : "0/845455/45455") + " tabs 25400:1 50800:3 bullet 1 8226 " + faceNumber +
        " 25400 0 254 fill=1:5/255,0,0 indents 254 508 762 1016 hyphens 1 0 6 3 2 2540 trailer " +
        (wide ? "1 " + faceNumber + " 25400 254 508 100000 762" : "0 0 0 0 0 0 0") + " fill=1:5/255,0,0");
    ok(w->EndParagraph());
    s.expected.push_back("EndParagraph");
    // A two-colour pattern used by two objects: its bitmap is read once.
    FillRecord twoColour = {};
    twoColour.type = FILL_MONOBITMAP1;
    twoColour.twoColor.pattern = 0x5151;  // the writer keys its bitmap table by it
    twoColour.twoColor.tileWidth = 25400;
    twoColour.twoColor.tileHeight = 12700;
    twoColour.twoColor.firstX = 3;
    twoColour.twoColor.foreground = Rgb(250, 0, 0);
    twoColour.twoColor.background = Rgb(0, 240, 0);
    NmxStyle patternStyle;
    patternStyle.fill = &twoColour;
    // Both passes expect "#0", which holds only if the player hands over the same memory block for
    // the second object.
    for (int k = 0; k < 2; ++k) {
        ok(w->PolyCurve(patternStyle, diagonal, line, 2, twoInches, 0));
        s.expected.push_back("PolyCurve twocolour=7/25400/12700/3/250/240 block40 8x8 rows 1 2 4 8 16 32 64 128 #0 n=2 "
                             "0,0:0 508000,508000:1" +
                             box(twoInches));
    }
    // The image of a drawing object (with its mask in 32-bit files), drawn twice.
    UdxImage *object = UdxCreateImage(BMP_GREY, nullptr, 2, 2, 0, 0);
    UdxImage *cover = UdxCreateImage(BMP_GREY, nullptr, 2, 2, 0, 0);
    {
        BmpImage *b = UdxGetImageBitmap(object);
        const uint8_t values[4] = {10, 20, 30, 40};
        for (int i = 0; i < 4; ++i) *BmpPixelAddress(b, i % 2, i / 2) = values[i];
        // The pixels were written straight into the bitmap, so the image's copies are rebuilt
        // before the image is used further.
        UdxRebuildImageCopies(object);
        // This function returns nonzero on success, so the answer is translated into the result
        // code that `ok` counts.
        ok(UdxSetImageMaskFromImage(object, cover) ? NMX_OK : 1);
    }
    const int32_t source[4] = {0, 0, 2540, -2540}, target[4] = {254, 5080, 5334, 2540};
    AffineMatrix moved;
    MtxIdentity(&moved);
    moved.tx = 2540;
    for (int k = 0; k < 2; ++k) {
        // The image's address serves as its key. Both passes use the same one, so they refer to
        // one image entry and the log shows "#0" twice.
        ok(w->DrawImage(NmxStyle(), source, target, &moved, 2, 77,
                        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)), 0, b1));
        s.expected.push_back(
            "DrawImage 2 [0 0 2540 -2540] [254 5080 5334 2540] 2540 2x2 type 5 10 20 30 40 mask=" +
            std::string(wide ? "1" : "0") + " #0");
    }
    // An object whose contents a container procedure draws, through the host callbacks.
    const NmxContainerFill container = {31, 32, 1};
    NmxStyle contained;
    contained.fill = &red;
    contained.container = &container;
    ok(w->PolyCurve(contained, pts, nodes, 4, b1, 0));
    {
        std::string line = "PolyCurve fill=1:5/255,0,0 n=4";
        for (int i = 0; i < 4; ++i)
            line += " " + std::to_string(Trip(pts[2 * i], wide)) + "," +
                    std::to_string(Trip(pts[2 * i + 1], wide)) + ":" + std::to_string(nodes[i]);
        s.expected.push_back(line + box(b1));
        s.expected.push_back("Comment inside 7");
        s.expected.push_back("Container 2 1");
    }
    ok(w->EndPage(0, b1, 0, 20));
    s.expected.push_back("EndPage");
    // The counts below are read only after the page has ended, because drawing its records is what
    // fills the tables. Numbering starts at 1, hence the inclusive loops.
    ok(w->WriteReferenceList(2, 0, page));
    for (int n = 1; n <= tables.GetCount(4); ++n) {
        ok(w->BeginProcedure(n));
        // Each procedure gets the same small body, a comment. Replaying the container therefore
        // leaves "Comment inside 7" in the log.
        ok(w->Comment("inside", 0));
        // Makes the container's procedure draw an object with that same container. No expected
        // lines are added for it, so `expected` describes the page without recursion only.
        if (recursive) ok(w->PolyCurve(contained, pts, nodes, 4, b1, 0));  // draws itself
        ok(w->EndProcedure(0, b1, 0, 1));
        ok(w->WriteReferenceList(4, 0, n));
    }
    // `object` can stand for each image entry because it is the only image the page draws.
    for (int n = 1; n <= tables.GetCount(8); ++n) ok(w->WriteImageFromObject(object, n));
    for (int n = 1; n <= tables.GetCount(5); ++n) {
        // The pattern as a device-independent bitmap file: 8 x 8, 1 bit, rows bottom-up.
        const Bytes dib = OneBitPattern();
        MetaStream file;
        ok(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &file) ? NMX_OK : 1);
        HMMIO h = static_cast<HMMIO>(file.file);
        mmioWrite(h, reinterpret_cast<const char *>(dib.data()), static_cast<LONG>(dib.size()));
        // The write left the position at the end, and WriteImageFile is to take the bitmap from
        // its beginning.
        mmioSeek(h, 0, SEEK_SET);
        int32_t offset = -1;
        ok(w->WriteImageFile(h, &offset));
        // Ties table entry `n` to the chunk just written. This has to happen before
        // WriteResourceTables puts the tables into the file.
        ok(tables.SetChunkOffset(5, n, offset));
        CloseMetaStream(&file);
        if (file.memory) GlobalFree(file.memory);
    }
    // The images were needed up to here, since their pixels are written after the page and not
    // while it is recorded.
    UdxReleaseImage(object);
    UdxReleaseImage(cover);
    ok(w->WriteResourceTables());
    // A negative offset means failure. It is no result code, so it is counted by hand.
    const int32_t ixmr = w->WriteIndexes();
    bad += ixmr < 0;
    int32_t info = -1;
    ok(w->Chunks().OpenList(NMX_INFO, &info));
    ok(w->WriteKeywords(nullptr));
    ok(w->WriteInfoComment(nullptr));
    ok(w->Chunks().CloseChunk(NMX_INFO));
    const int32_t bounds[4] = {-25400, 50800, 50800, -2540};
    // Comes last of the writes because it needs the offsets of the index and the information list,
    // neither of which existed when the header was written.
    ok(w->PatchHeader(field, ixmr, bounds, -1, info, 20));
    ok(w->CloseFile());
    delete w;
    if (arrow) MemFree(arrow);
    EXPECT_EQ(0, bad);
    // The stream is still open after the writer is gone, and its bytes are taken before closing it
    // and freeing its memory.
    s.bytes = ReadAll(static_cast<HMMIO>(m.file));
    CloseMetaStream(&m);
    if (m.memory) GlobalFree(m.memory);
    return s;
}

/* A metafile stream over bytes (a memory file the stream owns). */
struct BytesStream {
    // Owned by this object, whose destructor closes it and frees the memory. Pass a BytesStream by
    // reference, as a copy would hold the same handles.
    MetaStream m = {};
    explicit BytesStream(const Bytes &b) {
        OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &m);
        HMMIO h = static_cast<HMMIO>(m.file);
        if (!b.empty()) mmioWrite(h, reinterpret_cast<const char *>(b.data()), static_cast<LONG>(b.size()));
        // Back to the start, so that a reader begins at the first byte rather than behind the last
        // one.
        mmioSeek(h, 0, SEEK_SET);
    }
    ~BytesStream() {
        CloseMetaStream(&m);
        if (m.memory) GlobalFree(m.memory);
    }
};


struct Variant {
    int wide, platform;
};
// Both coordinate widths for each of the platform values 2 and 4, so a loop over the table covers
// the four combinations.
inline const Variant kVariants[] = {{0, 2}, {1, 2}, {0, 4}, {1, 4}};

/* A page of three objects, the middle one under a lens: the page's object list names the
 * lens, and the lens's placement what lies beneath it. */
// A file of one page that places an image object `draws` times (drawing id, image key and
// linked file as given), then its blocks: a stored block where the tables hold one, else
// the object's image. `blocks` takes the count of image blocks the page referred to.
inline Bytes WriteImagePage(UdxImage *object, uint32_t id, uint32_t key, uint32_t link, int draws, int *blocks) {
    MetaStream m;
    NmxRefTables tables;
    NmxWriter *w = NewWriter(&m, &tables, 1, 2);
    int bad = 0;
    auto ok = [&](int r) { bad += r != NMX_OK; };
    int32_t field = -1;
    ok(w->OpenFile());
    ok(w->WriteHeader(0, &field));
    int page = 0;
    ok(w->BeginPage(nullptr, nullptr, &page));
    const int32_t source[4] = {0, 0, 2540, -2540}, box[4] = {0, 2540, 2540, 0};
    AffineMatrix identity;
    MtxIdentity(&identity);
    // Every pass uses the same id, key and link. How many blocks that makes is up to the tables,
    // and the count goes out through `blocks`.
    for (int i = 0; i < draws; ++i) ok(w->DrawImage(NmxStyle(), source, box, &identity, 2, id, key, link, box));
    ok(w->EndPage(0, box, 0, 1));
    ok(w->WriteReferenceList(2, 0, page));
    *blocks = tables.GetCount(8);
    // The entry's source decides how its block is written: kind 0 is copied from the stored block
    // that `value` names, anything else comes from `object`.
    for (int n = 1; n <= tables.GetCount(8); ++n)
        ok(tables.GetBlock(n)->sourceKind == 0 ? w->WriteStoredBlock(tables.GetBlock(n)->value, n)
                                               : w->WriteImageFromObject(object, n));
    ok(w->WriteResourceTables());
    const int32_t ixmr = w->WriteIndexes();
    bad += ixmr < 0;
    // No information list is written here, so -1 takes the place of its offset.
    ok(w->PatchHeader(field, ixmr, box, -1, -1, 1));
    ok(w->CloseFile());
    delete w;
    EXPECT_EQ(0, bad);
    Bytes bytes = ReadAll(static_cast<HMMIO>(m.file));
    CloseMetaStream(&m);
    if (m.memory) GlobalFree(m.memory);
    return bytes;
}

// Draws three lines alike except for their start and the lens on the second. The lens chunk is
// written after the page, from the entry that drawing the lensed object left in the tables.
inline Bytes WriteLensPage(int wide, const NmxLens &lens) {
    MetaStream m;
    NmxRefTables tables;
    NmxWriter *w = NewWriter(&m, &tables, wide, 2);
    int bad = 0;
    auto ok = [&](int r) { bad += r != NMX_OK; };
    int32_t field = -1;
    ok(w->OpenFile());
    ok(w->WriteHeader(0, &field));
    int page = 0;
    ok(w->BeginPage(nullptr, nullptr, &page));
    FillRecord red = {};
    red.type = FILL_UNIFORM;
    red.uniform.color = Rgb(255, 0, 0);
    NmxStyle plain;
    plain.fill = &red;
    // A copy of the plain style, so the lens is the only difference between the middle object and
    // its neighbours.
    NmxStyle lensed = plain;
    lensed.lens = &lens;
    const uint8_t nodes[2] = {0, 1};
    const int32_t box[4] = {0, 25400, 25400, 0};
    for (int k = 0; k < 3; ++k) {
        // The start moves by 2540 for each object, giving 0, 2540 and 5080, so the log tells the
        // three apart. These are multiples of 254 and survive both variants.
        const int32_t points[4] = {2540 * k, 0, 25400, 25400};
        ok(w->PolyCurve(k == 1 ? lensed : plain, points, nodes, 2, box, 0));
    }
    ok(w->EndPage(0, box, 0, 3));
    ok(w->WriteReferenceList(2, 0, page));
    // The procedure table can hold entries of several kinds, and only those of kind 13 are written
    // as lens chunks.
    for (int n = 1; n <= tables.GetCount(4); ++n)
        if (tables.GetProcedure(n)->kind == 13) ok(w->WriteLensChunk(n));
    ok(w->WriteResourceTables());
    const int32_t ixmr = w->WriteIndexes();
    bad += ixmr < 0;
    ok(w->PatchHeader(field, ixmr, box, -1, -1, 3));
    ok(w->CloseFile());
    delete w;
    EXPECT_EQ(0, bad);
    Bytes bytes = ReadAll(static_cast<HMMIO>(m.file));
    CloseMetaStream(&m);
    if (m.memory) GlobalFree(m.memory);
    return bytes;
}

inline NmxLens MagnifyingLens() {
    // Zeroes the members not set below. The recorder logs this lens as " lens 2 20".
    NmxLens lens = {};
    lens.kind = 2;
    lens.factor = 20;
    return lens;
}

}  // namespace nmxtest

#endif
