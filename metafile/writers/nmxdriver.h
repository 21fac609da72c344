/* The binary-metafile driver (device type 9): every operation of a drawing context
 * becomes one record of a binary metafile through the metafile writer, and the driver
 * writes the file's frame around the records: header, colour management, extent, pages,
 * the reference data that records point to, the index, the document information and the
 * header's late fields when the drawing context is destroyed.
 *
 * For every open page, layer, group, procedure, text stream and clip region the driver
 * keeps the bounds of what was drawn inside and the number of records, mapped through
 * the mappings and transforms in force, and writes both when the element closes. */
#ifndef NORVA_METAFILE_WRITERS_NMXDRIVER_H
#define NORVA_METAFILE_WRITERS_NMXDRIVER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "metafile/stream/mfstream.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/nmxrecstack.h"
#include "metafile/writers/nmxreftables.h"
#include "metafile/writers/nmxwriter.h"

/* The device data of type 9; the caller's until the drawing context is destroyed. */
struct UdxBinaryMetafileDeviceData {
    MetaStream *stream;             /* +0: open stream the file is written into */
    UdxHostCallbacks hostCallbacks; /* +4 */
    int32_t platform;               /* +24: 0 or 2 Windows, 4 Macintosh */
    int32_t wide;                   /* +28: nonzero for 32-bit coordinates */
    int32_t option;                 /* +32: handed to the writer */
    int32_t headerValue;            /* +36: copied into the header */
    int32_t statistics;             /* +40: the writer's statistics switch; not read here */
    const char *comment;            /* +44: INFO comment or null */
    const char *keywords;           /* +48: INFO keywords or null */
    int32_t extent[4];              /* +52: the extent chunk unless all zero */
};
static_assert(sizeof(void *) != 4 || offsetof(UdxBinaryMetafileDeviceData, platform) == 24, "platform at 24");
static_assert(sizeof(void *) != 4 || offsetof(UdxBinaryMetafileDeviceData, comment) == 44, "comment at 44");
static_assert(sizeof(void *) != 4 || sizeof(UdxBinaryMetafileDeviceData) == 68, "the device data is 68 bytes");

/* Kinds of the open-element stack: the instruction that opened the element. */
enum : int32_t {
    NMXD_FILE = 0, NMXD_PAGE = 9, NMXD_LAYER = 11, NMXD_GROUP = 13, NMXD_PROCEDURE = 17, NMXD_STREAM = 20,
    NMXD_CLIP = 88, NMXD_MAPPING = 91, NMXD_TRANSFORM = 94,
};

/* One open element. Mapping and transform elements hold their matrix instead of bounds. */
struct NmxOpenElement {
    int32_t kind;
    int32_t value1, value2;
    int32_t bounds[4]; /* left, top, right, bottom; empty: see NmxEmptyBounds */
    AffineMatrix matrix;
    int32_t childCount;
    int32_t recordCount;
};

/* An embedded item: the caller's key, its index from 1 and its id. */
struct NmxEmbeddedEntry {
    int32_t key, index, id;
};
static_assert(sizeof(NmxEmbeddedEntry) == 12, "three words");

/* A mapping in force: the logical and target rectangles. */
struct NmxMappingEntry {
    WorldRect logical, target;
    const void *reserved[2];
};

/* Bounds that any merge replaces. */
void NmxEmptyBounds(int32_t bounds[4]);
int NmxBoundsAreEmpty(const int32_t bounds[4]);
/* The bounding box of the four corners of bounds under m (empty bounds stay empty). */
void NmxMapBounds(const AffineMatrix &m, int32_t bounds[4]);
/* The matrix that maps the logical rectangle onto the target: a side of zero size
 * scales by 1. */
void NmxMappingMatrix(const WorldRect &logical, const WorldRect &target, AffineMatrix *m);
/* The bounds of a clip region: 0 with the out values set (sides without a range keep
 * the empty values), 353 for a kind other than 0 to 4. */
int NmxClipBounds(const GduShape &region, int32_t bounds[4]);
/* A font manager style word as a font record stores it: its bit groups in reverse order. */
uint32_t NmxRegroupStyle(uint32_t style);

class UdxBoundsDevice;

