/* Reference tables of one binary metafile: every shared resource is stored once and
 * records refer to it by its number, counted from 1 in the order of first use. Each
 * entry keeps the offset of the chunk that stores it (-1 until written). Numbers are
 * stored in 16 bits, so a table holds at most 32767 entries: the next one is refused. */
#ifndef NORVA_METAFILE_WRITERS_NMXREFTABLES_H
#define NORVA_METAFILE_WRITERS_NMXREFTABLES_H

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "metafile/writers/nmxformat.h"

constexpr int NMX_MAX_ENTRIES = 32767;

typedef int (*NmxCompareProc)(const void *a, const void *b, uint32_t size);

/* A growable array of fixed-size elements. */
class NmxRefTable {
public:
    explicit NmxRefTable(uint32_t elementSize);
    virtual ~NmxRefTable() = default;

    void *ElementAt(int index) { return data_.data() + static_cast<size_t>(index) * elementSize_; }
    /* index -1 appends; grows; gives the element and its index (null when full). */
    void *Reserve(int index, int *outIndex);
    void *At(int index);
    int IsSorted() const { return sorted_; }
    virtual int GetCount() const { return count_; }
    /* Sets element number - 1; 1 or 0. */
    int SetAt(int number, const void *data);
    /* The new element's number, -1 when the table is full. */
    virtual int Append(const void *data);
    int NumberOf(const void *element) const;
    /* Index of the first equal element from the start, -1 when none. */
    int Find(const void *key, NmxCompareProc compare = nullptr);
    int Search(const void *key, NmxCompareProc compare);
    void Sort(NmxCompareProc compare);
    uint32_t ElementSize() const { return elementSize_; }
    static int Compare(const void *a, const void *b, uint32_t size);

private:
    int Grow(int wanted);
    std::vector<uint8_t> data_;
    int count_ = 0;
    int capacity_ = 0;
    uint32_t elementSize_;
    int initialCapacity_ = 8;
    int sorted_ = 0;
};

/* A paged table: full pages never change, so each keeps a sorted copy of its element
 * pointers made on its first search. */
class NmxRefList {
public:
    NmxRefList(uint32_t elementSize, int elementsPerPage);
    int GetCount() const;
    int ElementsPerPage() const { return perPage_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    /* Element by number (1-based); null outside. */
    const void *At(int number) const;
    int Append(const void *data);
    /* Number of an equal element, 0 when none. */
    int FastFind(const void *key);
    /* Find, else append; the number, -1 when full. */
    int FindOrAdd(const void *key, bool *added = nullptr);
    int SortedPages() const;
    int32_t chunkOffset = -1;

private:
    struct Page {
        std::vector<uint8_t> elements;
        int count = 0;
        std::vector<const uint8_t *> sorted;
    };
    uint32_t elementSize_;
    int perPage_;
    std::vector<Page> pages_;
};

/* Table kinds. */
enum : int {
    NMX_TABLE_PAGES = 2, NMX_TABLE_LAYER_INDEXES = 3, NMX_TABLE_PROCEDURES = 4, NMX_TABLE_BITMAPS = 5,
    NMX_TABLE_ARROWHEADS = 6, NMX_TABLE_FONTS = 7, NMX_TABLE_BLOCKS = 8, NMX_TABLE_LAYERS = 9,
    NMX_TABLE_PAGE_VALUE = 10, NMX_TABLE_CONTAINER_PROCS = 11, NMX_TABLE_FILL_PROCS = 12, NMX_TABLE_LENSES = 13,
    NMX_TABLE_OUTLINES = 15, NMX_TABLE_OUTLINE_TYPES = 16, NMX_TABLE_ARROW_PAIRS = 17, NMX_TABLE_SCREENS = 18,
    NMX_TABLE_PENS = 19, NMX_TABLE_DASHES = 20, NMX_TABLE_COLOURS = 21,
};

/* In-memory entries of the byte-compared tables. */
#pragma pack(push, 1)
struct NmxPenEntry {
    int32_t width, stretch, angle, matrixKind; /* 1 identity, else 2 */
    double transform[6];                       /* a, b, c, d, tx, ty */
};
struct NmxDashEntry {
    int16_t count;
    int16_t elements[10];
};
struct NmxOutlineEntry {
    int16_t type, screen, colour, arrows, pen, dash;
};
#pragma pack(pop)
static_assert(sizeof(NmxPenEntry) == 64, "a pen entry is 64 bytes");
static_assert(sizeof(NmxDashEntry) == 22, "a dash entry is 22 bytes");
static_assert(sizeof(NmxOutlineEntry) == 12, "an outline entry is six numbers");

class NmxRefTables {
public:
    struct Layer {
        int32_t recordOffset = -1;
        std::string name;
        std::vector<NmxRefEntry> list;
        int32_t listOffset = -1;
    };
    struct Page {
        int32_t chunkOffset = -1;
        int32_t layerIndexOffset = -1;
        std::vector<Layer> layers;
        std::vector<NmxRefEntry> list;
        int32_t listOffset = -1;
        int32_t playerValue = -1;
    };
    struct Procedure {
        uint32_t objectKey = 0;
        uint32_t value = 0;
        uint32_t key = 0;
        int kind = 0; /* 11 container, 12 fill, 13 lens */
        int uses = 0;
        int32_t chunkOffset = -1;
        int32_t listOffset = -1;
        std::vector<NmxRefEntry> list;
        std::vector<uint8_t> block; /* a lens entry's record */
    };
    struct Resource { /* bitmaps (5) and arrowheads (6) */
        uint32_t objectKey = 0;
        uint32_t handle = 0;
        int uses = 0;
        int32_t chunkOffset = -1;
    };
    struct Font {
        uint32_t style = 0;
        int face = 0;
        int uses = 0;
        int32_t chunkOffset = -1;
        int32_t playerValue = 0;
    };
    struct Block {
        uint32_t key = 0;
        int sourceKind = 0; /* 0 stored block, 9 and 33 images by handle, 17 drawing object */
        int uses = 0;
        int32_t chunkOffset = -1;
        uint32_t value = 0;
        int16_t blockId = 0;
    };

