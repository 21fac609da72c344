/* ChunkList: a growable array of fixed-size records kept in up to four chunks. Its 92-byte
   header is stored in the font-matching table file unchanged. Record n lives in chunk
   n / capacity at slot n mod capacity; chunks fill in order, so indices are dense. */
#ifndef NORVA_GRAPHICS_FONTS_FMAPCHUNK_H
#define NORVA_GRAPHICS_FONTS_FMAPCHUNK_H

#include <windows.h>

#include <cstdint>

constexpr int CHUNK_MAX_RECORDS = 1024;
constexpr int CHUNK_COUNT = 4;

enum : int16_t { CHUNK_SUBSTITUTIONS = 0, CHUNK_ALIASES = 1, CHUNK_FACES = 3 };

#pragma pack(push, 1)
struct ChunkListHeader {
    int16_t kind;
    uint16_t zero;
    uint32_t modified;
    uint16_t recordSize;
    uint16_t capacity;
    uint16_t used[CHUNK_COUNT];
    uint16_t allocated[CHUNK_COUNT];
    uint8_t runtime[64];  // run-time fields of the stored form: ignored when read
};
#pragma pack(pop)
static_assert(sizeof(ChunkListHeader) == 92, "chunk list header is 92 bytes");

struct ChunkList {
    ChunkListHeader header;
    uint8_t *chunks[CHUNK_COUNT];
};

/* A new list with room for firstAllocation records; null when memory or chunks run out. */
ChunkList *ChunkListInit(int16_t kind, int recordSize, int firstAllocation, int capacity);
void ChunkListFree(ChunkList *list);
/* Room for n more records: the first chunk that took any, or -1. */
int ChunkListGrow(ChunkList *list, int n);
/* Copies a record in; its index, or -1 when the list cannot grow. */
int ChunkListAppend(ChunkList *list, const void *record);
int ChunkListCount(const ChunkList *list);
/* The record's address, null when it does not exist. */
void *ChunkListAt(const ChunkList *list, int index);
/* Bytes the list takes in the file: header and every allocated slot. */
uint32_t ChunkListFileSize(const ChunkList *list);
/* Writes the list at the file's current position; 1 on success. */
int ChunkListWrite(HANDLE file, const ChunkList *list);
/* Reads a list stored at offset of a file of fileSize bytes. The header must describe a
   list of the given kind and record size whose counts and slots fit the file; null
   otherwise. */
ChunkList *ChunkListRead(HANDLE file, uint32_t offset, uint32_t fileSize, int16_t kind, int recordSize);

#endif