/* Bounds as records store them: zeros when nothing was drawn, and in a 16-bit file
 * (`wide` 0) no further out than its coordinates reach. */
struct NmxStoredBounds {
    int32_t v[4] = {0, 0, 0, 0};
    NmxStoredBounds(const int32_t bounds[4], int wide);
};

class UdxBinaryMetafileDriver : public UdxOutputDriver {
public:
    UdxBinaryMetafileDriver(UdxFront *owner, UdxBinaryMetafileDeviceData *data);
    /* Finishes the file unless FinishFile did. */
    ~UdxBinaryMetafileDriver() override;

    /* 0 when the header was written; else the failure. */
    int Status() const { return status_; }
    /* Ends the open page and writes what the file still lacks: 0 when the file is whole
     * and reads again, else the failure (the file is then incomplete). Once; a second
     * call answers the first one's result. Later drawing fails. */
    int FinishFile();

    UdxDevice *CloneChain(UdxDevice *end) override { return end; }
    int IsRectVisible(const WorldRect *) override { return 1; }
    int GetDeviceType() override { return UDX_DEV_BINARY_META; }
    UDX_OVERRIDES(BeginTextObject, EndTextObject, BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar,
                  DrawChars, SimpleWideText, PolyCurve, DrawImage, Rectangle, Ellipse, AddClippingRegion,
                  RemoveLastClippingRegion, ClearClipping, PushTint, PopTint, PushMappingMode, PopMappingMode,
                  AddGlobalTransfo, RestoreLastGlobalTransfo);
    int QueryCapability(int, const void *) override { return 1; }
    UDX_OVERRIDES(BeginPage, EndPage, BeginLayer, EndLayer, BeginGroup, EndGroup, Comment, SetThumbnail,
                  BeginEmbedded, EndEmbedded, SetHostCallbacks, BeginTextStream, EndTextStream, TextFrame,
                  BeginParagraph, EndParagraph, CharInfo, Characters);
    int AcceptsRecording() override { return 0; }

    /* State for tests. */
    int CurrentPage() const { return page_; }
    int32_t CurrentEmbeddedId() const { return embeddedId_; }
    int32_t Flags() const { return flags_; }
    size_t OpenElements() const { return elements_.size(); }
    const NmxOpenElement *TopElement() const { return elements_.empty() ? nullptr : &elements_.back(); }

private:
    int Failed(int r) const { return r == 0 ? 0 : UDX_ERR_META_WRITE; }
    NmxStoredBounds Stored(const int32_t bounds[4]) const { return NmxStoredBounds(bounds, writer_->Wide()); }
    /* What every object record hands the writer first: the current embedded id. The
     * procedures, bitmaps and images an object refers to are shared only among objects
     * of the same id, since the keys of items played from two embedded files may be
     * equal and mean different things. */
    uint32_t ObjectKey() const { return static_cast<uint32_t>(embeddedId_); }
    NmxStyle StyleOf(const UdxStyle *style, NmxLens *lens, NmxContainerFill *container);
    /* Opens a page implicitly when none is open outside a reference section. */
    int PageCheck();
    int OpenPage(int implicit);
    int EndOpenPage();
    /* Ends the page's open elements, writes its end and its references. */
    int ClosePage();
    int EndOpenLayer();
    /* Ends the groups, text streams and layers left open inside the innermost element of
     * `kind` (a page, layer or procedure), which closes with them: an element without its
     * end would leave the file unreadable. */
    int EndOpenElements(int32_t kind);
    int CloseLayer();
    /* The current element: the first from the top that is neither a mapping nor a transform. */
    NmxOpenElement *Current();
    void Count();
    /* A writer call's answer as the driver's; a written record is counted. */
    int Counted(int writerResult) {
        const int r = Failed(writerResult);
        if (r == 0) Count();
        return r;
    }
    int Push(int32_t kind, const AffineMatrix *matrix = nullptr);
    /* Merges into the innermost element of a bounds-taking kind through the mappings and
     * transforms above it. */
    void Merge(const int32_t bounds[4]);
    /* Closes the innermost element of a kind (301 when another element is on top). */
    int Close(int32_t kind, bool writeClips, bool merge, NmxOpenElement *popped);
    int WriteClipEnd();
    void ObjectDone(const UdxStyle *style, const int32_t bounds[4]);
    /* Writes one drawn object whose bounds start from `rect`: `write(style, bounds)` writes
     * its record; for an outlined style, `measure(&drawn)` gives what it covers with its
     * outline, which the bounds merged into the element take instead. */
    template <class Write, class Measure>
    int DrawObject(const UdxStyle *style, const WorldRect *rect, Write write, Measure measure);
    /* The pending references of kinds 11, 12, 5 and 8, each group behind a jump record
     * when `jumps` is set; the failures of writing, not of the hosts (undrawn_). */
    int FlushReferences(bool jumps);
    int WriteProcedures(int kind, bool jumps);
    int WriteProcedure(int number, int kind);
    /* Gives the procedures referenced since the last call the callbacks current now. */
    void StampProcedures();
    int WriteImages(bool jumps);
    int WriteBlocks(bool jumps);
    /* Writes each pending entry of the table (procedures of procedureKind) with write(n),
     * behind a jump over them when `jumps` is set; stops at the first failure. */
    template <class WriteOne>
    int WritePending(int kind, int procedureKind, bool jumps, WriteOne &&write);
    int WriteFonts();
    int Finish();
    /* Answers the flush after an object record: the references it registered are written
     * even when the record failed, so none waits for a host that may be gone by then. A
     * procedure its host could not draw fails the object. */
    int Flushed(int r);