    NmxRefTables();

    int GetCount(int kind) const;
    int32_t GetEntryValue(int kind, int number) const;
    std::vector<NmxRefEntry> *GetEntryData(int kind, int number);
    std::vector<NmxRefEntry> *GetSubEntryData(int kind, int page, int number);
    int32_t GetEntryNumber(int kind, int number) const;
    int32_t GetSubEntryNumber(int kind, int page, int number) const;
    int SetEntryList(int kind, int number, int32_t offset);
    int SetSubEntryList(int kind, int page, int number, int32_t offset);
    int AddListEntry(int kind, int number, const NmxRefEntry &entry);
    int AddSubListEntry(int kind, int page, int number, const NmxRefEntry &entry);
    void ReleaseList(int kind, int number);
    void ReleaseSubList(int kind, int page, int number);
    int SetChunkOffset(int kind, int number, int32_t offset);
    /* Offsets of the table chunks of kinds 15 to 21 (-1 until written). */
    int32_t TableChunkOffset(int kind) const;

    /* Pages and layers. */
    int AddPage(int32_t chunkOffset);
    int32_t GetLayerIndexOffset(int page) const;
    int SetLayerIndexOffset(int page, int32_t offset); /* once; 301 on a second attempt */
    /* The layer number for a name (a layer of the same name is reused); -1 on failure. */
    int FindOrAddLayer(int page, const char *name, int32_t recordOffset);
    const Page *GetPage(int number) const;
    Page *GetPage(int number);

    /* Find-or-add: the entry number (a hit counts one use), or -1. */
    int FindOrAddProcedure(int kind, uint32_t objectKey, uint32_t key, uint32_t value);
    int AddLens(const void *block, uint32_t size);
    int FindOrAddBitmap(uint32_t handle, uint32_t objectKey);
    int FindOrAddArrowhead(uint32_t handle, uint32_t objectKey);
    int FindOrAddFont(int face, uint32_t style);
    int FindOrAddBlock(int sourceKind, uint32_t key, uint32_t value, int16_t blockId);
    int FindOrAddScreen(const HalftoneScreen &screen);
    int FindOrAddColour(const ClrColor &colour);
    /* Outline family: fills all sub-tables; the 'rotl' number, -1 on failure. */
    int FindOrAddOutline(const OutlineRecord &outline);
    /* First entry whose chunk offset is still -1 (procedures optionally of one kind); 0 when none. */
    int FirstPending(int kind, int procedureKind = 0) const;

    const Procedure *GetProcedure(int number) const;
    size_t ProcedureCount() const { return procedures_.size(); }
    const Resource *GetResource(int kind, int number) const;
    const Font *GetFont(int number) const;
    const Block *GetBlock(int number) const;
    int Uses(int kind, int number) const;

    /* The byte-compared tables. */
    NmxRefList colours{sizeof(ClrColor), 32};
    NmxRefList outlines{sizeof(NmxOutlineEntry), 32};
    NmxRefList pens{sizeof(NmxPenEntry), 32};
    NmxRefList dashes{sizeof(NmxDashEntry), 32};
    NmxRefTable screens{sizeof(HalftoneScreen)};
    NmxRefTable outlineTypes{2};
    NmxRefTable arrowPairs{4};
    std::vector<int> screenUses, colourUses;

private:
    int CountedFind(NmxRefTable &table, const void *key, std::vector<int> *uses);
    std::vector<Page> pages_;
    std::vector<Procedure> procedures_;
    std::vector<Resource> bitmaps_, arrowheads_;
    std::vector<Font> fonts_;
    std::vector<Block> blocks_;
    int32_t tableOffsets_[7] = {-1, -1, -1, -1, -1, -1, -1}; /* kinds 15 to 21 */
};

/* The colour with only the component bytes its model uses, the rest zero. */
ClrColor NmxNormalizeColour(const ClrColor &colour);

#endif
