/* Collections of the class library: growable arrays, doubly linked lists and hashed
 * maps, each as a template (CArray, CList, CMap) and as the fixed classes built on
 * them (CObArray, CStringList, CMapStringToOb, ...), plus the typed pointer forms that
 * put a cast over an object or pointer collection (CTypedPtrArray, CTypedPtrList,
 * CTypedPtrMap).
 *
 * Collections hold values. The object and pointer collections hold the pointers only:
 * they never delete what the pointers point to; their owners do.
 *
 * Errors: allocation failure raises CMemoryException; an index, count or position
 * outside the collection (GetAt(-1), RemoveAt past the end, the head of an empty list,
 * a null POSITION) raises CInvalidArgException rather than touching memory that is not
 * the collection's. A POSITION must come from the same collection and still be in it;
 * that cannot be checked.
 *
 * Arrays grow by the step given to SetSize; with step 0 (the default) by an eighth of
 * their size, at least 4 and at most 1024 elements. Lists and maps take their nodes in
 * blocks of nBlockSize (10 by default) and give all blocks back when they become
 * empty. A map has 17 hash buckets unless InitHashTable says otherwise; its table is
 * allocated with the first entry. A pointer key's bucket is its address shifted right
 * by 4 bits, modulo the number of buckets; an integer key's is its value, modulo the
 * number; a string key's is a hash of its characters. Iteration visits the buckets in
 * order, each bucket newest entry first.
 *
 * While a map is walked with GetNextAssoc, the entry just returned may be removed
 * (RemoveKey) and any existing key may be given a new value (SetAt); adding keys,
 * removing other entries or InitHashTable spoils the walk. Lists may remove the
 * element just passed by GetNext.
 *
 * ==== Archive layouts ================================================================
 * Maps kept in containers are read by every later build: these layouts never change.
 * Numbers and strings are as CArchive writes them (clsarchive.h). Each collection
 * writes its element count with WriteCount (WORD n; or WORD 0xFFFF and DWORD n when
 * n >= 0xFFFF), then its elements, with nothing else before, between or after:
 *
 *  CObArray                  n object references (WriteObject), index 0 first
 *  CObList                   n object references, head first
 *  CStringArray              n strings, index 0 first
 *  CStringList               n strings, head first
 *  CByteArray                n bytes
 *  CWordArray                n WORDs
 *  CDWordArray, CUIntArray   n DWORDs
 *  CMapStringToString        n entries: key string, value string
 *  CMapStringToOb            n entries: key string, object reference
 *  CMapWordToOb              n entries: WORD key, object reference
 *
 * Map entries are written in the map's iteration order, which depends on the hash
 * table's size: a reader must not rely on it. CArray<T>, CList<T> and CMap<K, V> write
 * the same way with each element (each key, then its value) in the archive form of its
 * type: the archive's own operators for the numbers, POINT, SIZE, RECT (and CPoint,
 * CSize, CRect) and CString, an object reference for a pointer to a serialisable class.
 * SerializeElements can be overloaded for another type. A type without an archive
 * form (a plain pointer, a struct) cannot be archived: Serialize raises
 * CNotSupportedException before it writes anything. That is the case of CPtrArray,
 * CPtrList, CMapPtrToPtr, CMapPtrToWord, CMapWordToPtr and CMapStringToPtr.
 *
 * Loading replaces the contents of an array, appends the elements at the tail of a
 * list and adds the entries to a map (an entry read for a key the map holds replaces
 * its value; of a key stored twice the later entry wins). The count read is checked
 * against the bytes that remain, and elements are taken as they are read, so a damaged
 * count raises CArchiveException endOfFile and costs no more memory than the archive's
 * own size. When loading fails the collection is left as it was. The typed pointer
 * collections over object collections also check that every object read is of their
 * element class (CArchiveException badClass). */
#ifndef NORVA_CLSCOLL_H
#define NORVA_CLSCOLL_H

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "classlib/core/clsarchive.h"
#include "classlib/core/clsexcept.h"
#include "classlib/core/clsobject.h"
#include "classlib/core/clsstring.h"

/* A place in a list, or the next entry of a map walk. Opaque to the caller. */
struct CLS_POSITION_TAG;
typedef CLS_POSITION_TAG *POSITION;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<INT_PTR>(-1)))

/* ==== Helpers of the templates =========================================================
 */

/* The blocks from which a list or map takes its nodes. Each block holds nCount
 * elements of cbElement bytes, aligned for any element of at most 8-byte alignment. */
class CClsNodeBlocks {
public:
    CClsNodeBlocks() = default;
    ~CClsNodeBlocks() { FreeAll(); }
    CClsNodeBlocks(const CClsNodeBlocks &) = delete;
    CClsNodeBlocks &operator=(const CClsNodeBlocks &) = delete;

    /* The start of a new block of raw memory; raises CMemoryException. */
    void *NewBlock(UINT nCount, UINT cbElement);
    void FreeAll();
    /* Takes over the other's blocks, which it then no longer has. */
    void Adopt(CClsNodeBlocks &other);

private:
    struct Block;
    Block *m_pFirst = nullptr;
};

/* Room for one T, constructed and destroyed by the collection that owns it. */
template <class T>
struct CClsSlot {
    alignas(T) unsigned char bytes[sizeof(T)];
    T &Get() { return *std::launder(reinterpret_cast<T *>(bytes)); }
    const T &Get() const { return *std::launder(reinterpret_cast<const T *>(bytes)); }
};

/* 32-bit hash of nLength characters (FNV-1a). */
UINT ClsHashBytes(const char *p, size_t nLength);

/* Raises CArchiveException with the archive's file name. */
[[noreturn]] void ClsThrowArchiveException(CArchive &ar, int cause);

