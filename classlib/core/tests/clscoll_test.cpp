// Collections: arrays, lists and maps checked against plain standard containers over
// seeded random operation sequences, element lifetimes, the archive forms byte by byte,
// round trips through memory files, and damaged or truncated archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "classlib/core/clscore.h"

namespace clscoll_test {

using Bytes = std::vector<BYTE>;

/* ---- element types ---- */

/* Counts its live instances: every construction must be matched by one destruction. */
struct Tracked {
    // Model runs compare this count with twice the element count, because each value is held once
    // by the collection and once by the standard container. A leaked, doubly destroyed or
    // prematurely built element shifts the sum.
    static int s_live;
    int v = 0;
    Tracked() { ++s_live; }
    Tracked(int x) : v(x) { ++s_live; }
    Tracked(const Tracked &o) : v(o.v) { ++s_live; }
    // A move also counts as a construction, since the moved-from object still runs its destructor
    // later. Without the increment here, each relocation of an element would drive the count down
    // by one.
    Tracked(Tracked &&o) noexcept : v(o.v) { ++s_live; }
    ~Tracked() {
        --s_live;
        // RandomValue produces Tracked values from 0 to 49, so a comparison that sees this number
        // in a dead element cannot match the model.
        v = -12345;
    }
    // Assignment leaves s_live alone because no object begins or ends its life; both sides were
    // counted when they were constructed.
    Tracked &operator=(const Tracked &) = default;
    Tracked &operator=(Tracked &&) = default;
    bool operator==(const Tracked &o) const { return v == o.v; }
    bool operator<(const Tracked &o) const { return v < o.v; }
};
int Tracked::s_live = 0;

// An archivable object with one LONG of data. Every instance registers its address in Live, and
// those made by the default constructor also in Loaded, so tests can check that collections left
// objects alive and can free what an archive created.
class CItem : public CObject {
    DECLARE_SERIAL(CItem)
public:
    /* The archive makes its objects with this constructor; the tests use the other. */
    CItem() {
        Live().insert(this);
        Loaded().insert(this);
    }
    explicit CItem(LONG n) : m_n(n) { Live().insert(this); }
    ~CItem() override {
        // Removing the address in the destructor keeps both sets free of dead pointers. For an
        // object made with the LONG constructor the erase on Loaded simply finds nothing.
        Live().erase(this);
        Loaded().erase(this);
    }

    // The set is a function-local static, built on the first call, so an object constructed during
    // static initialisation of any other unit would still find it ready.
    static std::set<CItem *> &Live() {
        static std::set<CItem *> live;
        return live;
    }
    static std::set<CItem *> &Loaded() {
        static std::set<CItem *> loaded;
        return loaded;
    }
    /* Collections never own their objects, and objects made by a failed read stay
     * with the caller: tests that read objects free them here. */
    static void DeleteLoaded() {
        // The loop works on a copy because each delete runs ~CItem, which erases the object from
        // Loaded; iterating over the original set would invalidate the iterator in use.
        std::set<CItem *> all = Loaded();
        for (CItem *p : all) delete p;
    }

    // Only m_n goes into the archive, as four bytes with the low byte first: the value 5 becomes
    // 05 00 00 00, which is what Long(5) yields in the expected layouts. The load branch must read
    // exactly what the store branch writes.
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            ar << m_n;
        } else {
            ar >> m_n;
        }
    }
    LONG m_n = 0;
};
// The last argument is the schema number and is written to the archive: it is the 01 00 after the
// tag in kItemClass. Changing it, or the class name, changes the expected bytes.
IMPLEMENT_SERIAL(CItem, CObject, 1)

class COther : public CObject {
    // Serialisable like CItem but not derived from it, so it is the wrong class for a collection
    // typed to CItem. It writes no data of its own.
    DECLARE_SERIAL(COther)
public:
    void Serialize(CArchive &) override {}
};
IMPLEMENT_SERIAL(COther, CObject, 1)

/* A memory file that cannot tell its length, so an archive on it cannot check counts
 * against the remaining bytes. */
class CLengthlessFile : public CMemFile {
public:
    // Overrides the length query alone; reading, writing and seeking still work as in CMemFile, so
    // Load can fill and rewind this file as usual.
    DWORD GetLength() const override { AfxThrowNotSupportedException(); }
};

/* ---- archive helpers ---- */

Bytes Store(const std::function<void(CArchive &)> &write) {
    // Runs the callback on a storing archive over a memory file and returns every byte that
    // reached the file.
    CMemFile file;
    CArchive ar(&file, CArchive::store, 512);
    write(ar);
    // The archive buffers up to 512 bytes, so it has to be closed before the length is taken;
    // otherwise the tail of the data would still be in its buffer.
    ar.Close();
    Bytes out(file.GetLength());
    // Writing left the file position at the end, so the read must start again from the front. The
    // empty case is skipped because data() of an empty vector may be null.
    file.SeekToBegin();
    if (!out.empty()) file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

// Puts the bytes into a file, rewinds it and runs the callback on a loading archive. A caller may
// pass its own empty file to choose the file's behaviour; otherwise a local one is used. An
// exception from the callback passes through to the caller and skips the Close call.
void Load(const Bytes &bytes, const std::function<void(CArchive &)> &read, CMemFile *pFile = nullptr) {
    CMemFile own;
    CMemFile &file = pFile != nullptr ? *pFile : own;
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 512);
    read(ar);
    ar.Close();
}

// Joins byte groups in order, so an expected layout can be written as one list mixing literal
// bytes with the results of Long and Text.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives the characters alone, with neither a length nor a terminator; the expected layouts spell
// out the length bytes in front of it.
Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }

/* ---- contents of the collections, as standard containers ---- */

template <class ARRAY>
auto Contents(const ARRAY &a) {
    // The decayed type drops the reference and const from GetAt's result, so the vector holds
    // copies that stay valid after the array changes.
    std::vector<std::decay_t<decltype(a.GetAt(0))>> out;
    for (int i = 0; i < a.GetSize(); ++i) out.push_back(a.GetAt(i));
    return out;
}

template <class LIST>
auto ListContents(const LIST &l) {
    std::vector<std::decay_t<decltype(l.GetHead())>> out;
    // GetNext returns the element at pos and moves pos on, with null after the last one, so the
    // loop header needs no step of its own.
    for (POSITION pos = l.GetHeadPosition(); pos != nullptr;) out.push_back(l.GetNext(pos));
    return out;
}

// Walks the map once and returns its entries in sorted order, which makes comparisons independent
// of the bucket order. K and V cannot be deduced from the argument, so callers must name all three
// types.
template <class MAP, class K, class V>
std::map<K, V> MapContents(const MAP &m) {
    std::map<K, V> out;
    K key;
    V value;
    int visits = 0;
    for (POSITION pos = m.GetStartPosition(); pos != nullptr; ++visits) {
        m.GetNextAssoc(pos, key, value);
        // emplace refuses a key that is already there, so a walk that returns an entry twice is
        // reported here, while one that skips an entry is caught by the count comparison below.
        EXPECT_TRUE(out.emplace(key, value).second) << "a key visited twice";
    }
    EXPECT_EQ(visits, m.GetCount());
    return out;
}

/* ---- random values ---- */

CString RandomString(std::mt19937 &rng) {
    // The pool is small so that keys and search values repeat. It includes the empty string and
    // two words that differ only in case, which must stay distinct.
    static const char *const kPool[] = {"",      "a",     "b",
                                        "alpha", "Alpha", "a longer text that does not fit inline"};
    // Picks 0 to 5 take a pool entry, 6 makes a random string of 1 to 20 characters and 7 one of 1
    // to 300. Lengths of 255 and above matter for archives, where one length byte is no longer
    // enough.
    unsigned pick = rng() % 8;
    if (pick < 6) return CString(kPool[pick]);
    std::string s(1 + rng() % (pick == 6 ? 20 : 300), 'x');
    for (char &c : s) c = static_cast<char>('a' + rng() % 26);
    return CString(s.c_str());
}

/* Pointer values: 16-byte steps and some 1-byte steps, so that keys share buckets. */
void *RandomPointer(std::mt19937 &rng) {
    // The pool only supplies distinct addresses; its bytes are not read or written. The largest
    // offset is 29 * 16 = 464, well inside the array.
    static char s_pool[4096];
    unsigned pick = rng() % 40;
    if (pick == 0) return nullptr;
    // Picks 1 to 29 give offsets 16 to 464 in steps of 16, and picks 30 to 39 give 130 to 139. If
    // the pool starts on a 16-byte boundary, those ten share the address shifted right by 4 with
    // pick 8, at offset 128, and so collide in the hash table.
    return s_pool + (pick < 30 ? pick * 16 : 100 + pick);
}

CObject *RandomObject(std::mt19937 &rng) {
    // Twenty items are made on first use and their addresses stay valid for all tests. They come
    // from the LONG constructor, so they are in Live but not in Loaded, and DeleteLoaded does not
    // free them.
    static std::vector<CItem *> s_items;
    if (s_items.empty()) {
        for (LONG i = 0; i < 20; ++i) s_items.push_back(new CItem(i));  // kept for the whole run
    }
    unsigned pick = rng() % 21;
    return pick == 20 ? nullptr : s_items[pick];
}

