/*
 * Supplies the parts of the collections that do not depend on an element type, along with their
 * run-time class records. Lists and maps carve nodes out of the raw blocks chained here and
 * recycle them through their own free lists, so memory goes back a whole block at a time. No
 * element destructor runs here: the collection must destroy its elements before it frees the
 * blocks.
 */
#include "classlib/core/clscoll.h"

#include <cstddef>

/* Run-time classes: the archive creates the serialisable collections by these names. */
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_SERIAL(CUIntArray, CObject, 0)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)

/* The header is padded to a multiple of 8 so the nodes after it keep their alignment. */
struct alignas(8) CClsNodeBlocks::Block {
    Block *pNext;
};

void *CClsNodeBlocks::NewBlock(UINT nCount, UINT cbElement) {
    // Largest count whose byte total, header included, still fits size_t: with 32-bit sizes and
    // 24-byte elements, (4294967295 - 8) / 24 = 178956970.
    size_t nMax = (static_cast<size_t>(-1) - sizeof(Block)) / (cbElement != 0 ? cbElement : 1);
    if (nCount == 0 || nCount > nMax) AfxThrowMemoryException();
    void *p = ::operator new(sizeof(Block) + static_cast<size_t>(nCount) * cbElement, std::nothrow);
    if (p == nullptr) AfxThrowMemoryException();
    Block *pBlock = static_cast<Block *>(p);
    pBlock->pNext = m_pFirst;
    m_pFirst = pBlock;
    return pBlock + 1;
}

void CClsNodeBlocks::FreeAll() {
    while (m_pFirst != nullptr) {
        // The link lies inside the block, so it is read before the block is deleted.
        Block *pNext = m_pFirst->pNext;
        ::operator delete(m_pFirst);
        m_pFirst = pNext;
    }
}

void CClsNodeBlocks::Adopt(CClsNodeBlocks &other) {
    if (other.m_pFirst == nullptr) return;
    Block *pLast = other.m_pFirst;
    while (pLast->pNext != nullptr) pLast = pLast->pNext;
    // Only links change; blocks stay at their addresses, so pointers to nodes in them remain
    // valid.
    pLast->pNext = m_pFirst;
    m_pFirst = other.m_pFirst;
    // Otherwise both destructors would free the same blocks.
    other.m_pFirst = nullptr;
}

UINT ClsHashBytes(const char *p, size_t nLength) {
    UINT h = 2166136261u;
    for (size_t i = 0; i < nLength; ++i) {
        // Where char is signed, 0xE9 would otherwise widen to 0xFFFFFFE9 and disturb the upper
        // bits of the hash.
        h ^= static_cast<BYTE>(p[i]);
        h *= 16777619u;
    }
    return h;
}

void ClsThrowArchiveException(CArchive &ar, int cause) {
    CString name;
    if (ar.GetFile() != nullptr) name = ar.GetFile()->GetFilePath();
    AfxThrowArchiveException(cause, name.IsEmpty() ? nullptr : static_cast<LPCSTR>(name));
}

void SerializeElements(CArchive &ar, BYTE *pElements, int nCount) {
    // The collections' probe with a null pointer and count 0 ends here without raising, since
    // bytes have an archive form.
    if (nCount <= 0) return;
    if (ar.IsStoring()) {
        ar.Write(pElements, static_cast<UINT>(nCount));
    } else {
        ar.EnsureReadable(static_cast<ULONGLONG>(nCount));
        ar.ReadExact(pElements, static_cast<UINT>(nCount));
    }
}