    UdxBinaryMetafileDeviceData *data_;
    NmxRefTables *tables_ = nullptr;
    NmxWriter *writer_ = nullptr;
    UdxBoundsDevice *measure_ = nullptr;
    MetaStream stream_ = {};
    int status_ = 0;
    int32_t formType_ = NMX_FORM;
    int32_t start_ = 0;
    std::string comment_, keywords_;
    bool hasComment_ = false, hasKeywords_ = false;
    UdxHostCallbacks host_ = {};
    UdxHostCallbacks startHost_ = {};
    /* By procedure number: the callbacks that draw it, those current when it was first
     * referenced (a player lends its callbacks only while it plays). */
    std::vector<UdxHostCallbacks> procedureHosts_;
    /* The images drawn, held until the file is finished: their blocks are written later,
     * and an address may not come back as another image meanwhile. */
    std::vector<UdxImage *> heldImages_;
    bool finished_ = false;
    int undrawn_ = 0; /* procedures whose host failed to draw them */
    int finishResult_ = 0;
    int32_t headerPosition_ = -1;
    int32_t infoPosition_ = -1;
    int32_t thumbnailPosition_ = -1;
    int32_t indexPosition_ = 0;
    int16_t page_ = 0;
    int16_t nested_ = 0;
    int16_t layer_ = 0;
    int32_t groupDepth_ = 0;
    int32_t section_ = 0;
    int32_t embeddedId_ = 0;
    int32_t embeddedCounter_ = 0;
    std::vector<NmxEmbeddedEntry> embedded_;
    RecordStack embeddedStack_{sizeof(NmxEmbeddedEntry)};
    int32_t flags_ = 0;
    RecordStack savedFlags_{4};
    RecordStack transforms_{sizeof(AffineMatrix)};
    RecordStack mappings_{sizeof(NmxMappingEntry)};
    std::vector<NmxOpenElement> elements_;
    bool streamOpen_ = false, paragraphOpen_ = false;
    int32_t streamPosition_ = -1;
    int32_t streamBounds_[4] = {};
    int32_t streamRecords_ = 0;
    int16_t frames_ = 0, paragraphs_ = 0;
    uint8_t paragraphFont_[32] = {};
};

/* (owner, UdxBinaryMetafileDeviceData) -> the driver, or null without a stream or when
 * the header cannot be written. */
UdxDevice *UdxMakeBinaryMetafileDriver(UdxFront *owner, void *deviceData);

/* Finishes the binary metafile a drawing context of type 9 records (FinishFile): 0 when the
 * file is whole, else its failure; UDX_ERR_UNSUPPORTED for another context. A caller that
 * keeps the file calls it before UdxDestroy, which cannot answer. */
int UdxFinishBinaryMetafile(UdxFront *context);

#endif