// Picks a generator by element type at compile time. The order of the branches matters: void * is
// also a pointer type, so it must be tested before the general pointer branch, which expects an
// object type.
template <class T>
T RandomValue(std::mt19937 &rng) {
    if constexpr (std::is_same_v<T, CString>) {
        return RandomString(rng);
    } else if constexpr (std::is_same_v<T, void *>) {
        return RandomPointer(rng);
    } else if constexpr (std::is_pointer_v<T>) {
        // The downcast to a derived type such as CItem * holds because RandomObject returns only
        // CItem objects or null.
        return static_cast<T>(RandomObject(rng));
    } else if constexpr (std::is_same_v<T, Tracked>) {
        return Tracked(static_cast<int>(rng() % 50));
    } else if constexpr (std::is_same_v<T, WORD>) {
        // Keys are drawn from 0 to 59, plus 0xFFFF in one case of twelve. The narrow range makes
        // lookups and removals hit existing entries often; over the full WORD range they would
        // mostly miss.
        unsigned pick = rng() % 12;
        return pick == 0 ? WORD(0xFFFF) : static_cast<WORD>(rng() % 60);
    } else {
        // The 32-bit random number is cut down to fit BYTE, fills DWORD and UINT completely, and
        // is represented exactly in a double.
        return static_cast<T>(rng());
    }
}

/* ==== Arrays against std::vector ======================================================= */