namespace clscoll_detail {

template <class T, class = void>
struct CanStore : std::false_type {};
template <class T>
struct CanStore<T, std::void_t<decltype(std::declval<CArchive &>() << std::declval<const T &>())>>
    : std::true_type {};

template <class T, class = void>
struct CanLoad : std::false_type {};
template <class T>
struct CanLoad<T, std::void_t<decltype(std::declval<CArchive &>() >> std::declval<T &>())>> : std::true_type {
};

template <class T>
struct DependentFalse : std::false_type {};

template <class T>
constexpr bool kIsCharPointer =
    std::is_pointer_v<T> &&std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;

/* The fewest bytes one element of T takes in an archive, for the count checks. */
template <class T>
constexpr UINT MinArchiveBytes() {
    if constexpr (std::is_pointer_v<T>) {
        return 2;  // an object reference is at least its WORD tag
    } else if constexpr (std::is_arithmetic_v<T>) {
        return sizeof(T);
    } else if constexpr (std::is_base_of_v<RECT, T>) {
        return 16;
    } else if constexpr (std::is_base_of_v<POINT, T> || std::is_base_of_v<SIZE, T>) {
        return 8;
    } else {
        return 1;  // a string's length byte; unknown types at least one byte
    }
}

/* Elements are kept in plain heap blocks, which on this platform are 8-byte aligned. */
template <class T>
constexpr bool kAlignmentSupported = alignof(T) <= 8;

}  // namespace clscoll_detail

/* Bytes go to and from the archive as one block. */
void SerializeElements(CArchive &ar, BYTE *pElements, int nCount);

/* Writes or reads nCount elements in the archive form of their type (see the layouts
 * above). Raises CNotSupportedException, even for nCount 0, when the type has none:
 * the collections call it with 0 elements first to learn that before they write. */
template <class TYPE>
void SerializeElements(CArchive &ar, TYPE *pElements, int nCount) {
    if constexpr (clscoll_detail::CanStore<TYPE>::value && clscoll_detail::CanLoad<TYPE>::value) {
        if (ar.IsStoring()) {
            for (int i = 0; i < nCount; ++i) ar << pElements[i];
        } else {
            for (int i = 0; i < nCount; ++i) ar >> pElements[i];
        }
    } else {
        (void)ar;
        (void)pElements;
        (void)nCount;
        AfxThrowNotSupportedException();
    }
}

/* The hash of a map key. Specialise it for a key type of your own. */
template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
    using K = std::remove_cv_t<std::remove_reference_t<ARG_KEY>>;
    if constexpr (std::is_same_v<K, CString>) {
        return ClsHashBytes(static_cast<LPCSTR>(key), static_cast<size_t>(key.GetLength()));
    } else if constexpr (clscoll_detail::kIsCharPointer<K>) {
        return key != nullptr ? ClsHashBytes(key, std::strlen(key)) : ClsHashBytes("", 0);
    } else if constexpr (std::is_pointer_v<K>) {
        return static_cast<UINT>(reinterpret_cast<UINT_PTR>(key) >> 4);
    } else if constexpr (std::is_integral_v<K> || std::is_enum_v<K>) {
        return static_cast<UINT>(key);
    } else {
        static_assert(clscoll_detail::DependentFalse<K>::value,
                      "HashKey needs a specialisation for this key type");
        return 0;
    }
}

/* ==== Arrays =========================================================================== */

template <class TYPE, class ARG_TYPE = const TYPE &>
class CArray : public CObject {
    static_assert(clscoll_detail::kAlignmentSupported<TYPE>, "over-aligned element types are not supported");

public:
    typedef TYPE BASE_TYPE;
    typedef ARG_TYPE BASE_ARG_TYPE;

    CArray() = default;
    ~CArray() override { RemoveAll(); }
    CArray(const CArray &) = delete;
    CArray &operator=(const CArray &) = delete;

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    int GetUpperBound() const { return m_nSize - 1; }

    /* New elements are value-initialised (zero for numbers and pointers). nGrowBy -1
     * keeps the growth step; 0 selects the default growth. Size 0 frees the block. */
    void SetSize(int nNewSize, int nGrowBy = -1);
    /* Gives back the room beyond the current size. */
    void FreeExtra();
    void RemoveAll();

