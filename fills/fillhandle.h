/* Fill and outline handles: shared, interned fill and outline records read through
 * small handle objects. This is the least form the text engine needs: handles intern
 * equal records into one shared object with a reference count, copies share it, and
 * the library start and stop are use-counted. Setters and image fills come with the
 * fill library itself. */
#ifndef NORVA_FILLS_FILLHANDLE_H
#define NORVA_FILLS_FILLHANDLE_H

#include <cstdint>

#include "fillrec.h"

/* Use-counted start and stop; nonzero on success. */
int InitFillOutlineDefaults();
void ExitFillOutlineLibrary();
/* Current use count of the library. */
int FillOutlineUseCount();
/* Handles deleted while the library was stopped; an owner must release its handles
 * before its last stop. */
int FillOutlineLateReleases();

struct FillShared;
struct OutlineShared;

class WFillHandle {
public:
    /* A handle on a new default (uniform black) fill. Null when memory is short. */
    static WFillHandle *ConstructDefault(int flag, int list);
    /* A new handle sharing `other`'s fill; null for a null handle. */
    static WFillHandle *ConstructCopy(void *storage, const WFillHandle *other);
    /* A handle on the fill made from a record (its first word is the kind). */
    static WFillHandle *ConstructFromRecord(void *storage, const FillRecord *record, int flag, int list);
    static int IsSameAs(const WFillHandle *handle, const WFillHandle *other);
    static const FillRecord *GetRecord(const WFillHandle *handle);
    virtual ~WFillHandle();

    /* Handles alive and distinct interned fills, for leak checks. */
    static int LiveHandles();
    static int InternedCount();

private:
    explicit WFillHandle(FillShared *shared) : m_shared(shared) {}
    FillShared *m_shared;
};

class WOutlineHandle {
public:
    static WOutlineHandle *ConstructDefault(int flag, int list);
    static WOutlineHandle *ConstructCopy(void *storage, const WOutlineHandle *other);
    static WOutlineHandle *ConstructFromRecord(void *storage, const OutlineRecord *record);
    static int IsSameAs(const WOutlineHandle *handle, const WOutlineHandle *other);
    static const OutlineRecord *GetRecord(const WOutlineHandle *handle);
    virtual ~WOutlineHandle();

    static int LiveHandles();
    static int InternedCount();

private:
    explicit WOutlineHandle(OutlineShared *shared) : m_shared(shared) {}
    OutlineShared *m_shared;
};

#endif