template <class ARRAY, class T>
void RunArrayModel(unsigned seed) {
    // The same random operation is applied to the array under test and to a std::vector, then both
    // are compared in full. Where the array fills gaps or ignores a call by its own rules, the
    // vector side imitates that with explicit resizes and conditions, so those lines are the
    // written form of the array's contract.
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    ARRAY a;
    std::vector<T> m;
    auto value = [&] { return RandomValue<T>(rng); };
    // The ASSERT macros return only from this lambda, not from RunArrayModel, which is why the
    // main loop looks at HasFatalFailure after each call.
    auto check = [&](int step, int op) {
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
        ASSERT_EQ(a.GetSize(), static_cast<int>(m.size()));
        ASSERT_EQ(a.GetUpperBound(), static_cast<int>(m.size()) - 1);
        ASSERT_EQ(a.IsEmpty() != FALSE, m.empty());
        for (size_t i = 0; i < m.size(); ++i) {
            // Elements are compared both through GetAt and through the raw block, so the block
            // must hold them contiguously and in index order.
            ASSERT_TRUE(a.GetAt(static_cast<int>(i)) == m[i]) << "at " << i;
            ASSERT_TRUE(a.GetData()[i] == m[i]) << "block at " << i;
        }
        if constexpr (std::is_same_v<T, Tracked>) {
            // One copy lives in the array and one in the vector. Equality also requires that spare
            // capacity in the array holds no constructed elements. The sum is valid only here,
            // after the operation's local values and temporary containers are gone.
            ASSERT_EQ(Tracked::s_live, static_cast<int>(2 * m.size()));
        }
    };
    // Gives an index from 0 to size + extra - 1; with 5 elements and extra 6 that is 0 to 10. With
    // extra 0 the container must not be empty, or the modulo would divide by zero, hence the
    // guards around such calls.
    auto index = [&](size_t extra) { return static_cast<int>(rng() % (m.size() + extra)); };

    for (int step = 0; step < 1500; ++step) {
        int op = static_cast<int>(rng() % 15);
        switch (op) {
            case 0: {
                T v = value();
                // Add returns the index of the new element, which equals the size before the call.
                // The vector is extended only afterwards for that reason.
                ASSERT_EQ(a.Add(v), static_cast<int>(m.size()));
                m.push_back(v);
                break;
            }
            case 1:
                if (!m.empty()) {
                    int i = index(0);
                    T v = value();
                    a.SetAt(i, v);
                    m[i] = v;
                }
                break;
            case 2:
                if (!m.empty()) {
                    int i = index(0);
                    T v = value();
                    // ElementAt and operator[] must both give a reference into the array, not a
                    // copy, or the assignment would be lost.
                    if (rng() % 2) {
                        a.ElementAt(i) = v;
                    } else {
                        a[i] = v;
                    }
                    m[i] = v;
                }
                break;
            case 3: {
                int i = index(6);
                T v = value();
                a.SetAtGrow(i, v);
                // Writing past the end grows the array and value-initialises the gap. With size 3
                // and i = 6 the new size is 7, elements 3 to 5 are empty values and element 6 is
                // v.
                if (i >= static_cast<int>(m.size())) m.resize(i + 1);
                m[i] = v;
                break;
            }
            case 4: {
                int i = index(4);
                int n = static_cast<int>(rng() % 4);
                T v = value();
                a.InsertAt(i, v, n);
                // With a count of 0 the call changes nothing, even if i lies beyond the end.
                // Otherwise a gap is filled first: size 2, i = 4 and n = 2 gives empty values at 2
                // and 3, v at 4 and 5, and size 6.
                if (n > 0) {
                    if (i >= static_cast<int>(m.size())) m.resize(i);
                    m.insert(m.begin() + i, n, v);
                }
                break;
            }
            case 5:
                if (!m.empty()) {
                    int i = index(0);
                    // The count runs from 0 to the number of elements from i onwards, so the range
                    // may be empty or reach the end exactly but does not pass it.
                    int n = static_cast<int>(rng() % (m.size() - i + 1));
                    a.RemoveAt(i, n);
                    m.erase(m.begin() + i, m.begin() + i + n);
                }
                break;
            case 6: {
                int n = index(6);
                static const int kGrow[] = {-1, 0, 1, 7};
                // The second argument affects only how room is reserved, so the model ignores it
                // and resizes. The new size can be smaller or larger than the old one.
                a.SetSize(n, kGrow[rng() % 4]);
                m.resize(n);
                break;
            }
            case 7:
            case 8:
            case 9: {
                // In about a quarter of the cases the source is the array itself. The limit of 100
                // keeps repeated self-appends from doubling a large array.
                bool self = rng() % 4 == 0 && m.size() < 100;
                ARRAY other;
                std::vector<T> o;
                if (self) {
                    // The model needs a snapshot in the self case, because std::vector must not be
                    // given a range of its own elements to insert.
                    o = m;
                } else {
                    for (int k = static_cast<int>(rng() % 6); k > 0; --k) {
                        o.push_back(value());
                        other.Add(o.back());
                    }
                }
                const ARRAY &src = self ? a : other;
                if (op == 7) {
                    // Append returns the index at which the appended elements start, which is the
                    // old size, also when the source is empty.
                    ASSERT_EQ(a.Append(src), static_cast<int>(m.size()));
                    m.insert(m.end(), o.begin(), o.end());
                } else if (op == 8) {
                    a.Copy(src);
                    // Copy replaces the whole contents. When the source is the array itself, o
                    // equals m and nothing may change.
                    m = o;
                } else {
                    int i = index(3);
                    a.InsertAt(i, &src);
                    // An empty source leaves the array as it was even when i is past the end; no
                    // gap elements are created in that case.
                    if (!o.empty()) {
                        if (i >= static_cast<int>(m.size())) m.resize(i);
                        m.insert(m.begin() + i, o.begin(), o.end());
                    }
                }
                break;
            }
            case 10:
                // Contents stay the same, so the vector is not touched. The call matters for later
                // steps: with no spare room left, the next growth has to move the block.
                a.FreeExtra();
                break;
            case 11:
                if (rng() % 10 == 0) {
                    a.RemoveAll();
                    m.clear();
                }
                break;
            case 12:
            case 13:
                /* The new element is one of the array's own: it must survive the block
                 * being moved. */
                if (!m.empty()) {
                    int j = index(0);
                    if (op == 12) {
                        a.Add(a[j]);
                        // The array receives a reference to its own element, while the model
                        // copies the value first, which yields the expected result whatever
                        // happens to the array's block.
                        m.push_back(T(m[j]));
                    } else {
                        int i = index(2);
                        int n = 1 + static_cast<int>(rng() % 3);
                        // The value is saved before the call because both the insertion into the
                        // array and the resize of the vector can move the element it came from.
                        T v = m[j];
                        a.InsertAt(i, a[j], n);
                        if (i >= static_cast<int>(m.size())) m.resize(i);
                        m.insert(m.begin() + i, n, v);
                    }
                }
                break;
            default:
                if (!m.empty()) {
                    int j = index(0);
                    // The target index may be up to seven places past the end, so the call has to
                    // grow the array, fill the gap and still store the value that its argument
                    // referred to before.
                    int i = index(8);
                    T v = m[j];
                    a.SetAtGrow(i, a[j]);
                    if (i >= static_cast<int>(m.size())) m.resize(i + 1);
                    m[i] = v;
                }
                break;
        }
        // Keeps the arrays small enough that a full comparison after each of the 1500 steps stays
        // cheap, and it exercises removing a long range from the front.
        if (m.size() > 400) {
            a.RemoveAt(0, 200);
            m.erase(m.begin(), m.begin() + 200);
        }
        check(step, op);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(CollArrays, BehaveLikeAVectorOverRandomOperations) {
    for (unsigned seed : {1u, 2u, 3u, 20240601u}) {
        RunArrayModel<CStringArray, CString>(seed);
        RunArrayModel<CDWordArray, DWORD>(seed);
        RunArrayModel<CWordArray, WORD>(seed);
        RunArrayModel<CByteArray, BYTE>(seed);
        RunArrayModel<CUIntArray, UINT>(seed);
        RunArrayModel<CPtrArray, void *>(seed);
        RunArrayModel<CObArray, CObject *>(seed);
        RunArrayModel<CArray<double, double>, double>(seed);
        RunArrayModel<CTypedPtrArray<CObArray, CItem *>, CItem *>(seed);
        {
            SCOPED_TRACE("Tracked");
            RunArrayModel<CArray<Tracked, const Tracked &>, Tracked>(seed);
            // The array and the vector are both destroyed when RunArrayModel returns, so any count
            // left over here is an element that was never destroyed, or destroyed twice.
            EXPECT_EQ(Tracked::s_live, 0);
        }
        // After a fatal failure the remaining seeds are skipped, since further runs would bury the
        // first report.
        if (HasFatalFailure()) return;
    }
}

TEST(CollArrays, OwnElementSurvivesTheBlockMoving) {
    /* Capacity equal to size, so that each call moves the block while its argument
     * still points into it. */
    const CString kLong("a text long enough to live outside the string object itself");
    CStringArray a;
    // The states are {long, short}, then {long, short, long} after Add, then three copies of
    // "short" in front of these, and finally size 11 with empty strings at 6 to 9 and the long
    // text at 10. FreeExtra before each call removes the room that would otherwise let the block
    // stay where it is.
    a.Add(kLong);
    a.Add(CString("short"));
    a.FreeExtra();
    a.Add(a[0]);
    a.FreeExtra();
    a.InsertAt(0, a[1], 3);
    a.FreeExtra();
    a.SetAtGrow(10, a[3]);
    ASSERT_EQ(a.GetSize(), 11);
    std::vector<CString> expected = {"short", "short", "short", kLong, "short", kLong, "", "", "", "", kLong};
    EXPECT_EQ(Contents(a), expected);
}

TEST(CollArrays, GrowthStepAndFreeExtra) {
    CDWordArray a;
    // Sets a growth step of 100 while the array is still empty.
    a.SetSize(0, 100);
    a.Add(7);
    const DWORD *pBlock = a.GetData();
    // One element is already present, so 99 more bring the size to exactly 100. The block address
    // must not change on the way.
    for (DWORD i = 1; i < 100; ++i) a.Add(i);
    EXPECT_EQ(a.GetData(), pBlock) << "the first step makes room for 100";
    a.FreeExtra();
    a.SetSize(3);
    a.FreeExtra();
    EXPECT_EQ(Contents(a), (std::vector<DWORD>{7, 1, 2}));
    // Size 0 releases the block, which GetData reports as null. The following SetSize therefore
    // starts from a fresh allocation, and its elements must still be zero.
    a.SetSize(0);
    EXPECT_EQ(a.GetData(), nullptr);
    a.SetSize(5);
    EXPECT_EQ(Contents(a), (std::vector<DWORD>(5, 0))) << "new elements are zero";
}

TEST(CollArrays, ObjectArrayLeavesItsObjectsAlive) {
    {
        CItem *p1 = new CItem(1), *p2 = new CItem(2);
        {
            CObArray a;
            a.Add(p1);
            a.Add(p2);
            // The same pointer is stored twice on purpose: if removal deleted objects, one of the
            // later steps or the final deletes would hit a dead object.
            a.Add(p1);
            a.RemoveAt(0);
            a.SetSize(1);
            a.Add(p2);
            a.RemoveAll();
            a.Add(p1);
        }
        CTypedPtrArray<CObArray, CItem *> typed;
        typed.Add(p2);
        typed.SetSize(0);
        // The set compares addresses only, so this check does not read the object and gives a
        // plain failure if a collection had deleted it.
        EXPECT_EQ(CItem::Live().count(p1), 1u);
        EXPECT_EQ(CItem::Live().count(p2), 1u);
        delete p1;
        delete p2;
    }
}

TEST(CollArrays, TypedArrayHandsOutItsElementType) {
    CTypedPtrArray<CObArray, CItem *> a;
    CItem one(1), two(2);
    a.Add(&one);
    a.InsertAt(0, &two);
    // Part of this test is done by the compiler: the assignment has no cast, so operator[] must
    // return CItem * and not CObject *. The same holds for GetData below.
    CItem *first = a[0];
    EXPECT_EQ(first->m_n, 2);
    // After the insertion the order is two, one. Assigning through ElementAt replaces the second
    // pointer, so both slots then refer to two.
    a.ElementAt(1) = &two;
    EXPECT_EQ(a.GetAt(1), &two);
    CItem **data = a.GetData();
    EXPECT_EQ(data[0], &two);
    CTypedPtrArray<CPtrArray, int *> b;
    int x = 5;
    // Storing at index 2 of an empty array gives three elements, with null pointers at 0 and 1.
    b.SetAtGrow(2, &x);
    EXPECT_EQ(b.GetSize(), 3);
    EXPECT_EQ(b[1], nullptr);
    EXPECT_EQ(*b[2], 5);
}

/* ==== Lists against std::list ========================================================== */

template <class LIST, class T>
void RunListModel(unsigned seed, int nBlockSize) {
    // Works like the array model: each random operation is applied to the list and to a std::list,
    // then both are compared. The block size must have no effect on the results, so the same
    // checks serve for each size.
    SCOPED_TRACE(testing::Message() << "seed " << seed << " block size " << nBlockSize);
    std::mt19937 rng(seed);
    LIST l(nBlockSize);
    std::list<T> m;
    auto value = [&] { return RandomValue<T>(rng); };
    // Turns an index into a position. An index equal to the count gives null, which the insertion
    // cases use on purpose.
    auto posAt = [&](int i) { return l.FindIndex(i); };
    auto check = [&](int step, int op) {
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
        if constexpr (std::is_same_v<T, Tracked>) {
            // This check must come before the vectors below are built, because they hold further
            // copies of the elements and would raise the count.
            ASSERT_EQ(Tracked::s_live, static_cast<int>(2 * m.size()));
        }
        ASSERT_EQ(l.GetCount(), static_cast<int>(m.size()));
        ASSERT_EQ(l.IsEmpty() != FALSE, m.empty());
        ASSERT_EQ(l.GetHeadPosition() == nullptr, m.empty());
        ASSERT_EQ(l.GetTailPosition() == nullptr, m.empty());
        std::vector<T> forward(m.begin(), m.end());
        ASSERT_EQ(ListContents(l), forward);
        std::vector<T> backward;
        // The list is also walked from the tail and the result reversed. A forward walk alone
        // would not notice a broken backward link left by an insertion or removal.
        for (POSITION pos = l.GetTailPosition(); pos != nullptr;) backward.push_back(l.GetPrev(pos));
        std::reverse(backward.begin(), backward.end());
        ASSERT_EQ(backward, forward);
        if (!m.empty()) {
            ASSERT_TRUE(l.GetHead() == m.front());
            ASSERT_TRUE(l.GetTail() == m.back());
        }
    };
    auto index = [&](size_t extra) { return static_cast<int>(rng() % (m.size() + extra)); };

    for (int step = 0; step < 1500; ++step) {
        int op = static_cast<int>(rng() % 15);
        switch (op) {
            case 0: {
                T v = value();
                POSITION pos = l.AddHead(v);
                ASSERT_EQ(pos, l.GetHeadPosition());
                m.push_front(v);
                break;
            }
            case 1: {
                T v = value();
                POSITION pos = l.AddTail(v);
                ASSERT_EQ(pos, l.GetTailPosition());
                m.push_back(v);
                break;
            }
            case 2:
            case 3: {
                int i = index(1);  // the index past the end gives a null position
                T v = value();
                POSITION pos = posAt(i);
                // A null position is expected exactly when the index equals the element count,
                // including index 0 in an empty list.
                ASSERT_EQ(pos == nullptr, i == static_cast<int>(m.size()));
                auto it = std::next(m.begin(), i);
                POSITION added;
                if (op == 2) {
                    added = l.InsertBefore(pos, v);
                    // With a null position InsertBefore adds at the head, and InsertAfter adds at
                    // the tail. In a list a, b a null position thus gives v, a, b in the first
                    // case and a, b, v in the second.
                    m.insert(pos == nullptr ? m.begin() : it, v);
                } else {
                    added = l.InsertAfter(pos, v);
                    // std::next is evaluated only for a real position; for a null one the iterator
                    // is already at the end and must not be advanced.
                    m.insert(pos == nullptr ? m.end() : std::next(it), v);
                }
                ASSERT_TRUE(l.GetAt(added) == v);
                break;
            }
            case 4:
                if (!m.empty()) {
                    int i = index(0);
                    l.RemoveAt(posAt(i));
                    m.erase(std::next(m.begin(), i));
                }
                break;
            case 5:
                if (!m.empty()) {
                    // The removal returns the removed value, so the model's front is compared
                    // before it is popped.
                    ASSERT_TRUE(l.RemoveHead() == m.front());
                    m.pop_front();
                }
                break;
            case 6:
                if (!m.empty()) {
                    ASSERT_TRUE(l.RemoveTail() == m.back());
                    m.pop_back();
                }
                break;
            case 7:
                if (!m.empty()) {
                    int i = index(0);
                    T v = value();
                    if (rng() % 2) {
                        l.SetAt(posAt(i), v);
                    } else {
                        // The non-const GetAt yields a reference into the list, so the assignment
                        // must change the stored element.
                        l.GetAt(posAt(i)) = v;
                    }
                    *std::next(m.begin(), i) = v;
                }
                break;
            case 8:
                if (!m.empty()) {
                    T v = value();
                    if (rng() % 2) {
                        l.GetHead() = v;
                        m.front() = v;
                    } else {
                        l.GetTail() = v;
                        m.back() = v;
                    }
                }
                break;
            case 9: {
                bool self = rng() % 4 == 0 && m.size() < 100;
                LIST other(nBlockSize);
                std::list<T> o;
                if (self) {
                    // The snapshot fixes what is to be added before either side changes. When the
                    // source is the list itself, the call must add the elements it held at the
                    // start and not follow the ones it is adding.
                    o = m;
                } else {
                    for (int k = static_cast<int>(rng() % 5); k > 0; --k) {
                        o.push_back(value());
                        other.AddTail(o.back());
                    }
                }
                const LIST *src = self ? &l : &other;
                if (rng() % 2) {
                    // The added elements keep their order in front of the old ones: adding x, y to
                    // a gives x, y, a, not y, x, a.
                    l.AddHead(src);
                    m.insert(m.begin(), o.begin(), o.end());
                } else {
                    l.AddTail(src);
                    m.insert(m.end(), o.begin(), o.end());
                }
                break;
            }
            case 10: {
                /* Find from the head and from a start position. */
                T v = m.empty() || rng() % 3 == 0 ? value() : *std::next(m.begin(), index(0));
                // The start ranges from -1 to size - 1, and an empty list always gives -1, so
                // posAt is called only with a valid index.
                int start = static_cast<int>(rng() % (m.size() + 1)) - 1;  // -1: from the head
                POSITION after = start < 0 ? nullptr : posAt(start);
                POSITION found = l.Find(v, after);
                // The search begins after the start position, not on it. In a list 4, 4, 7 with
                // start 0, looking for 4 must find index 1; starting at the last element finds
                // nothing.
                auto it = std::find(start < 0 ? m.begin() : std::next(m.begin(), start + 1), m.end(), v);
                if (it == m.end()) {
                    ASSERT_EQ(found, nullptr);
                } else {
                    // Positions are compared, not values, so with duplicates in the list only the
                    // first match after the start is accepted.
                    ASSERT_EQ(found, posAt(static_cast<int>(std::distance(m.begin(), it))));
                }
                break;
            }
            case 11:
                if (rng() % 10 == 0) {
                    l.RemoveAll();
                    m.clear();
                }
                break;
            case 12: {
                /* Walk and remove the element just passed, as callers do. */
                unsigned mod = 2 + rng() % 3, k = 0;
                for (POSITION pos = l.GetHeadPosition(); pos != nullptr; ++k) {
                    // The position is saved and pos moved on before the removal, so the walk no
                    // longer depends on the element that goes away.
                    POSITION here = pos;
                    l.GetNext(pos);
                    if (k % mod == 0) l.RemoveAt(here);
                }
                k = 0;
                // The model drops the same elements, those whose running number is a multiple of
                // mod. With mod 3 and seven elements, numbers 0, 3 and 6 are removed. k counts
                // elements visited, not those that remain.
                for (auto it = m.begin(); it != m.end(); ++k) it = k % mod == 0 ? m.erase(it) : std::next(it);
                break;
            }
            case 13:
                // Both ends of the index range answer with null and do not raise, unlike the
                // position calls in the wrong-argument test.
                ASSERT_EQ(l.FindIndex(static_cast<int>(m.size())), nullptr);
                ASSERT_EQ(l.FindIndex(-1), nullptr);
                break;
            default: {
                /* The list's own element as the new value. */
                if (!m.empty()) {
                    int j = index(0);
                    T v = *std::next(m.begin(), j);
                    // GetAt gives a reference to an element inside the list, so adding a new node
                    // must not disturb the value before it is copied.
                    l.AddTail(l.GetAt(posAt(j)));
                    m.push_back(v);
                }
                break;
            }
        }
        // Several steps can add elements in bulk, so the surplus is taken off one by one from the
        // head until 300 remain.
        while (m.size() > 300) {
            l.RemoveHead();
            m.pop_front();
        }
        check(step, op);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(CollLists, BehaveLikeAListOverRandomOperations) {
    int seedNo = 0;
    for (unsigned seed : {5u, 6u, 7u, 77u}) {
        // The counter pairs each seed with its own block size: 5 with 1, 6 with 2, 7 with 10 and
        // 77 with 64. Size 1 makes each block hold a single element.
        int nBlockSize = std::vector<int>{1, 2, 10, 64}[seedNo++ % 4];
        RunListModel<CStringList, CString>(seed, nBlockSize);
        RunListModel<CPtrList, void *>(seed, nBlockSize);
        RunListModel<CObList, CObject *>(seed, nBlockSize);
        RunListModel<CTypedPtrList<CObList, CItem *>, CItem *>(seed, nBlockSize);
        {
            SCOPED_TRACE("Tracked");
            RunListModel<CList<Tracked, const Tracked &>, Tracked>(seed, nBlockSize);
            EXPECT_EQ(Tracked::s_live, 0);
        }
        if (HasFatalFailure()) return;
    }
}

TEST(CollLists, ObjectListLeavesItsObjectsAlive) {
    {
        CItem *p1 = new CItem(1), *p2 = new CItem(2);
        {
            CObList l;
            // The three additions give p2, p1, p2. Removing the head twice leaves one entry, p2,
            // which is still in the list when the list itself is destroyed.
            l.AddTail(p1);
            l.AddHead(p2);
            l.AddTail(p2);
            l.RemoveHead();
            l.RemoveAt(l.GetHeadPosition());
            EXPECT_EQ(l.GetCount(), 1);
        }
        EXPECT_EQ(CItem::Live().count(p1), 1u);
        EXPECT_EQ(CItem::Live().count(p2), 1u);
        delete p1;
        delete p2;
    }
}

/* ==== Maps against std::map ============================================================ */

template <class MAP, class K, class V>
void RunMapModel(unsigned seed, int nBlockSize) {
    // Applies random operations to the map and to a std::map and compares all entries after each
    // step. Random keys come from small sets, so overwriting, finding and removing existing
    // entries occur often.
    SCOPED_TRACE(testing::Message() << "seed " << seed << " block size " << nBlockSize);
    std::mt19937 rng(seed);
    MAP map(nBlockSize);
    std::map<K, V> m;
    auto key = [&] { return RandomValue<K>(rng); };
    auto value = [&] { return RandomValue<V>(rng); };
    auto check = [&](int step, int op) {
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
        if constexpr (std::is_same_v<V, Tracked>) {
            // Only the values are Tracked. The count is taken before MapContents copies the
            // entries, which would add to it.
            ASSERT_EQ(Tracked::s_live, static_cast<int>(2 * m.size()));
        }
        ASSERT_EQ(map.GetCount(), static_cast<int>(m.size()));
        ASSERT_EQ(map.IsEmpty() != FALSE, m.empty());
        ASSERT_EQ(map.GetStartPosition() == nullptr, m.empty());
        auto contents = MapContents<MAP, K, V>(map);
        ASSERT_TRUE(contents == m);
    };

    for (int step = 0; step < 1500; ++step) {
        int op = static_cast<int>(rng() % 10);
        switch (op) {
            case 0: {
                K k = key();
                V v = value();
                map.SetAt(k, v);
                m[k] = v;
                break;
            }
            case 1: {
                K k = key();
                V v = value();
                map[k] = v;
                m[k] = v;
                break;
            }
            case 2: {
                K k = key();
                // On a missing key both sides insert an entry, so the call changes the map as well
                // as reading it. The comparison shows that a new value starts out as V().
                ASSERT_TRUE(map[k] == m[k]) << "operator[] adds a value-initialised entry";
                break;
            }
            case 3: {
                K k = key();
                // A random value fills the output first, so a failed Lookup that touched it would
                // be noticed; the output must keep this value when the key is missing.
                V sentinel = value();
                V out = sentinel;
                BOOL found = map.Lookup(k, out);
                auto it = m.find(k);
                ASSERT_EQ(found != FALSE, it != m.end());
                ASSERT_TRUE(out == (it != m.end() ? it->second : sentinel));
                break;
            }
            case 4:
            case 5: {
                K k = key();
                // The return value tells whether an entry was removed, matching the count of 0 or
                // 1 from std::map's erase.
                ASSERT_EQ(map.RemoveKey(k) != FALSE, m.erase(k) == 1);
                break;
            }
            case 6:
                if (rng() % 8 == 0) {
                    map.RemoveAll();
                    m.clear();
                }
                break;
            case 7: {
                // Size 1 puts all keys into one bucket, so lookup and removal depend wholly on the
                // chain within it.
                static const UINT kSizes[] = {1, 2, 7, 17, 31, 101};
                UINT n = kSizes[rng() % 6];
                // The table size is changed while the map may hold entries. The check after this
                // step compares all contents, so the entries must survive and be found under the
                // new size.
                map.InitHashTable(n, rng() % 2);
                ASSERT_EQ(map.GetHashTableSize(), n);
                break;
            }
            case 8: {
                /* Walk, removing the entry just returned now and then. */
                K k;
                V v;
                for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
                    map.GetNextAssoc(pos, k, v);
                    // By this point pos already refers to the following entry, so removing the key
                    // just returned must not end or derail the walk.
                    if (rng() % 3 == 0) {
                        ASSERT_TRUE(map.RemoveKey(k));
                        m.erase(k);
                    }
                }
                break;
            }
            default: {
                /* Walk, giving existing keys new values. */
                K k;
                V v;
                int visits = 0;
                for (POSITION pos = map.GetStartPosition(); pos != nullptr; ++visits) {
                    map.GetNextAssoc(pos, k, v);
                    if (rng() % 2) {
                        V nv = value();
                        // Giving an existing key a new value must neither add nor move an entry,
                        // otherwise the number of visits would differ from the size.
                        map.SetAt(k, nv);
                        m[k] = nv;
                    }
                }
                ASSERT_EQ(visits, static_cast<int>(m.size()));
                break;
            }
        }
        check(step, op);
        if (testing::Test::HasFatalFailure()) return;
    }
}

TEST(CollMaps, BehaveLikeAMapOverRandomOperations) {
    int seedNo = 0;
    for (unsigned seed : {11u, 12u, 13u, 1234u}) {
        // Each seed gets one block size in turn: 11 runs with 10, 12 with 1, 13 with 3 and 1234
        // with 50.
        int nBlockSize = std::vector<int>{10, 1, 3, 50}[seedNo++ % 4];
        RunMapModel<CMapPtrToPtr, void *, void *>(seed, nBlockSize);
        RunMapModel<CMapPtrToWord, void *, WORD>(seed, nBlockSize);
        RunMapModel<CMapWordToPtr, WORD, void *>(seed, nBlockSize);
        RunMapModel<CMapWordToOb, WORD, CObject *>(seed, nBlockSize);
        RunMapModel<CMapStringToPtr, CString, void *>(seed, nBlockSize);
        RunMapModel<CMapStringToOb, CString, CObject *>(seed, nBlockSize);
        RunMapModel<CMapStringToString, CString, CString>(seed, nBlockSize);
        RunMapModel<CTypedPtrMap<CMapStringToOb, CString, CItem *>, CString, CItem *>(seed, nBlockSize);
        RunMapModel<CTypedPtrMap<CMapPtrToPtr, void *, CItem *>, void *, CItem *>(seed, nBlockSize);
        {
            SCOPED_TRACE("Tracked");
            RunMapModel<CMap<WORD, WORD, Tracked, const Tracked &>, WORD, Tracked>(seed, nBlockSize);
            EXPECT_EQ(Tracked::s_live, 0);
        }
        if (HasFatalFailure()) return;
    }
}

TEST(CollMaps, PointerKeysGoToTheBucketOfTheirAddressShiftedBy4) {
    static char s_block[16 * 200];
    CMapPtrToPtr map;
    EXPECT_EQ(map.GetHashTableSize(), 17u);
    std::vector<void *> keys;
    // Takes every third 16-byte step, 67 keys in all, and varies the low four bits as well: i = 21
    // gives offset 336 + 5. The shift by 4 spreads neighbouring steps over the buckets.
    for (int i = 0; i < 200; i += 3) keys.push_back(s_block + 16 * i + (i % 16));
    for (void *k : keys) {
        EXPECT_EQ(HashKey<void *>(k), static_cast<UINT>(reinterpret_cast<UINT_PTR>(k) >> 4));
        map.SetAt(k, k);
    }
    /* A walk goes through the buckets in order. */
    UINT lastBucket = 0;
    void *k;
    void *v;
    for (POSITION pos = map.GetStartPosition(); pos != nullptr;) {
        map.GetNextAssoc(pos, k, v);
        UINT bucket = static_cast<UINT>(reinterpret_cast<UINT_PTR>(k) >> 4) % 17;
        // 17 is the table size asserted at the start. Bucket numbers may repeat when keys collide
        // but must not go down during the walk.
        EXPECT_GE(bucket, lastBucket);
        lastBucket = bucket;
        EXPECT_EQ(k, v);
    }
    // Rebuilding the table of a filled map must move the entries to their new buckets; the lookups
    // below would miss any that stayed in the old ones.
    map.InitHashTable(101);
    EXPECT_EQ(map.GetHashTableSize(), 101u);
    EXPECT_EQ(map.GetCount(), static_cast<int>(keys.size()));
    for (void *key : keys) {
        void *out = nullptr;
        EXPECT_TRUE(map.Lookup(key, out));
        EXPECT_EQ(out, key);
    }
}

TEST(CollMaps, StringKeysCompareByContentNotAddress) {
    CMapStringToString map;
    char buf[8] = "key";
    map.SetAt(buf, "first");
    // The buffer and this string lie at different addresses but hold the same text, so the second
    // store replaces the first value. Together with the empty key this leaves two entries.
    map[CString("key")] = "second";
    map.SetAt("", "empty");
    CString out;
    EXPECT_TRUE(map.Lookup("key", out));
    EXPECT_EQ(out, "second");
    EXPECT_TRUE(map.Lookup(nullptr, out)) << "a null key is the empty string";
    EXPECT_EQ(out, "empty");
    // Keys are case-sensitive, so this lookup misses and, as a plain lookup, adds nothing to the
    // count tested next.
    EXPECT_FALSE(map.Lookup("Key", out));
    EXPECT_EQ(map.GetCount(), 2);
}

TEST(CollMaps, ObjectMapsLeaveTheirObjectsAlive) {
    {
        CItem *p1 = new CItem(1), *p2 = new CItem(2);
        {
            CMapStringToOb byName;
            CMapWordToOb byNumber;
            byName.SetAt("one", p1);
            byName.SetAt("two", p2);
            // Covers the ways a map drops a pointer: overwriting a value, removing a key, clearing
            // the map and destroying it with an entry left. None of them may delete the object.
            byName.SetAt("one", p2);
            byName.RemoveKey("two");
            byNumber[1] = p1;
            byNumber[2] = p2;
            byNumber.RemoveAll();
            byNumber[3] = p1;
        }
        EXPECT_EQ(CItem::Live().count(p1), 1u);
        EXPECT_EQ(CItem::Live().count(p2), 1u);
        delete p1;
        delete p2;
    }
}

/* ==== Wrong arguments ================================================================== */

TEST(CollErrors, OutOfRangeRaisesAndChangesNothing) {
    // The fixtures are shared by all cases through reference captures. That works only because
    // each failing call must leave them untouched, which is checked after every case, so a new
    // case must not change them.
    CStringArray a;
    a.Add("x");
    a.Add("y");
    CStringList l;
    CObList filled;
    CItem item(0);
    filled.AddTail(&item);
    CMapStringToString map;
    map.SetAt("k", "v");
    struct Case {
        const char *label;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"GetAt(-1)", [&] { a.GetAt(-1); }},
        {"GetAt(size)", [&] { a.GetAt(2); }},
        {"ElementAt(size)", [&] { a.ElementAt(2); }},
        {"operator[](size)", [&] { a[2] = "z"; }},
        {"SetAt(size)", [&] { a.SetAt(2, "z"); }},
        {"SetAtGrow(-1)", [&] { a.SetAtGrow(-1, "z"); }},
        {"InsertAt(-1)", [&] { a.InsertAt(-1, "z"); }},
        {"InsertAt count -1", [&] { a.InsertAt(0, "z", -1); }},
        {"InsertAt null array", [&] { a.InsertAt(0, static_cast<const CStringArray *>(nullptr)); }},
        {"RemoveAt(size)", [&] { a.RemoveAt(2); }},
        {"RemoveAt past the end", [&] { a.RemoveAt(1, 2); }},
        {"RemoveAt count -1", [&] { a.RemoveAt(0, -1); }},
        {"SetSize(-1)", [&] { a.SetSize(-1); }},
        {"GetHead of empty", [&] { l.GetHead(); }},
        {"GetTail of empty", [&] { l.GetTail(); }},
        {"RemoveHead of empty", [&] { l.RemoveHead(); }},
        {"RemoveTail of empty", [&] { l.RemoveTail(); }},
        {"GetNext(null)",
         [&] {
             // GetNext takes its position by reference, so a null literal cannot be passed and a
             // variable is needed.
             POSITION pos = nullptr;
             filled.GetNext(pos);
         }},
        {"GetAt(null)", [&] { filled.GetAt(nullptr); }},
        {"RemoveAt(null)", [&] { filled.RemoveAt(nullptr); }},
        {"GetAt(before start)", [&] { filled.GetAt(BEFORE_START_POSITION); }},
        {"AddTail(null list)", [&] { l.AddTail(static_cast<const CStringList *>(nullptr)); }},
        {"list block size 0", [&] { CPtrList bad(0); }},
        {"map block size 0", [&] { CMapPtrToPtr bad(0); }},
        {"GetNextAssoc(null)",
         [&] {
             POSITION pos = nullptr;
             CString k, v;
             map.GetNextAssoc(pos, k, v);
         }},
        {"InitHashTable(0)", [&] { map.InitHashTable(0); }},
    };
    // The cases run one after another and each is checked against the starting contents, so the
    // label names the call that first changed something.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_THROW(c.call(), CInvalidArgException);
        EXPECT_EQ(Contents(a), (std::vector<CString>{"x", "y"}));
        EXPECT_EQ(l.GetCount(), 0);
        EXPECT_EQ(filled.GetCount(), 1);
        EXPECT_EQ((MapContents<CMapStringToString, CString, CString>(map)),
                  (std::map<CString, CString>{{"k", "v"}}));
        // The default table size must still be in place, in particular after the refused request
        // for size 0.
        EXPECT_EQ(map.GetHashTableSize(), 17u);
    }
}

/* ==== Archive forms ==================================================================== */

const Bytes kItemClass = Cat({{0x00, 0x80, 0x01, 0x00, 0x05, 0x00}, Text("CItem")});

// Splits a 32-bit value into four bytes, lowest first: 0x12345678 gives 78 56 34 12. A negative
// LONG is passed as its unsigned pattern, so -1 is 0xFFFFFFFF.
Bytes Long(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

TEST(CollArchive, StoredBytesFollowTheDocumentedLayout) {
    // The first object of a class is preceded by kItemClass: the tag 0x8000, schema 1, name length
    // 5 and the name. Objects and classes are numbered separately from 1, so a later 0x0001 means
    // the first object again, 0x8001 means a new object of the first class, and 0x0000 is a null
    // pointer.
    CItem five(5), six(6);
    const std::string k300(300, 'q');
    struct Case {
        const char *label;
        std::function<void(CArchive &)> write;
        Bytes expected;
    };
    const Case cases[] = {
        {"CObArray",
         [&](CArchive &ar) {
             CObArray a;
             // The pointer to five is stored twice but its data only once; the second entry
             // becomes the reference 01 00. The last object, six, needs just the class reference
             // 01 80 before its data.
             a.Add(&five);
             a.Add(&five);
             a.Add(nullptr);
             a.Add(&six);
             a.Serialize(ar);
         },
         Cat({{0x04, 0x00}, kItemClass, Long(5), {0x01, 0x00}, {0x00, 0x00}, {0x01, 0x80}, Long(6)})},
        {"CObList",
         [&](CArchive &ar) {
             CObList l;
             // The calls build the order five, six, five, and the archive follows list order from
             // the head, not the order in which the elements were added.
             l.AddTail(&six);
             l.AddHead(&five);
             l.AddTail(&five);
             l.Serialize(ar);
         },
         Cat({{0x03, 0x00}, kItemClass, Long(5), {0x01, 0x80}, Long(6), {0x01, 0x00}})},
        {"CStringArray",
         [&](CArchive &ar) {
             CStringArray a;
             a.Add("");
             a.Add("ab");
             // Strings carry one length byte when short, with 00 for the empty one. For 300
             // characters the byte is FF and a WORD follows: 2C 01, which is 0x012C.
             a.Add(k300.c_str());
             a.Serialize(ar);
         },
         Cat({{0x03, 0x00, 0x00, 0x02}, Text("ab"), {0xFF, 0x2C, 0x01}, Text(k300)})},
        {"CStringList",
         [&](CArchive &ar) {
             CStringList l;
             l.AddTail("b");
             l.AddHead("a");
             l.Serialize(ar);
         },
         {0x02, 0x00, 0x01, 'a', 0x01, 'b'}},
        {"CByteArray",
         [&](CArchive &ar) {
             CByteArray a;
             a.Add(1);
             a.Add(2);
             a.Add(0xFF);
             a.Serialize(ar);
         },
         {0x03, 0x00, 0x01, 0x02, 0xFF}},
        {"CWordArray",
         [&](CArchive &ar) {
             CWordArray a;
             a.Add(0x1234);
             a.Add(0xFFFF);
             a.Serialize(ar);
         },
         {0x02, 0x00, 0x34, 0x12, 0xFF, 0xFF}},
        {"CDWordArray",
         [&](CArchive &ar) {
             CDWordArray a;
             a.Add(0x12345678);
             a.Serialize(ar);
         },
         {0x01, 0x00, 0x78, 0x56, 0x34, 0x12}},
        {"CUIntArray",
         [&](CArchive &ar) {
             CUIntArray a;
             a.Add(0x89ABCDEF);
             a.Serialize(ar);
         },
         {0x01, 0x00, 0xEF, 0xCD, 0xAB, 0x89}},
        {"CMapStringToString",
         [&](CArchive &ar) {
             CMapStringToString m;
             m.SetAt("key", "value");
             m.Serialize(ar);
         },
         Cat({{0x01, 0x00, 0x03}, Text("key"), {0x05}, Text("value")})},
        {"CMapStringToOb",
         [&](CArchive &ar) {
             CMapStringToOb m;
             m.SetAt("a", &six);
             m.Serialize(ar);
         },
         Cat({{0x01, 0x00, 0x01, 'a'}, kItemClass, Long(6)})},
        {"CMapWordToOb",
         [&](CArchive &ar) {
             CMapWordToOb m;
             // The key is written low byte first, 02 01, and the null object takes the two zero
             // bytes after it.
             m.SetAt(0x0102, nullptr);
             m.Serialize(ar);
         },
         {0x01, 0x00, 0x02, 0x01, 0x00, 0x00}},
        {"CArray of rectangles",
         [&](CArchive &ar) {
             CArray<CRect, const CRect &> a;
             // A rectangle is written as its four LONG members in order, sixteen bytes per element
             // with no tag.
             a.Add(CRect(1, 2, 3, -1));
             a.Serialize(ar);
         },
         Cat({{0x01, 0x00}, Long(1), Long(2), Long(3), Long(0xFFFFFFFF)})},
        {"empty CObArray", [&](CArchive &ar) { CObArray().Serialize(ar); }, {0x00, 0x00}},
        {"CByteArray of 0xFFFE",
         [&](CArchive &ar) {
             CByteArray a;
             // 0xFFFE is the largest count that fits the two-byte form, because 0xFFFF in that
             // place announces a longer count.
             a.SetSize(0xFFFE);
             a.Serialize(ar);
         },
         Cat({{0xFE, 0xFF}, Bytes(0xFFFE, 0)})},
        {"CByteArray of 0xFFFF takes the long count",
         [&](CArchive &ar) {
             CByteArray a;
             a.SetSize(0xFFFF);
             // The last element is set to 9 so the expected bytes also show that the final element
             // is written. The count is the marker FF FF followed by 0xFFFF as four bytes, FF FF
             // 00 00.
             a[0xFFFE] = 9;
             a.Serialize(ar);
         },
         Cat({{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, Bytes(0xFFFE, 0), {9}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Store(c.write), c.expected);
    }
}

/* One collection of each serialisable kind filled at random, its contents as a
 * standard container, and the same contents read back. */
struct Sample {
    const char *label;
    std::function<void(std::mt19937 &)> fill;    // fills "the" collection
    std::function<void(CArchive &)> store;       // stores it
    std::function<void(CArchive &)> loadInto;    // loads into the "other" collection
    std::function<void()> prefillOther;          // gives the other collection contents
    std::function<bool()> otherEqualsFilled;     // loaded == stored
    std::function<std::string()> otherSnapshot;  // the other collection, as text
};

// Turns a value into text ending in a bar, so adjacent elements cannot run together: "a", "b"
// differs from "ab". Objects are described by their data and not by address, which lets an object
// read back equal the one stored.
template <class T>
std::string Describe(const T &v) {
    if constexpr (std::is_same_v<T, CString>) {
        return std::string(v.str()) + "|";
    } else if constexpr (std::is_pointer_v<T>) {
        const CItem *p = dynamic_cast<const CItem *>(static_cast<const CObject *>(v));
        // The null test comes first because dynamic_cast also gives null for a null pointer, which
        // would otherwise look like an object of another class.
        return v == nullptr ? "null|" : p != nullptr ? "item " + std::to_string(p->m_n) + "|" : "object|";
    } else {
        // For double this prints six decimals, which is enough here because the random doubles are
        // whole numbers.
        return std::to_string(v) + "|";
    }
}

template <class C>
std::string DescribeArray(const C &c) {
    std::string s;
    for (int i = 0; i < c.GetSize(); ++i) s += Describe(c.GetAt(i));
    return s;
}

template <class C>
std::string DescribeList(const C &c) {
    std::string s;
    for (POSITION pos = c.GetHeadPosition(); pos != nullptr;) s += Describe(c.GetNext(pos));
    return s;
}

// Goes through MapContents, so two maps with the same entries give the same text even if their
// buckets order them differently.
template <class C, class K, class V>
std::string DescribeMap(const C &c) {
    std::string s;
    for (const auto &kv : MapContents<C, K, V>(c)) s += Describe(kv.first) + "=" + Describe(kv.second);
    return s;
}

/* Objects of two arrays, lists or maps are equal when their data are: object
 * references read back are new objects. */
template <class ARRAY>
struct ArraySample {
    // filled is the source that gets stored and other the target that gets loaded. They are
    // members so that the functions made by Make can reach them through this.
    ARRAY filled, other;
    template <class T>
    Sample Make(const char *label) {
        return Sample{label,
                      [this](std::mt19937 &rng) {
                          // Adds 0 to 39 elements to what is already there, so an empty collection
                          // is possible and a second call makes it longer.
                          for (int n = static_cast<int>(rng() % 40); n > 0; --n) {
                              filled.Add(RandomValue<T>(rng));
                          }
                      },
                      [this](CArchive &ar) { filled.Serialize(ar); },
                      [this](CArchive &ar) { other.Serialize(ar); },
                      [this] {
                          // Starts the target from one known element. Loading an array must
                          // replace this element, which is why the comparison expects the filled
                          // contents alone.
                          other.RemoveAll();
                          other.Add(T());
                      },
                      [this] { return DescribeArray(other) == DescribeArray(filled); },
                      [this] { return DescribeArray(other); }};
    }
};

template <class LIST>
struct ListSample {
    LIST filled, other;
    template <class T>
    Sample Make(const char *label) {
        return Sample{label,
                      [this](std::mt19937 &rng) {
                          for (int n = static_cast<int>(rng() % 40); n > 0; --n) {
                              filled.AddTail(RandomValue<T>(rng));
                          }
                      },
                      [this](CArchive &ar) { filled.Serialize(ar); },
                      [this](CArchive &ar) { other.Serialize(ar); },
                      [this] {
                          other.RemoveAll();
                          other.AddTail(T());
                      },
                      /* Loading appends: the other list keeps its first element. */
                      [this] { return DescribeList(other) == Describe(T()) + DescribeList(filled); },
                      [this] { return DescribeList(other); }};
    }
};

template <class MAP, class K, class V>
struct MapSample {
    MAP filled, other;
    Sample Make(const char *label) {
        return Sample{label,
                      [this](std::mt19937 &rng) {
                          for (int n = static_cast<int>(rng() % 40); n > 0; --n) {
                              // Random keys can repeat and overwrite each other, so the map may
                              // end with fewer entries than the loop has turns.
                              filled.SetAt(RandomValue<K>(rng), RandomValue<V>(rng));
                          }
                      },
                      [this](CArchive &ar) { filled.Serialize(ar); },
                      [this](CArchive &ar) { other.Serialize(ar); },
                      [this] {
                          other.RemoveAll();
                          // The default key, an empty string or 0, can also turn up in the filled
                          // map, which is how the replacement of an existing entry gets tested.
                          other[K()] = V();
                      },
                      /* Loading adds: an entry stored for a key the map holds replaces it. */
                      [this] {
                          std::map<K, V> expected = MapContents<MAP, K, V>(filled);
                          std::string text;
                          // emplace keeps an entry that is already there, so if the stored map
                          // holds the default key its value stands; otherwise the prefilled entry
                          // is added to the expected result.
                          expected.emplace(K(), V());
                          for (const auto &kv : expected) {
                              text += Describe(kv.first) + "=" + Describe(kv.second);
                          }
                          return DescribeMap<MAP, K, V>(other) == text;
                      },
                      [this] { return DescribeMap<MAP, K, V>(other); }};
    }
};

// Holds one source and target pair per archivable collection kind. The samples returned by All
// contain functions that point into these members, so this object must stay in place for as long
// as they are used.
struct AllSamples {
    ArraySample<CObArray> obArray;
    ArraySample<CStringArray> stringArray;
    ArraySample<CByteArray> byteArray;
    ArraySample<CWordArray> wordArray;
    ArraySample<CDWordArray> dwordArray;
    ArraySample<CUIntArray> uintArray;
    ArraySample<CArray<double, double>> doubleArray;
    ListSample<CObList> obList;
    ListSample<CStringList> stringList;
    MapSample<CMapStringToString, CString, CString> stringMap;
    MapSample<CMapStringToOb, CString, CObject *> stringObMap;
    MapSample<CMapWordToOb, WORD, CObject *> wordObMap;

    std::vector<Sample> All() {
        return {obArray.Make<CObject *>("CObArray"),        stringArray.Make<CString>("CStringArray"),
                byteArray.Make<BYTE>("CByteArray"),         wordArray.Make<WORD>("CWordArray"),
                dwordArray.Make<DWORD>("CDWordArray"),      uintArray.Make<UINT>("CUIntArray"),
                doubleArray.Make<double>("CArray<double>"), obList.Make<CObject *>("CObList"),
                stringList.Make<CString>("CStringList"),    stringMap.Make("CMapStringToString"),
                stringObMap.Make("CMapStringToOb"),         wordObMap.Make("CMapWordToOb")};
    }
};

TEST(CollArchive, RoundTripsThroughAMemoryFile) {
    for (unsigned seed : {21u, 22u, 23u, 24u, 25u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // A new set for each seed keeps the runs apart, because fill adds to a collection and does
        // not clear it.
        AllSamples samples;
        for (Sample &s : samples.All()) {
            SCOPED_TRACE(s.label);
            s.fill(rng);
            // Done before loading so that the round trip also tests how loading treats existing
            // contents: arrays replace, lists append, maps merge.
            s.prefillOther();
            Bytes bytes = Store(s.store);
            Load(bytes, s.loadInto);
            EXPECT_TRUE(s.otherEqualsFilled()) << s.otherSnapshot();
        }
    }
    // By now the collections are gone, and the objects they read are still alive because
    // collections do not delete them.
    CItem::DeleteLoaded();
}

TEST(CollArchive, ArrayLoadingReplacesListAppendsMapAdds) {
    CStringArray sa, sa2;
    sa.Add("x");
    sa2.Add("old");
    sa2.Add("older");
    // Both old elements must vanish although only one new element arrives, so the array has to
    // shrink on loading.
    Load(Store([&](CArchive &ar) { sa.Serialize(ar); }), [&](CArchive &ar) { sa2.Serialize(ar); });
    EXPECT_EQ(Contents(sa2), (std::vector<CString>{"x"}));

    CStringList sl, sl2;
    sl.AddTail("x");
    sl2.AddTail("old");
    Load(Store([&](CArchive &ar) { sl.Serialize(ar); }), [&](CArchive &ar) { sl2.Serialize(ar); });
    EXPECT_EQ(ListContents(sl2), (std::vector<CString>{"old", "x"}));

    CMapStringToString sm, sm2;
    sm.SetAt("a", "new");
    sm.SetAt("b", "b");
    sm2.SetAt("a", "old");
    sm2.SetAt("c", "c");
    Load(Store([&](CArchive &ar) { sm.Serialize(ar); }), [&](CArchive &ar) { sm2.Serialize(ar); });
    EXPECT_EQ((MapContents<CMapStringToString, CString, CString>(sm2)),
              (std::map<CString, CString>{{"a", "new"}, {"b", "b"}, {"c", "c"}}));

    /* A key stored twice: the later entry wins. */
    Bytes twice = Cat({{0x02, 0x00, 0x01, 'k', 0x01, '1', 0x01, 'k', 0x01, '2'}});
    CMapStringToString sm3;
    Load(twice, [&](CArchive &ar) { sm3.Serialize(ar); });
    CString v;
    // The stored count is 2, but the second entry for the key overwrites the first and the map
    // ends with one entry.
    EXPECT_EQ(sm3.GetCount(), 1);
    EXPECT_TRUE(sm3.Lookup("k", v));
    EXPECT_EQ(v, "2");
}

TEST(CollArchive, CollectionsAreObjectsOfTheirOwnClass) {
    CStringArray names;
    names.Add("one");
    names.Add("two");
    CObList list;
    CItem item(9);
    list.AddTail(&item);
    list.AddTail(&names);
    // The list is written as an object with its class in front, not through a bare Serialize, and
    // one of its elements is itself a collection. Reading must therefore recreate each object from
    // the class named in the archive.
    Bytes bytes = Store([&](CArchive &ar) { ar << &list; });
    CObject *pRead = nullptr;
    Load(bytes, [&](CArchive &ar) { pRead = ar.ReadObject(RUNTIME_CLASS(CObList)); });
    CObList *pList = dynamic_cast<CObList *>(pRead);
    // These assertions are fatal because the lines after them use the pointers; a read that gave
    // another class would otherwise lead to a null dereference.
    ASSERT_NE(pList, nullptr);
    ASSERT_EQ(pList->GetCount(), 2);
    CItem *pItem = dynamic_cast<CItem *>(pList->GetHead());
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->m_n, 9);
    CStringArray *pNames = dynamic_cast<CStringArray *>(pList->GetTail());
    ASSERT_NE(pNames, nullptr);
    EXPECT_TRUE(pNames->IsKindOf(RUNTIME_CLASS(CStringArray)));
    EXPECT_EQ(Contents(*pNames), (std::vector<CString>{"one", "two"}));
    // The list does not own its elements, so all three objects made by the read are freed
    // separately. Deleting the item also takes it out of the Loaded set.
    delete pNames;
    delete pItem;
    delete pList;
}

TEST(CollArchive, TruncatedArchivesRaiseAndLeaveTheCollectionAsItWas) {
    std::mt19937 rng(31);
    AllSamples samples;
    for (Sample &s : samples.All()) {
        SCOPED_TRACE(s.label);
        // A random fill may add nothing, which would leave a two-byte archive with hardly any
        // place to cut. Since fill adds to earlier contents, repeating it reaches eight bytes
        // sooner or later.
        do {
            s.fill(rng);
        } while (Store(s.store).size() < 8);
        Bytes bytes = Store(s.store);
        s.prefillOther();
        const std::string before = s.otherSnapshot();
        // Tries every proper prefix, from no bytes at all up to all but the last one. Each must be
        // reported as the end of the file.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << bytes.size());
            Bytes part(bytes.begin(), bytes.begin() + cut);
            try {
                Load(part, s.loadInto);
                ADD_FAILURE() << "a truncated archive read without error";
            } catch (CArchiveException &e) {
                EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
            }
            // Holds even when the cut comes after some elements were read in full, so loading may
            // not put elements into the target before the whole read has succeeded. It also means
            // one prefill serves all cuts.
            ASSERT_EQ(s.otherSnapshot(), before);
        }
    }
    // Objects completed before a cut remain alive after the failed read and would pile up over the
    // many cuts, so they are freed here.
    CItem::DeleteLoaded();
}

TEST(CollArchive, BitFlippedArchivesReadOrRaiseTheArchiveException) {
    std::mt19937 rng(41);
    AllSamples samples;
    for (Sample &s : samples.All()) {
        SCOPED_TRACE(s.label);
        s.fill(rng);
        Bytes bytes = Store(s.store);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Flips a low, a middle and the top bit of each byte in turn, one per attempt, so
            // counts, lengths, tags and data are all hit.
            for (int bit : {0, 3, 7}) {
                Bytes damaged = bytes;
                damaged[i] ^= static_cast<BYTE>(1 << bit);
                // Needed before every attempt, because a flip within plain data can still load
                // without error and change the target.
                s.prefillOther();
                const std::string before = s.otherSnapshot();
                try {
                    Load(damaged, s.loadInto);
                } catch (CArchiveException &) {
                    ASSERT_EQ(s.otherSnapshot(), before) << "byte " << i << " bit " << bit;
                }
            }
        }
    }
    // The targets may still hold these pointers, but their destructors do not touch the objects,
    // so freeing them first does no harm.
    CItem::DeleteLoaded();
}

TEST(CollArchive, ForgedCountsRaiseWithoutTakingMemoryForThem) {
    /* Counts far beyond the few bytes that follow them, through a file that tells its
     * length and through one that cannot. */
    const Bytes kHuge = {0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x3F, 0x01, 'a', 0x02, 0x00, 0x00, 0x00};
    AllSamples samples;
    for (Sample &s : samples.All()) {
        SCOPED_TRACE(s.label);
        for (bool lengthless : {false, true}) {
            SCOPED_TRACE(lengthless ? "file without a length" : "memory file");
            s.prefillOther();
            const std::string before = s.otherSnapshot();
            // A new file for each pass, since Load writes the bytes into it and moves its
            // position. Without a length to compare with, the read has to fail on the data itself,
            // and the target must still keep its contents.
            CLengthlessFile noLength;
            try {
                Load(kHuge, s.loadInto, lengthless ? &noLength : nullptr);
                ADD_FAILURE() << "a forged count read without error";
            } catch (CArchiveException &) {
            }
            EXPECT_EQ(s.otherSnapshot(), before);
        }
    }
    CItem::DeleteLoaded();
}

TEST(CollArchive, TypedCollectionsRefuseObjectsOfAnotherClass) {
    CItem item(1);
    COther other;
    CObArray mixedArray;
    // The accepted item comes first and the foreign object second, so in the array and the list
    // the failure occurs after one element was already read.
    mixedArray.Add(&item);
    mixedArray.Add(&other);
    CObList mixedList;
    mixedList.AddTail(&item);
    mixedList.AddTail(&other);
    CMapStringToOb mixedMap;
    mixedMap.SetAt("i", &item);
    mixedMap.SetAt("o", &other);

    CTypedPtrArray<CObArray, CItem *> typedArray;
    typedArray.Add(&item);
    CTypedPtrList<CObList, CItem *> typedList;
    typedList.AddTail(&item);
    CTypedPtrMap<CMapStringToOb, CString, CItem *> typedMap;
    typedMap.SetAt("x", &item);

    struct Case {
        const char *label;
        // Plain CObject pointers let one loop serve all three kinds; the virtual Serialize of the
        // typed target is the one that must check the class.
        CObject *source;
        CObject *target;
    };
    const Case cases[] = {
        {"array", &mixedArray, &typedArray}, {"list", &mixedList, &typedList}, {"map", &mixedMap, &typedMap}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Bytes bytes = Store([&](CArchive &ar) { c.source->Serialize(ar); });
        try {
            Load(bytes, [&](CArchive &ar) { c.target->Serialize(ar); });
            ADD_FAILURE() << "an object of another class was taken";
        } catch (CArchiveException &e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badClass);
        }
    }
    // The targets still hold the one pointer to the local item that they were given, so none of
    // the partly read objects was added.
    EXPECT_EQ(typedArray.GetSize(), 1);
    EXPECT_EQ(typedArray[0], &item);
    EXPECT_EQ(typedList.GetCount(), 1);
    EXPECT_EQ(typedList.GetHead(), &item);
    CItem *found = nullptr;
    EXPECT_EQ(typedMap.GetCount(), 1);
    EXPECT_TRUE(typedMap.Lookup("x", found));
    EXPECT_EQ(found, &item);

    /* Objects of the element class (or derived) load. */
    CObArray items;
    // A null pointer has no class to check and must be accepted by a typed array as well.
    items.Add(&item);
    items.Add(nullptr);
    Load(Store([&](CArchive &ar) { items.Serialize(ar); }), [&](CArchive &ar) { typedArray.Serialize(ar); });
    ASSERT_EQ(typedArray.GetSize(), 2);
    // The array now holds a newly created object with the same data in place of the address of the
    // local item. The loop above also left objects behind, and the call below frees them all.
    EXPECT_EQ(typedArray[0]->m_n, 1);
    EXPECT_EQ(typedArray[1], nullptr);
    CItem::DeleteLoaded();
}

TEST(CollArchive, CollectionsWithoutAnArchiveFormRaiseBeforeWriting) {
    CPtrArray ptrs;
    // Any address will do, as the pointer is only stored. The collection's own address saves
    // having another object.
    ptrs.Add(&ptrs);
    CPtrList ptrList;
    ptrList.AddTail(&ptrList);
    CMapStringToPtr stringToPtr;
    stringToPtr.SetAt("a", nullptr);
    // The three maps from here on stay empty, so the refusal must not depend on reaching a first
    // element.
    CMapPtrToWord ptrToWord;
    CMapWordToPtr wordToPtr;
    CMapPtrToPtr ptrToPtr;
    CArray<Tracked, const Tracked &> tracked;
    tracked.Add(Tracked(1));
    CObject *const all[] = {&ptrs, &ptrList, &stringToPtr, &ptrToWord, &wordToPtr, &ptrToPtr, &tracked};
    for (CObject *c : all) {
        SCOPED_TRACE(c->GetRuntimeClass()->m_lpszClassName);
        CMemFile file;
        {
            // The inner scope ends the storing archive before the file is measured and used again
            // for loading.
            CArchive ar(&file, CArchive::store, 512);
            EXPECT_THROW(c->Serialize(ar), CNotSupportedException);
            ar.Close();
        }
        // An exception alone is not enough: had a count been written before it, the file would no
        // longer be empty after the close.
        EXPECT_EQ(file.GetLength(), 0u);
        // Supplies bytes that could be read as a count of 1, so that loading has data available
        // and the exception cannot come from an empty file.
        file.Write("\x01\x00\x00\x00", 4);
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load, 512);
        EXPECT_THROW(c->Serialize(ar), CNotSupportedException);
    }
    // The failed load must leave existing contents in place; the array and the string map each
    // still have their single entry.
    EXPECT_EQ(ptrs.GetSize(), 1);
    EXPECT_EQ(stringToPtr.GetCount(), 1);
}

}  // namespace clscoll_test