    const TYPE &GetAt(int nIndex) const {
        CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    void SetAt(int nIndex, ARG_TYPE newElement) {
        CheckIndex(nIndex);
        m_pData[nIndex] = newElement;
    }
    TYPE &ElementAt(int nIndex) {
        CheckIndex(nIndex);
        return m_pData[nIndex];
    }
    const TYPE &operator[](int nIndex) const { return GetAt(nIndex); }
    TYPE &operator[](int nIndex) { return ElementAt(nIndex); }
    /* The elements in one block, valid until the array next changes size. */
    const TYPE *GetData() const { return m_pData; }
    TYPE *GetData() { return m_pData; }

    /* Sets the element, enlarging the array when nIndex is past its end. */
    void SetAtGrow(int nIndex, ARG_TYPE newElement);
    /* Returns the index of the new element. */
    int Add(ARG_TYPE newElement) {
        int nIndex = m_nSize;
        SetAtGrow(nIndex, newElement);
        return nIndex;
    }
    /* Adds the elements of src at the end; returns the index of the first of them. */
    int Append(const CArray &src);
    void Copy(const CArray &src);

    /* Inserts nCount copies at nIndex; an index past the end enlarges the array. */
    void InsertAt(int nIndex, ARG_TYPE newElement, int nCount = 1);
    void InsertAt(int nStartIndex, const CArray *pNewArray);
    void InsertAt(int nStartIndex, CArray *pNewArray) {
        InsertAt(nStartIndex, static_cast<const CArray *>(pNewArray));
    }
    void RemoveAt(int nIndex, int nCount = 1);

    void Serialize(CArchive &ar) override;
    void Dump(CDumpContext &dc) const override {
        CObject::Dump(dc);
        dc << "with " << m_nSize << " elements\n";
    }

protected:
    TYPE *m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;

private:
    void CheckIndex(int nIndex) const {
        if (nIndex < 0 || nIndex >= m_nSize) AfxThrowInvalidArgException();
    }
    void Reallocate(int nNewMax);
    void Swap(CArray &other) {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nSize, other.m_nSize);
        std::swap(m_nMaxSize, other.m_nMaxSize);
    }
};

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Reallocate(int nNewMax) {
    if (nNewMax == m_nMaxSize) return;
    TYPE *pNew = nullptr;
    if (nNewMax > 0) {
        if (static_cast<size_t>(nNewMax) > static_cast<size_t>(-1) / sizeof(TYPE)) AfxThrowMemoryException();
        pNew = static_cast<TYPE *>(::operator new(static_cast<size_t>(nNewMax) * sizeof(TYPE), std::nothrow));
        if (pNew == nullptr) AfxThrowMemoryException();
    }
    if constexpr (std::is_trivially_copyable_v<TYPE>) {
        if (m_nSize > 0) {
            std::memcpy(static_cast<void *>(pNew), m_pData, static_cast<size_t>(m_nSize) * sizeof(TYPE));
        }
    } else {
        int nDone = 0;
        try {
            for (; nDone < m_nSize; ++nDone) {
                ::new (static_cast<void *>(pNew + nDone)) TYPE(std::move_if_noexcept(m_pData[nDone]));
            }
        } catch (...) {
            for (int i = 0; i < nDone; ++i) pNew[i].~TYPE();
            ::operator delete(pNew);
            throw;
        }
        for (int i = 0; i < m_nSize; ++i) m_pData[i].~TYPE();
    }
    ::operator delete(m_pData);
    m_pData = pNew;
    m_nMaxSize = nNewMax;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetSize(int nNewSize, int nGrowBy) {
    if (nNewSize < 0) AfxThrowInvalidArgException();
    if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
    if (nNewSize == 0) {
        RemoveAll();
        return;
    }
    if (nNewSize > m_nMaxSize) {
        int nGrow = m_nGrowBy;
        if (nGrow == 0) nGrow = std::min(1024, std::max(4, m_nSize / 8));
        int nNewMax = m_nMaxSize > INT_MAX - nGrow ? INT_MAX : m_nMaxSize + nGrow;
        Reallocate(std::max(nNewMax, nNewSize));
    }
    if (nNewSize > m_nSize) {
        int i = m_nSize;
        try {
            for (; i < nNewSize; ++i) ::new (static_cast<void *>(m_pData + i)) TYPE();
        } catch (...) {
            for (int k = m_nSize; k < i; ++k) m_pData[k].~TYPE();
            throw;
        }
    } else {
        for (int i = nNewSize; i < m_nSize; ++i) m_pData[i].~TYPE();
    }
    m_nSize = nNewSize;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::FreeExtra() {
    if (m_nSize != m_nMaxSize) Reallocate(m_nSize);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAll() {
    for (int i = 0; i < m_nSize; ++i) m_pData[i].~TYPE();
    ::operator delete(m_pData);
    m_pData = nullptr;
    m_nSize = 0;
    m_nMaxSize = 0;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(int nIndex, ARG_TYPE newElement) {
    if (nIndex < 0 || nIndex == INT_MAX) AfxThrowInvalidArgException();
    if (nIndex < m_nSize) {
        m_pData[nIndex] = newElement;
        return;
    }
    TYPE copy(newElement);  // the argument may live in this array's block
    SetSize(nIndex + 1);
    m_pData[nIndex] = std::move(copy);
}

template <class TYPE, class ARG_TYPE>
int CArray<TYPE, ARG_TYPE>::Append(const CArray &src) {
    int nOld = m_nSize;
    int nAdd = src.m_nSize;  // src may be this array
    if (nAdd > INT_MAX - nOld) AfxThrowMemoryException();
    SetSize(nOld + nAdd);
    for (int i = 0; i < nAdd; ++i) m_pData[nOld + i] = src.m_pData[i];
    return nOld;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Copy(const CArray &src) {
    if (&src == this) return;
    SetSize(src.m_nSize);
    for (int i = 0; i < src.m_nSize; ++i) m_pData[i] = src.m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int nIndex, ARG_TYPE newElement, int nCount) {
    if (nIndex < 0 || nCount < 0) AfxThrowInvalidArgException();
    if (nCount == 0) return;
    TYPE copy(newElement);  // the argument may live in this array's block
    if (nIndex >= m_nSize) {
        if (nIndex > INT_MAX - nCount) AfxThrowInvalidArgException();
        SetSize(nIndex + nCount);
    } else {
        int nOld = m_nSize;
        if (nOld > INT_MAX - nCount) AfxThrowMemoryException();
        SetSize(nOld + nCount);
        std::move_backward(m_pData + nIndex, m_pData + nOld, m_pData + nOld + nCount);
    }
    for (int i = nIndex; i < nIndex + nCount; ++i) m_pData[i] = copy;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(int nStartIndex, const CArray *pNewArray) {
    if (pNewArray == nullptr || nStartIndex < 0) AfxThrowInvalidArgException();
    if (pNewArray == this) {
        CArray copy;
        copy.Copy(*this);
        InsertAt(nStartIndex, &copy);
        return;
    }
    int n = pNewArray->m_nSize;
    if (n == 0) return;
    InsertAt(nStartIndex, pNewArray->m_pData[0], n);
    for (int i = 1; i < n; ++i) m_pData[nStartIndex + i] = pNewArray->m_pData[i];
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::RemoveAt(int nIndex, int nCount) {
    if (nIndex < 0 || nCount < 0 || nIndex > m_nSize - nCount) AfxThrowInvalidArgException();
    if (nCount == 0) return;
    std::move(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
    for (int i = m_nSize - nCount; i < m_nSize; ++i) m_pData[i].~TYPE();
    m_nSize -= nCount;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Serialize(CArchive &ar) {
    CObject::Serialize(ar);
    SerializeElements(ar, static_cast<TYPE *>(nullptr), 0);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(m_nSize));
        SerializeElements(ar, m_pData, m_nSize);
        return;
    }
    DWORD n = ar.ReadCount(clscoll_detail::MinArchiveBytes<TYPE>());
    if (n > static_cast<DWORD>(INT_MAX)) ClsThrowArchiveException(ar, CArchiveException::endOfFile);
    /* Room is taken in doubling steps as elements arrive, not for the count at once. */
    CArray loaded;
    int nDone = 0;
    while (nDone < static_cast<int>(n)) {
        int nStep = std::min(static_cast<int>(n) - nDone, std::max(256, nDone));
        loaded.SetSize(nDone + nStep);
        SerializeElements(ar, loaded.m_pData + nDone, nStep);
        nDone += nStep;
    }
    Swap(loaded);
}

/* ==== Lists ============================================================================ */

template <class TYPE, class ARG_TYPE = const TYPE &>
class CList : public CObject {
    static_assert(clscoll_detail::kAlignmentSupported<TYPE>, "over-aligned element types are not supported");

protected:
    struct CNode {
        CNode *pNext;
        CNode *pPrev;
        CClsSlot<TYPE> data;
    };

public:
    typedef TYPE BASE_TYPE;
    typedef ARG_TYPE BASE_ARG_TYPE;

    explicit CList(int nBlockSize = 10) : m_nBlockSize(nBlockSize) {
        if (nBlockSize < 1) AfxThrowInvalidArgException();
    }
    ~CList() override { RemoveAll(); }
    CList(const CList &) = delete;
    CList &operator=(const CList &) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE &GetHead() { return NonEmpty(m_pNodeHead)->data.Get(); }
    const TYPE &GetHead() const { return NonEmpty(m_pNodeHead)->data.Get(); }
    TYPE &GetTail() { return NonEmpty(m_pNodeTail)->data.Get(); }
    const TYPE &GetTail() const { return NonEmpty(m_pNodeTail)->data.Get(); }
    TYPE RemoveHead();
    TYPE RemoveTail();

    /* Each returns the new element's position. */
    POSITION AddHead(ARG_TYPE newElement) { return ToPosition(Link(nullptr, m_pNodeHead, newElement)); }
    POSITION AddTail(ARG_TYPE newElement) { return ToPosition(Link(m_pNodeTail, nullptr, newElement)); }
    /* Adds copies of the other list's elements, in their order; the other list may be
     * this one. */
    void AddHead(const CList *pNewList);
    void AddTail(const CList *pNewList);
    void AddHead(CList *pNewList) { AddHead(static_cast<const CList *>(pNewList)); }
    void AddTail(CList *pNewList) { AddTail(static_cast<const CList *>(pNewList)); }
    void RemoveAll();

    /* Null when the list is empty. */
    POSITION GetHeadPosition() const { return ToPosition(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pNodeTail); }
    /* The element at rPosition; rPosition moves on (to null after the last). */
    TYPE &GetNext(POSITION &rPosition) {
        CNode *p = FromPosition(rPosition);
        rPosition = ToPosition(p->pNext);
        return p->data.Get();
    }
    const TYPE &GetNext(POSITION &rPosition) const { return const_cast<CList *>(this)->GetNext(rPosition); }
    TYPE &GetPrev(POSITION &rPosition) {
        CNode *p = FromPosition(rPosition);
        rPosition = ToPosition(p->pPrev);
        return p->data.Get();
    }
    const TYPE &GetPrev(POSITION &rPosition) const { return const_cast<CList *>(this)->GetPrev(rPosition); }
    TYPE &GetAt(POSITION position) { return FromPosition(position)->data.Get(); }
    const TYPE &GetAt(POSITION position) const { return FromPosition(position)->data.Get(); }
    void SetAt(POSITION position, ARG_TYPE newElement) { FromPosition(position)->data.Get() = newElement; }
    void RemoveAt(POSITION position);
    /* A null position inserts at the head (InsertBefore) or the tail (InsertAfter). */
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

    /* The first element equal to searchValue after startAfter (from the head when
     * null), or null. */
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const;
    /* The position of the element with that index from the head, or null. */
    POSITION FindIndex(int nIndex) const;

    void Serialize(CArchive &ar) override;
    void Dump(CDumpContext &dc) const override {
        CObject::Dump(dc);
        dc << "with " << m_nCount << " elements\n";
    }

protected:
    static POSITION ToPosition(CNode *p) { return reinterpret_cast<POSITION>(p); }
    static CNode *FromPosition(POSITION position) {
        if (position == nullptr || position == BEFORE_START_POSITION) AfxThrowInvalidArgException();
        return reinterpret_cast<CNode *>(position);
    }
    static CNode *NonEmpty(CNode *p) {
        if (p == nullptr) AfxThrowInvalidArgException();
        return p;
    }
    /* A node from the free list, its element not yet constructed. */
    CNode *TakeNode();
    /* Makes a node holding a copy of value (a default element with no value) between
     * pPrev and pNext. */
    template <class... ARGS>
    CNode *Link(CNode *pPrev, CNode *pNext, ARGS &&...value);
    void FreeNode(CNode *pNode);

    CNode *m_pNodeHead = nullptr;
    CNode *m_pNodeTail = nullptr;
    int m_nCount = 0;
    CNode *m_pNodeFree = nullptr;
    CClsNodeBlocks m_blocks;
    int m_nBlockSize;
};

template <class TYPE, class ARG_TYPE>
typename CList<TYPE, ARG_TYPE>::CNode *CList<TYPE, ARG_TYPE>::TakeNode() {
    if (m_pNodeFree == nullptr) {
        CNode *pBlock =
            static_cast<CNode *>(m_blocks.NewBlock(static_cast<UINT>(m_nBlockSize), sizeof(CNode)));
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            pBlock[i].pNext = m_pNodeFree;
            m_pNodeFree = &pBlock[i];
        }
    }
    CNode *p = m_pNodeFree;
    m_pNodeFree = p->pNext;
    return p;
}

template <class TYPE, class ARG_TYPE>
template <class... ARGS>
typename CList<TYPE, ARG_TYPE>::CNode *CList<TYPE, ARG_TYPE>::Link(CNode *pPrev, CNode *pNext,
                                                                   ARGS &&...value) {
    CNode *p = TakeNode();
    try {
        ::new (static_cast<void *>(p->data.bytes)) TYPE(std::forward<ARGS>(value)...);
    } catch (...) {
        p->pNext = m_pNodeFree;
        m_pNodeFree = p;
        throw;
    }
    p->pPrev = pPrev;
    p->pNext = pNext;
    if (pPrev != nullptr) {
        pPrev->pNext = p;
    } else {
        m_pNodeHead = p;
    }
    if (pNext != nullptr) {
        pNext->pPrev = p;
    } else {
        m_pNodeTail = p;
    }
    ++m_nCount;
    return p;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::FreeNode(CNode *pNode) {
    pNode->data.Get().~TYPE();
    pNode->pNext = m_pNodeFree;
    m_pNodeFree = pNode;
    if (--m_nCount == 0) RemoveAll();
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAll() {
    for (CNode *p = m_pNodeHead; p != nullptr; p = p->pNext) p->data.Get().~TYPE();
    m_blocks.FreeAll();
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    m_nCount = 0;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveHead() {
    CNode *p = NonEmpty(m_pNodeHead);
    TYPE value(std::move(p->data.Get()));
    m_pNodeHead = p->pNext;
    if (m_pNodeHead != nullptr) {
        m_pNodeHead->pPrev = nullptr;
    } else {
        m_pNodeTail = nullptr;
    }
    FreeNode(p);
    return value;
}

template <class TYPE, class ARG_TYPE>
TYPE CList<TYPE, ARG_TYPE>::RemoveTail() {
    CNode *p = NonEmpty(m_pNodeTail);
    TYPE value(std::move(p->data.Get()));
    m_pNodeTail = p->pPrev;
    if (m_pNodeTail != nullptr) {
        m_pNodeTail->pNext = nullptr;
    } else {
        m_pNodeHead = nullptr;
    }
    FreeNode(p);
    return value;
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddHead(const CList *pNewList) {
    if (pNewList == nullptr) AfxThrowInvalidArgException();
    /* From the other's tail backwards; counted, because the other may be this list. */
    CNode *p = pNewList->m_pNodeTail;
    for (int n = pNewList->m_nCount; n > 0; --n, p = p->pPrev) AddHead(p->data.Get());
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::AddTail(const CList *pNewList) {
    if (pNewList == nullptr) AfxThrowInvalidArgException();
    CNode *p = pNewList->m_pNodeHead;
    for (int n = pNewList->m_nCount; n > 0; --n, p = p->pNext) AddTail(p->data.Get());
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position) {
    CNode *p = FromPosition(position);
    if (p->pPrev != nullptr) {
        p->pPrev->pNext = p->pNext;
    } else {
        m_pNodeHead = p->pNext;
    }
    if (p->pNext != nullptr) {
        p->pNext->pPrev = p->pPrev;
    } else {
        m_pNodeTail = p->pPrev;
    }
    FreeNode(p);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement) {
    if (position == nullptr) return AddHead(newElement);
    CNode *p = FromPosition(position);
    return ToPosition(Link(p->pPrev, p, newElement));
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement) {
    if (position == nullptr) return AddTail(newElement);
    CNode *p = FromPosition(position);
    return ToPosition(Link(p, p->pNext, newElement));
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const {
    CNode *p = startAfter == nullptr ? m_pNodeHead : FromPosition(startAfter)->pNext;
    for (; p != nullptr; p = p->pNext) {
        if (p->data.Get() == searchValue) return ToPosition(p);
    }
    return nullptr;
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::FindIndex(int nIndex) const {
    if (nIndex < 0 || nIndex >= m_nCount) return nullptr;
    CNode *p = m_pNodeHead;
    while (nIndex-- > 0) p = p->pNext;
    return ToPosition(p);
}

template <class TYPE, class ARG_TYPE>
void CList<TYPE, ARG_TYPE>::Serialize(CArchive &ar) {
    CObject::Serialize(ar);
    SerializeElements(ar, static_cast<TYPE *>(nullptr), 0);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(m_nCount));
        for (CNode *p = m_pNodeHead; p != nullptr; p = p->pNext) SerializeElements(ar, &p->data.Get(), 1);
        return;
    }
    DWORD n = ar.ReadCount(clscoll_detail::MinArchiveBytes<TYPE>());
    if (n > static_cast<DWORD>(INT_MAX - m_nCount)) {
        ClsThrowArchiveException(ar, CArchiveException::endOfFile);
    }
    CList loaded(m_nBlockSize);
    for (DWORD i = 0; i < n; ++i) {
        CNode *p = loaded.Link(loaded.m_pNodeTail, nullptr);
        SerializeElements(ar, &p->data.Get(), 1);
    }
    if (loaded.m_nCount == 0) return;
    /* The loaded nodes move over with their blocks: nothing is copied and nothing can
     * fail from here on. */
    m_blocks.Adopt(loaded.m_blocks);
    if (loaded.m_pNodeFree != nullptr) {
        CNode *pLast = loaded.m_pNodeFree;
        while (pLast->pNext != nullptr) pLast = pLast->pNext;
        pLast->pNext = m_pNodeFree;
        m_pNodeFree = loaded.m_pNodeFree;
    }
    loaded.m_pNodeHead->pPrev = m_pNodeTail;
    if (m_pNodeTail != nullptr) {
        m_pNodeTail->pNext = loaded.m_pNodeHead;
    } else {
        m_pNodeHead = loaded.m_pNodeHead;
    }
    m_pNodeTail = loaded.m_pNodeTail;
    m_nCount += loaded.m_nCount;
    loaded.m_pNodeHead = loaded.m_pNodeTail = loaded.m_pNodeFree = nullptr;
    loaded.m_nCount = 0;
}

/* ==== Maps ============================================================================= */

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
    static_assert(clscoll_detail::kAlignmentSupported<KEY> && clscoll_detail::kAlignmentSupported<VALUE>,
                  "over-aligned key or value types are not supported");

protected:
    struct CAssoc {
        CAssoc *pNext;
        UINT nHashValue;
        CClsSlot<KEY> key;
        CClsSlot<VALUE> value;
    };

public:
    typedef KEY BASE_KEY;
    typedef ARG_KEY BASE_ARG_KEY;
    typedef VALUE BASE_VALUE;
    typedef ARG_VALUE BASE_ARG_VALUE;

    enum { nDefaultHashTableSize = 17 };

    explicit CMap(int nBlockSize = 10) : m_nBlockSize(nBlockSize) {
        if (nBlockSize < 1) AfxThrowInvalidArgException();
    }
    ~CMap() override { RemoveAll(); }
    CMap(const CMap &) = delete;
    CMap &operator=(const CMap &) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    /* FALSE, and rValue untouched, when the key is not in the map. */
    BOOL Lookup(ARG_KEY key, VALUE &rValue) const {
        UINT nHash;
        CAssoc *p = GetAssocAt(key, nHash);
        if (p == nullptr) return FALSE;
        rValue = p->value.Get();
        return TRUE;
    }
    /* The key's value; a key not in the map is added with a value-initialised value. */
    VALUE &operator[](ARG_KEY key);
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    /* FALSE when the key was not in the map. */
    BOOL RemoveKey(ARG_KEY key);
    void RemoveAll();

    /* BEFORE_START_POSITION, or null when the map is empty. */
    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
    /* The entry at rNextPosition; rNextPosition moves on (to null after the last). */
    void GetNextAssoc(POSITION &rNextPosition, KEY &rKey, VALUE &rValue) const;

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    /* Sets the number of buckets (best a prime a little above the expected count).
     * Entries already in the map are spread over the new buckets. */
    void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE);

    void Serialize(CArchive &ar) override;
    void Dump(CDumpContext &dc) const override {
        CObject::Dump(dc);
        dc << "with " << m_nCount << " elements\n";
    }

protected:
    CAssoc *GetAssocAt(ARG_KEY key, UINT &nHash) const;
    static CAssoc **NewTable(UINT nHashSize);
    void FreeAssoc(CAssoc *pAssoc);
    void Swap(CMap &other) {
        std::swap(m_pHashTable, other.m_pHashTable);
        std::swap(m_nHashTableSize, other.m_nHashTableSize);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_pFreeList, other.m_pFreeList);
        std::swap(m_nBlockSize, other.m_nBlockSize);
        CClsNodeBlocks blocks;
        blocks.Adopt(m_blocks);
        m_blocks.Adopt(other.m_blocks);
        other.m_blocks.Adopt(blocks);
    }

    CAssoc **m_pHashTable = nullptr;
    UINT m_nHashTableSize = nDefaultHashTableSize;
    int m_nCount = 0;
    CAssoc *m_pFreeList = nullptr;
    CClsNodeBlocks m_blocks;
    int m_nBlockSize;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc **CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::NewTable(
    UINT nHashSize) {
    if (nHashSize > static_cast<size_t>(-1) / sizeof(CAssoc *)) AfxThrowMemoryException();
    CAssoc **pTable = new (std::nothrow) CAssoc *[nHashSize]();
    if (pTable == nullptr) AfxThrowMemoryException();
    return pTable;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT nHashSize, BOOL bAllocNow) {
    if (nHashSize == 0) AfxThrowInvalidArgException();
    if (m_nCount == 0) {
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
        m_nHashTableSize = nHashSize;
        if (bAllocNow) m_pHashTable = NewTable(nHashSize);
        return;
    }
    CAssoc **pTable = NewTable(nHashSize);
    for (UINT b = 0; b < m_nHashTableSize; ++b) {
        for (CAssoc *p = m_pHashTable[b]; p != nullptr;) {
            CAssoc *pNext = p->pNext;
            UINT nBucket = p->nHashValue % nHashSize;
            p->pNext = pTable[nBucket];
            pTable[nBucket] = p;
            p = pNext;
        }
    }
    delete[] m_pHashTable;
    m_pHashTable = pTable;
    m_nHashTableSize = nHashSize;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc *CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetAssocAt(
    ARG_KEY key, UINT &nHash) const {
    nHash = HashKey<ARG_KEY>(key);
    if (m_pHashTable == nullptr) return nullptr;
    for (CAssoc *p = m_pHashTable[nHash % m_nHashTableSize]; p != nullptr; p = p->pNext) {
        if (p->nHashValue == nHash && p->key.Get() == key) return p;
    }
    return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE &CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key) {
    UINT nHash;
    CAssoc *p = GetAssocAt(key, nHash);
    if (p != nullptr) return p->value.Get();
    if (m_pHashTable == nullptr) m_pHashTable = NewTable(m_nHashTableSize);
    if (m_pFreeList == nullptr) {
        CAssoc *pBlock =
            static_cast<CAssoc *>(m_blocks.NewBlock(static_cast<UINT>(m_nBlockSize), sizeof(CAssoc)));
        for (int i = m_nBlockSize - 1; i >= 0; --i) {
            pBlock[i].pNext = m_pFreeList;
            m_pFreeList = &pBlock[i];
        }
    }
    p = m_pFreeList;
    ::new (static_cast<void *>(p->key.bytes)) KEY(key);
    try {
        ::new (static_cast<void *>(p->value.bytes)) VALUE();
    } catch (...) {
        p->key.Get().~KEY();
        throw;
    }
    m_pFreeList = p->pNext;
    p->nHashValue = nHash;
    UINT nBucket = nHash % m_nHashTableSize;
    p->pNext = m_pHashTable[nBucket];
    m_pHashTable[nBucket] = p;
    ++m_nCount;
    return p->value.Get();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::FreeAssoc(CAssoc *pAssoc) {
    pAssoc->value.Get().~VALUE();
    pAssoc->key.Get().~KEY();
    pAssoc->pNext = m_pFreeList;
    m_pFreeList = pAssoc;
    if (--m_nCount == 0) RemoveAll();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key) {
    if (m_pHashTable == nullptr) return FALSE;
    UINT nHash = HashKey<ARG_KEY>(key);
    for (CAssoc **ppLink = &m_pHashTable[nHash % m_nHashTableSize]; *ppLink != nullptr;
         ppLink = &(*ppLink)->pNext) {
        CAssoc *p = *ppLink;
        if (p->nHashValue == nHash && p->key.Get() == key) {
            *ppLink = p->pNext;
            FreeAssoc(p);
            return TRUE;
        }
    }
    return FALSE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll() {
    if (m_pHashTable != nullptr) {
        for (UINT b = 0; b < m_nHashTableSize; ++b) {
            for (CAssoc *p = m_pHashTable[b]; p != nullptr; p = p->pNext) {
                p->value.Get().~VALUE();
                p->key.Get().~KEY();
            }
        }
        delete[] m_pHashTable;
        m_pHashTable = nullptr;
    }
    m_blocks.FreeAll();
    m_pFreeList = nullptr;
    m_nCount = 0;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION &rNextPosition, KEY &rKey,
                                                        VALUE &rValue) const {
    if (rNextPosition == nullptr || m_pHashTable == nullptr) AfxThrowInvalidArgException();
    CAssoc *p = nullptr;
    if (rNextPosition == BEFORE_START_POSITION) {
        for (UINT b = 0; b < m_nHashTableSize && p == nullptr; ++b) p = m_pHashTable[b];
        if (p == nullptr) AfxThrowInvalidArgException();
    } else {
        p = reinterpret_cast<CAssoc *>(rNextPosition);
    }
    /* The next entry is found now, so the caller may remove the one returned. */
    CAssoc *pNext = p->pNext;
    for (UINT b = p->nHashValue % m_nHashTableSize + 1; pNext == nullptr && b < m_nHashTableSize; ++b) {
        pNext = m_pHashTable[b];
    }
    rNextPosition = reinterpret_cast<POSITION>(pNext);
    rKey = p->key.Get();
    rValue = p->value.Get();
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Serialize(CArchive &ar) {
    CObject::Serialize(ar);
    SerializeElements(ar, static_cast<KEY *>(nullptr), 0);
    SerializeElements(ar, static_cast<VALUE *>(nullptr), 0);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(m_nCount));
        if (m_pHashTable == nullptr) return;
        for (UINT b = 0; b < m_nHashTableSize; ++b) {
            for (CAssoc *p = m_pHashTable[b]; p != nullptr; p = p->pNext) {
                SerializeElements(ar, &p->key.Get(), 1);
                SerializeElements(ar, &p->value.Get(), 1);
            }
        }
        return;
    }
    DWORD n = ar.ReadCount(clscoll_detail::MinArchiveBytes<KEY>() + clscoll_detail::MinArchiveBytes<VALUE>());
    CMap loaded(m_nBlockSize);
    loaded.m_nHashTableSize = m_nHashTableSize;
    for (DWORD i = 0; i < n; ++i) {
        KEY key = KEY();
        VALUE value = VALUE();
        SerializeElements(ar, &key, 1);
        SerializeElements(ar, &value, 1);
        loaded[key] = std::move(value);
    }
    if (m_nCount == 0) {
        Swap(loaded);
        return;
    }
    for (UINT b = 0; b < loaded.m_nHashTableSize && loaded.m_pHashTable != nullptr; ++b) {
        for (CAssoc *p = loaded.m_pHashTable[b]; p != nullptr; p = p->pNext) {
            (*this)[p->key.Get()] = p->value.Get();
        }
    }
}

/* ==== The fixed collections ============================================================ */

class CObArray : public CArray<CObject *, CObject *> {
    DECLARE_SERIAL(CObArray)
};

class CPtrArray : public CArray<void *, void *> {
    DECLARE_DYNAMIC(CPtrArray)
};

class CStringArray : public CArray<CString, const CString &> {
    DECLARE_SERIAL(CStringArray)
};

class CByteArray : public CArray<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
};

class CWordArray : public CArray<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
};

class CDWordArray : public CArray<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
};

class CUIntArray : public CArray<UINT, UINT> {
    DECLARE_SERIAL(CUIntArray)
};

class CObList : public CList<CObject *, CObject *> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(int nBlockSize = 10) : CList(nBlockSize) {}
};

class CPtrList : public CList<void *, void *> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(int nBlockSize = 10) : CList(nBlockSize) {}
};

class CStringList : public CList<CString, const CString &> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(int nBlockSize = 10) : CList(nBlockSize) {}
};

class CMapPtrToPtr : public CMap<void *, void *, void *, void *> {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(int nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapPtrToWord : public CMap<void *, void *, WORD, WORD> {
    DECLARE_DYNAMIC(CMapPtrToWord)
public:
    explicit CMapPtrToWord(int nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapWordToPtr : public CMap<WORD, WORD, void *, void *> {
    DECLARE_DYNAMIC(CMapWordToPtr)
public:
    explicit CMapWordToPtr(int nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapWordToOb : public CMap<WORD, WORD, CObject *, CObject *> {
    DECLARE_SERIAL(CMapWordToOb)
public:
    explicit CMapWordToOb(int nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapStringToPtr : public CMap<CString, LPCSTR, void *, void *> {
    DECLARE_DYNAMIC(CMapStringToPtr)
public:
    explicit CMapStringToPtr(int nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapStringToOb : public CMap<CString, LPCSTR, CObject *, CObject *> {
    DECLARE_SERIAL(CMapStringToOb)
public:
    explicit CMapStringToOb(int nBlockSize = 10) : CMap(nBlockSize) {}
};

class CMapStringToString : public CMap<CString, LPCSTR, CString, LPCSTR> {
    DECLARE_SERIAL(CMapStringToString)
public:
    explicit CMapStringToString(int nBlockSize = 10) : CMap(nBlockSize) {}
};

/* ==== Typed pointer collections ========================================================
 * TYPE is a pointer to a class derived from the base collection's element (CObject
 * for the object collections, anything for the void * ones). The class must have that
 * element as its first (or only) base, so that both pointers hold the same address:
 * ElementAt and operator[] hand out the stored pointer itself. */

namespace clscoll_detail {

/* Raises badClass unless every object in the collection is of the typed element class. */
template <class TYPE, class OBJECT>
void CheckLoadedType(CArchive &ar, OBJECT *p) {
    if constexpr (std::is_base_of_v<CObject, OBJECT>) {
        if (p != nullptr && dynamic_cast<TYPE>(p) == nullptr) {
            ClsThrowArchiveException(ar, CArchiveException::badClass);
        }
    } else {
        (void)ar;
        (void)p;
    }
}

}  // namespace clscoll_detail

template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
    static_assert(std::is_pointer_v<TYPE>, "a typed pointer array holds pointers");

public:
    TYPE GetAt(int nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    TYPE &ElementAt(int nIndex) { return reinterpret_cast<TYPE &>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(int nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    void SetAtGrow(int nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
    int Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
    int Append(const CTypedPtrArray &src) { return BASE_CLASS::Append(src); }
    void Copy(const CTypedPtrArray &src) { BASE_CLASS::Copy(src); }
    void InsertAt(int nIndex, TYPE newElement, int nCount = 1) {
        BASE_CLASS::InsertAt(nIndex, newElement, nCount);
    }
    void InsertAt(int nStartIndex, const CTypedPtrArray *pNewArray) {
        BASE_CLASS::InsertAt(nStartIndex, pNewArray);
    }
    void InsertAt(int nStartIndex, CTypedPtrArray *pNewArray) {
        BASE_CLASS::InsertAt(nStartIndex, static_cast<const CTypedPtrArray *>(pNewArray));
    }
    TYPE operator[](int nIndex) const { return GetAt(nIndex); }
    TYPE &operator[](int nIndex) { return ElementAt(nIndex); }
    const TYPE *GetData() const { return reinterpret_cast<const TYPE *>(BASE_CLASS::GetData()); }
    TYPE *GetData() { return reinterpret_cast<TYPE *>(BASE_CLASS::GetData()); }

    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            BASE_CLASS::Serialize(ar);
            return;
        }
        BASE_CLASS loaded;
        loaded.Serialize(ar);
        for (int i = 0; i < loaded.GetSize(); ++i) clscoll_detail::CheckLoadedType<TYPE>(ar, loaded.GetAt(i));
        BASE_CLASS::Copy(loaded);
    }
};

template <class BASE_CLASS, class TYPE>
class CTypedPtrList : public BASE_CLASS {
    static_assert(std::is_pointer_v<TYPE>, "a typed pointer list holds pointers");

public:
    explicit CTypedPtrList(int nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

    TYPE &GetHead() { return reinterpret_cast<TYPE &>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE &GetTail() { return reinterpret_cast<TYPE &>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    TYPE &GetNext(POSITION &rPosition) { return reinterpret_cast<TYPE &>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION &rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE &GetPrev(POSITION &rPosition) { return reinterpret_cast<TYPE &>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION &rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE &GetAt(POSITION position) { return reinterpret_cast<TYPE &>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    void SetAt(POSITION position, TYPE newElement) { BASE_CLASS::SetAt(position, newElement); }
    POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
    POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
    void AddHead(const CTypedPtrList *pNewList) { BASE_CLASS::AddHead(pNewList); }
    void AddTail(const CTypedPtrList *pNewList) { BASE_CLASS::AddTail(pNewList); }
    void AddHead(CTypedPtrList *pNewList) { AddHead(static_cast<const CTypedPtrList *>(pNewList)); }
    void AddTail(CTypedPtrList *pNewList) { AddTail(static_cast<const CTypedPtrList *>(pNewList)); }
    POSITION InsertBefore(POSITION position, TYPE newElement) {
        return BASE_CLASS::InsertBefore(position, newElement);
    }
    POSITION InsertAfter(POSITION position, TYPE newElement) {
        return BASE_CLASS::InsertAfter(position, newElement);
    }

    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            BASE_CLASS::Serialize(ar);
            return;
        }
        BASE_CLASS loaded;
        loaded.Serialize(ar);
        for (POSITION pos = loaded.GetHeadPosition(); pos != nullptr;) {
            clscoll_detail::CheckLoadedType<TYPE>(ar, loaded.GetNext(pos));
        }
        BASE_CLASS::AddTail(&loaded);
    }
};

template <class BASE_CLASS, class KEY, class VALUE>
class CTypedPtrMap : public BASE_CLASS {
    static_assert(std::is_pointer_v<VALUE>, "a typed pointer map holds pointers");

public:
    explicit CTypedPtrMap(int nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

    BOOL Lookup(typename BASE_CLASS::BASE_ARG_KEY key, VALUE &rValue) const {
        typename BASE_CLASS::BASE_VALUE value;
        if (!BASE_CLASS::Lookup(key, value)) return FALSE;
        rValue = static_cast<VALUE>(value);
        return TRUE;
    }
    VALUE &operator[](typename BASE_CLASS::BASE_ARG_KEY key) {
        return reinterpret_cast<VALUE &>(BASE_CLASS::operator[](key));
    }
    void SetAt(KEY key, VALUE newValue) { BASE_CLASS::SetAt(key, newValue); }
    BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey(key); }
    void GetNextAssoc(POSITION &rPosition, KEY &rKey, VALUE &rValue) const {
        typename BASE_CLASS::BASE_KEY key;
        typename BASE_CLASS::BASE_VALUE value;
        BASE_CLASS::GetNextAssoc(rPosition, key, value);
        rKey = static_cast<KEY>(key);
        rValue = static_cast<VALUE>(value);
    }

    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            BASE_CLASS::Serialize(ar);
            return;
        }
        BASE_CLASS loaded;
        loaded.InitHashTable(BASE_CLASS::GetHashTableSize(), FALSE);
        loaded.Serialize(ar);
        typename BASE_CLASS::BASE_KEY key;
        typename BASE_CLASS::BASE_VALUE value;
        for (POSITION pos = loaded.GetStartPosition(); pos != nullptr;) {
            loaded.GetNextAssoc(pos, key, value);
            clscoll_detail::CheckLoadedType<VALUE>(ar, value);
        }
        for (POSITION pos = loaded.GetStartPosition(); pos != nullptr;) {
            loaded.GetNextAssoc(pos, key, value);
            BASE_CLASS::SetAt(key, value);
        }
    }
};

#endif
