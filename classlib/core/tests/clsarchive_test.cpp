// Archives: the byte layout of values, strings, counts and object references, object
// graphs with shared references and cycles through memory, global memory and a
// compound file, class and schema checks, and damaged archives.
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testsupport/campaign.h"
#include "classlib/core/clscore.h"
#include "testsupport/heapcheck.h"

namespace {

using Bytes = std::vector<BYTE>;

/* ---- classes archived by the tests ---- */

class CNode : public CObject {
    // Serialize goes through CNode for the derived node classes too, so its field order is the
    // byte layout that the hand-written archives further down spell out. After the object's tag
    // come name, value (4 bytes), weight (8), a count and the links, so a node with an empty name
    // and few links takes 1 + 4 + 8 + 2 = 15 bytes before its links.
    DECLARE_SERIAL(CNode)
public:
    // The constructor and destructor keep the registry exact for automatic nodes as well as for
    // those made with new or by an archive. The tests count on this to see which objects a load
    // created, kept or deleted.
    CNode() { Live().insert(this); }
    ~CNode() override { Live().erase(this); }

    // A function-local static comes into being on first use, so the registry exists whenever the
    // first node is constructed, whatever the initialisation order.
    static std::set<CNode *> &Live() {
        static std::set<CNode *> live;
        return live;
    }
    /* Nodes do not own their links: every test frees what it made or read here. */
    static void DeleteAll() {
        // The loop walks a copy because each delete erases the node from Live(), which would
        // invalidate an iterator into it. No automatic CNode may be alive when this runs, since it
        // would be deleted like the others.
        std::set<CNode *> all = Live();
        for (CNode *p : all) delete p;
    }

    void Serialize(CArchive &ar) override {
        CObject::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_name << m_value << m_weight;
            ar.WriteCount(static_cast<DWORD>(m_links.size()));
            for (CNode *p : m_links) ar << p;
        } else {
            ar >> m_name >> m_value >> m_weight;
            // The argument is the least number of bytes an element can take: a null link or a
            // short back-reference is 2 bytes. A count that the rest of the archive cannot hold
            // thus raises endOfFile here, before the loop starts to build links.
            DWORD n = ar.ReadCount(2);
            m_links.clear();
            for (DWORD i = 0; i < n; ++i) {
                // The link is appended after the object behind it has been read. In a cycle the
                // pointer may name a node whose own Serialize is still running, and if the nested
                // read raises, this node keeps just the links read so far.
                CNode *p = nullptr;
                ar >> p;
                m_links.push_back(p);
            }
        }
    }

    CString m_name;
    LONG m_value = 0;
    double m_weight = 0;
    // Entries may be null, repeated or point to the node itself. Order and repetition are part of
    // the data, and ExpectSameGraph compares them position by position.
    std::vector<CNode *> m_links;
};
IMPLEMENT_SERIAL(CNode, CObject, 1)

class CSpecialNode : public CNode {
    DECLARE_SERIAL(CSpecialNode)
public:
    void Serialize(CArchive &ar) override {
        CNode::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_extra;
        } else {
            ar >> m_extra;
        }
    }
    ULONGLONG m_extra = 0;
};
IMPLEMENT_SERIAL(CSpecialNode, CNode, 2)

/* A node that finds its own data unsound when its value is negative. */
class CRefusingNode : public CNode {
    DECLARE_SERIAL(CRefusingNode)
public:
    void Serialize(CArchive &ar) override {
        CNode::Serialize(ar);
        // The check comes after the base class has read the complete node, so when it raises, the
        // archive already stands at the next reference. The test of refused objects relies on this
        // to go on reading after the failure.
        if (ar.IsLoading() && m_value < 0) AfxThrowArchiveException(CArchiveException::genericException);
    }
};
IMPLEMENT_SERIAL(CRefusingNode, CNode, 1)

class COtherThing : public CObject {
    DECLARE_SERIAL(COtherThing)
public:
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            ar << m_n;
        } else {
            ar >> m_n;
        }
    }
    LONG m_n = 0;
};
IMPLEMENT_SERIAL(COtherThing, CObject, 1)

/* Versionable, schema 2; its Serialize writes the layout of whatever schema its
 * run-time class carries at the time, so a test can write older versions. */
class CVersioned : public CObject {
    DECLARE_SERIAL(CVersioned)
public:
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            ar << m_child << m_a;
            // With SchemaSwap setting VERSIONABLE_SCHEMA | 1 the second field is left out, and
            // with the registered schema 2 it is written. The loading branch decides by the schema
            // found in the archive, not by the one the class carries.
            if (classCVersioned.GetSchemaNumber() >= 2) ar << m_b;
        } else {
            ar >> m_child;  // the child's schema must not hide this object's
            // The schema is fetched after the child on purpose: the child is a CFixed with schema
            // 5, so an archive that failed to restore the outer object's schema would answer 5
            // here. It is kept in a member so that the test can look at it afterwards.
            m_loadedSchema = ar.GetObjectSchema();
            ar >> m_a;
            if (m_loadedSchema >= 2) ar >> m_b;
        }
    }
    CObject *m_child = nullptr;
    // The -1 start value of m_b shows that loading left the field alone, which is what an archive
    // of schema 1 must do.
    LONG m_a = 0, m_b = -1;
    UINT m_loadedSchema = 0;
};
IMPLEMENT_SERIAL(CVersioned, CObject, VERSIONABLE_SCHEMA | 2)

class CFixed : public CObject {
    DECLARE_SERIAL(CFixed)
public:
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            ar << m_v;
        } else {
            m_loadedSchema = ar.GetObjectSchema();
            ar >> m_v;
        }
    }
    WORD m_v = 0;
    UINT m_loadedSchema = 0;
};
// Without VERSIONABLE_SCHEMA the number has to match exactly, so an archive holding this class
// with schema 4 is refused with badSchema although the layout is the same.
IMPLEMENT_SERIAL(CFixed, CObject, 5)

/* Registered but not creatable by an archive: written, never read back. */
class CDynOnly : public CObject {
    DECLARE_DYNAMIC(CDynOnly)
};
IMPLEMENT_DYNAMIC(CDynOnly, CObject)

class CCreatableOnly : public CObject {
    DECLARE_DYNCREATE(CCreatableOnly)
};
IMPLEMENT_DYNCREATE(CCreatableOnly, CObject)

/* The sample classes of archive_reader.py. */
class CGoldenItem : public CObject {
    DECLARE_SERIAL(CGoldenItem)
public:
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            // The order of these fields is fixed by archive_golden.bin, which is compared byte for
            // byte. A changed order or type here needs a new golden file and a matching reader
            // script.
            ar << m_name << m_value << m_first << m_second;
        } else {
            ar >> m_name >> m_value >> m_first >> m_second;
        }
    }
    CString m_name;
    LONG m_value = 0;
    CObject *m_first = nullptr;
    CObject *m_second = nullptr;
};
IMPLEMENT_SERIAL(CGoldenItem, CObject, VERSIONABLE_SCHEMA | 1)

class CGoldenNote : public CObject {
    DECLARE_SERIAL(CGoldenNote)
public:
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            ar << m_text << m_flags << m_scale;
        } else {
            ar >> m_text >> m_flags >> m_scale;
        }
    }
    CString m_text;
    WORD m_flags = 0;
    double m_scale = 0;
};
IMPLEMENT_SERIAL(CGoldenNote, CObject, 3)

/* ---- helpers ---- */

Bytes ReadAll(CFile &file) {
    // The buffer is sized by the file's length, and the position is moved to the start because
    // storing leaves it at the end. An empty file skips the read and gives an empty vector.
    Bytes b(file.GetLength());
    file.SeekToBegin();
    if (!b.empty()) {
        EXPECT_EQ(file.Read(b.data(), static_cast<UINT>(b.size())), b.size());
    }
    return b;
}

// Runs the writer on a storing archive over a memory file and returns the bytes. Close flushes the
// buffer, and the inner scope ends the archive before the file is read. An exception from the
// writer passes through to the caller, which is how ArchiveCause sees failures while storing.
Bytes Store(const std::function<void(CArchive &)> &write, int bufSize = 512) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, bufSize);
        write(ar);
        ar.Close();
    }
    return ReadAll(file);
}

// Runs the reader on a loading archive over the given bytes. The private copy gives the memory
// file a writable buffer, and it is declared first so that it outlives both the file and the
// archive. An empty vector is passed as a null pointer with length 0, which the truncation test
// needs for its prefix of no bytes.
void Load(const Bytes &bytes, const std::function<void(CArchive &)> &read, int bufSize = 512) {
    Bytes copy = bytes;
    CMemFile file(copy.empty() ? nullptr : copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load, bufSize);
    read(ar);
}

/* The cause of the archive exception that f raises; -1 when it raises none, -2 when
 * it raises something else. */
int ArchiveCause(const std::function<void()> &f) {
    // The handler for CArchiveException has to stand before the catch-all, or its cause would be
    // lost. Both special results are negative, so a comparison with an expected cause also fails
    // when nothing was raised.
    try {
        f();
    } catch (CArchiveException &e) {
        return e.m_cause;
    } catch (...) {
        return -2;
    }
    return -1;
}

std::string Hex(const Bytes &b) {
    std::string s;
    // Two hex digits, a blank and the terminator fill the four bytes exactly. Comparing such texts
    // instead of vectors makes a failed layout test print the bytes as they are written in the
    // cases.
    char buf[4];
    for (BYTE x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

/* A graph with shared nodes, a three-node cycle, a self-loop, null links, a derived
 * node and texts of every length form, some longer than the 512-byte buffer. */
std::vector<CNode *> BuildGraph() {
    // Returns all twelve nodes, with n[i] being "node i" unless changed below. n[0] reaches 1 to 7
    // and n[8] reaches 9 to 11, so these two roots are enough to store the whole graph. Values run
    // from -5000 to 6000 and so cover both signs and zero.
    std::vector<CNode *> n;
    for (int i = 0; i < 12; ++i) {
        CNode *p = i == 7 ? new CSpecialNode : new CNode;
        p->m_name.Format("node %d", i);
        p->m_value = i * 1000 - 5000;
        p->m_weight = i * 0.25 - 1.0;
        n.push_back(p);
    }
    static_cast<CSpecialNode *>(n[7])->m_extra = 0x8877665544332211ull;
    n[0]->m_links = {n[1], n[2], n[3], nullptr, n[1]};  // n1 twice
    n[1]->m_links = {n[4]};
    n[2]->m_links = {n[4], n[5]};  // n4 shared by n1 and n2
    n[3]->m_links = {n[3]};        // self-loop
    n[5]->m_links = {n[6]};
    n[6]->m_links = {n[7]};
    n[7]->m_links = {n[5], n[0]};  // cycle n5-n6-n7 and back to the root
    n[8]->m_links = {n[9], n[10], n[11]};
    // The three lengths fall on the three length forms: 254 is the last that fits the single byte,
    // 255 needs 0xFF and a WORD, and 70000 needs the DWORD form.
    n[9]->m_name = CString('a', 254);
    n[10]->m_name = CString('b', 255);
    n[11]->m_name = CString('c', 70000);
    n[4]->m_name.Empty();
    // These overwrite what the loop set: an empty text, a negative zero and the smallest denormal.
    // The last two are doubles that a conversion through text or arithmetic could change, and -0.0
    // even compares equal to 0.0.
    n[5]->m_weight = -0.0;
    n[6]->m_weight = 4.9e-324;  // smallest denormal
    return n;
}

/* Walks both graphs from the roots in parallel: same classes, fields (doubles bit for
 * bit) and the same sharing, i.e. a one-to-one map between the two sets of nodes. */
void ExpectSameGraph(const std::vector<CNode *> &a, const std::vector<CNode *> &b) {
    // A failed ASSERT_ leaves this helper but not the test that called it, so callers go on with
    // their own checks after a mismatch.
    ASSERT_EQ(a.size(), b.size());
    // fwd maps a node of the first graph to its partner and back does the reverse. Both are
    // needed: fwd finds one node that was read as two, and back finds two nodes that were read as
    // one.
    std::map<const CNode *, const CNode *> fwd, back;
    std::vector<std::pair<const CNode *, const CNode *>> todo;
    for (size_t i = 0; i < a.size(); ++i) todo.emplace_back(a[i], b[i]);
    // An explicit stack of pairs replaces recursion. The cycles end because a node that already
    // has a partner is compared with it and not expanded again.
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (x == nullptr || y == nullptr) {
            ASSERT_EQ(x == nullptr, y == nullptr);
            continue;
        }
        auto f = fwd.find(x);
        if (f != fwd.end()) {
            ASSERT_EQ(f->second, y) << "sharing differs at " << (LPCSTR)x->m_name;
            continue;
        }
        ASSERT_EQ(back.count(y), 0u) << "two nodes became one: " << (LPCSTR)x->m_name;
        // The pair is recorded before its links are queued, so the self-loop of n[3] finds its
        // partner on the next visit instead of running on.
        fwd[x] = y;
        back[y] = x;
        SCOPED_TRACE(std::string(x->m_name.Left(20)));
        ASSERT_EQ(x->GetRuntimeClass(), y->GetRuntimeClass());
        EXPECT_EQ(x->m_name, y->m_name);
        EXPECT_EQ(x->m_value, y->m_value);
        // The bits are compared because == takes -0.0 for 0.0 and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&x->m_weight, &y->m_weight, sizeof(double)), 0);
        // The run-time classes were found equal above, so this one test on x makes both casts
        // valid.
        if (IsExactClass(x, RUNTIME_CLASS(CSpecialNode))) {
            EXPECT_EQ(static_cast<const CSpecialNode *>(x)->m_extra,
                      static_cast<const CSpecialNode *>(y)->m_extra);
        }
        ASSERT_EQ(x->m_links.size(), y->m_links.size());
        for (size_t i = 0; i < x->m_links.size(); ++i) todo.emplace_back(x->m_links[i], y->m_links[i]);
    }
}

void WriteRoots(CArchive &ar, const std::vector<CNode *> &roots) {
    ar.WriteCount(static_cast<DWORD>(roots.size()));
    for (CNode *p : roots) ar << p;
}

std::vector<CNode *> ReadRoots(CArchive &ar) {
    // The number of roots is checked against 2 bytes each before the vector is allocated, so a
    // damaged count cannot ask for a huge one. The slots start out null and are filled in the
    // order in which WriteRoots stored them.
    std::vector<CNode *> roots(ar.ReadCount(2));
    for (CNode *&p : roots) ar >> p;
    return roots;
}

class Archive : public ::testing::Test {
protected:
    // Runs after the test body has ended, also when an ASSERT_ left it early. The automatic nodes
    // of the test are gone from the registry by then, so what remains was made with new or by an
    // archive.
    void TearDown() override { CNode::DeleteAll(); }
};

/* ---- values ---- */

struct ValueCase {
    const char *label;
    std::function<void(CArchive &)> write;
    Bytes bytes;
    std::function<void(CArchive &)> readAndCheck;
};

/* A value written with << must give these bytes and read back equal with >>. */
template <class T>
ValueCase Value(const char *label, T v, Bytes bytes) {
    // The value is captured by copy in both functions, so the case stays usable after the
    // arguments are gone. T is deduced from the argument, which is why the cases spell out casts
    // such as BYTE(0xAB): the type chooses the << and >> overloads and with them the width.
    return {label, [v](CArchive &ar) { ar << v; }, std::move(bytes),
            [v](CArchive &ar) {
                T got{};
                ar >> got;
                EXPECT_TRUE(got == v);
            }};
}

TEST_F(Archive, ValuesHaveTheirLittleEndianLayout) {
    // The bytes are worked out by hand. LONG -100000 is 0xFFFE7960 and is stored as 60 79 FE FF;
    // double -2.5 is 0xC004000000000000, so its two nonzero bytes come last. A count up to 0xFFFE
    // takes one WORD, while 0xFFFF is the escape that announces a DWORD, so the count 0xFFFF
    // itself takes six bytes.
    const ValueCase cases[] = {
        Value("BYTE", BYTE(0xAB), {0xAB}),
        Value("char", 'A', {0x41}),
        Value("WORD", WORD(0x1234), {0x34, 0x12}),
        Value("short", short(-2), {0xFE, 0xFF}),
        Value("int", -1, {0xFF, 0xFF, 0xFF, 0xFF}),
        Value("UINT", 0x01020304u, {4, 3, 2, 1}),
        Value("LONG", LONG(-100000), {0x60, 0x79, 0xFE, 0xFF}),
        Value("DWORD", DWORD(0x1CC95556), {0x56, 0x55, 0xC9, 0x1C}),
        Value("LONGLONG", LONGLONG(-2), {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
        Value("ULONGLONG", ULONGLONG(0x0102030405060708ull), {8, 7, 6, 5, 4, 3, 2, 1}),
        Value("float", 1.0f, {0x00, 0x00, 0x80, 0x3F}),
        Value("double", -2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}),
        Value("POINT", CPoint(1, -1), {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
        Value("SIZE", CSize(2, 3), {2, 0, 0, 0, 3, 0, 0, 0}),
        Value("RECT", CRect(1, 2, 3, 4), {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}),
        Value("CString", CString("abc"), {3, 'a', 'b', 'c'}),
        {"LPCSTR",
         [](CArchive &ar) { ar << "abc"; },
         {3, 'a', 'b', 'c'},
         [](CArchive &ar) {
             CString s;
             ar >> s;
             EXPECT_EQ(s, "abc");
         }},
        {"count 0",
         [](CArchive &ar) { ar.WriteCount(0); },
         {0, 0},
         [](CArchive &ar) { EXPECT_EQ(ar.ReadCount(0), 0u); }},
        {"count 0xFFFE",
         [](CArchive &ar) { ar.WriteCount(0xFFFE); },
         {0xFE, 0xFF},
         [](CArchive &ar) { EXPECT_EQ(ar.ReadCount(0), 0xFFFEu); }},
        {"count 0xFFFF",
         [](CArchive &ar) { ar.WriteCount(0xFFFF); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
         [](CArchive &ar) { EXPECT_EQ(ar.ReadCount(0), 0xFFFFu); }},
        {"null object",
         [](CArchive &ar) { ar << static_cast<CObject *>(nullptr); },
         {0, 0},
         [](CArchive &ar) {
             // The pointer starts at a live object, so the test shows that reading a null
             // reference overwrites it and does not merely leave it alone.
             CNode other;
             CObject *p = &other;
             ar >> p;
             EXPECT_EQ(p, nullptr);
         }},
    };
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(c.label);
        Bytes got = Store(c.write);
        EXPECT_EQ(Hex(got), Hex(c.bytes));
        Load(got, [&](CArchive &ar) {
            c.readAndCheck(ar);
            // Nothing may be left over: a reader that took too few bytes could still give the
            // right value, but would put the next item out of step.
            EXPECT_EQ(ar.GetBytesRemaining(), 0u);
        });
    }
}

TEST_F(Archive, StringLengthsTakeTheirThreeForms) {
    struct Case {
        DWORD length;
        Bytes prefix;
    };
    // Lengths up to 254 are a single byte. From 255 to 0xFFFD the byte 0xFF and a WORD follow, and
    // from 0xFFFE on 0xFF, 0xFFFF and a DWORD. The step comes at 0xFFFE and not 0xFFFF because the
    // WORD 0xFFFE is reserved. 0x12345 shows the byte order of the long form: 45 23 01 00.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345, {0xFF, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        CString text;
        // GetBufferSetLength fixes the length at once. A ReleaseBuffer without an argument must
        // not follow, since it would cut the text at the zero byte put in below.
        LPSTR p = text.GetBufferSetLength(static_cast<int>(c.length));
        for (DWORD i = 0; i < c.length; ++i) p[i] = static_cast<char>('A' + i % 26);
        if (c.length > 3) p[2] = '\0';  // zero bytes inside travel as they are
        Bytes got = Store([&](CArchive &ar) { ar << text; });
        ASSERT_EQ(got.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Hex(Bytes(got.begin(), got.begin() + c.prefix.size())), Hex(c.prefix));
        Load(got, [&](CArchive &ar) {
            // The string starts filled so that the case of length 0 proves that reading empties
            // it.
            CString back("not empty");
            ar >> back;
            EXPECT_EQ(back.GetLength(), static_cast<int>(c.length));
            EXPECT_TRUE(back == text);
        });
    }
}

TEST_F(Archive, ReaderTakesLongLengthFormsForShortStringsButNotTheReservedOne) {
    // Here the WORD form carries the length 3, which the writer would put in one byte. The next
    // archive does the same with the DWORD form and the length 2. The third has 0xFFFE in the
    // WORD, the reserved mark, and is refused as a format error although bytes follow it.
    Load({0xFF, 0x03, 0x00, 'x', 'y', 'z'}, [](CArchive &ar) {
        CString s;
        ar >> s;
        EXPECT_EQ(s, "xyz");
    });
    Load({0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 'o', 'k'}, [](CArchive &ar) {
        CString s;
        ar >> s;
        EXPECT_EQ(s, "ok");
    });
    EXPECT_EQ(ArchiveCause([] {
                  Load({0xFF, 0xFE, 0xFF, 0x00, 0x00}, [](CArchive &ar) {
                      CString s;
                      ar >> s;
                  });
              }),
              CArchiveException::genericException);
}

/* ---- object graphs ---- */

TEST_F(Archive, GraphWithSharingAndCyclesRoundTripsThroughMemory) {
    std::vector<CNode *> graph = BuildGraph();
    // The roots themselves are shared: graph[5] is already reached through graph[0], and graph[0]
    // comes twice, so both later entries are stored as back-references. The null checks that a
    // root may be missing.
    std::vector<CNode *> roots = {graph[0], graph[8], graph[5], graph[0], nullptr};
    // With a buffer of 16 bytes values and texts keep crossing its end, while the 70000-character
    // text is longer than even the largest size.
    for (int bufSize : {16, 512, 4096}) {
        SCOPED_TRACE(bufSize);
        Bytes bytes = Store([&](CArchive &ar) { WriteRoots(ar, roots); }, bufSize);
        std::vector<CNode *> back;
        Load(
            bytes,
            [&](CArchive &ar) {
                back = ReadRoots(ar);
                EXPECT_EQ(ar.GetBytesRemaining(), 0u);
            },
            bufSize);
        ExpectSameGraph(roots, back);
        EXPECT_EQ(back[0], back[3]) << "one object per identity";
        EXPECT_EQ(back[0]->m_links[0], back[0]->m_links[4]);
        EXPECT_EQ(back[0]->m_links[2]->m_links[0], back[0]->m_links[2]) << "self-loop";
        // Every stored node appears once: 12 made, 12 read.
        EXPECT_EQ(CNode::Live().size(), 24u);
        // The nodes just read are deleted and the originals kept, so the next buffer size starts
        // again with 12 live nodes and the count of 24 holds each time. The loop runs over a copy
        // of the registry because delete changes it.
        std::set<CNode *> keep(graph.begin(), graph.end());
        for (CNode *p : std::set<CNode *>(CNode::Live())) {
            if (keep.count(p) == 0) delete p;
        }
    }
}

TEST_F(Archive, GraphRoundTripsThroughAStreamOfACompoundFile) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    std::vector<CNode *> graph = BuildGraph();
    std::vector<CNode *> roots = {graph[0], graph[8]};
    const wchar_t *path = L"graph.stg";
    {
        IStorage *storage = nullptr;
        ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
                  S_OK);
        COleStreamFile file;
        CFileException error;
        ASSERT_TRUE(file.CreateStream(storage, "Contents", CFile::modeReadWrite | CFile::modeCreate, &error));
        {
            CArchive ar(&file, CArchive::store, 512);
            WriteRoots(ar, roots);
            ar << CString("after the graph");
            ar.Close();
        }
        // The text of n[11] alone has 70000 characters, so a stream that is not longer lost data
        // before it was closed.
        EXPECT_GT(file.GetLength(), 70000u);
        file.Close();
        // The stream is closed before the storage is committed and released. The file is then
        // opened afresh from disk, so what is read back cannot come from objects still held in
        // memory.
        ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
        storage->Release();
    }
    {
        IStorage *storage = nullptr;
        ASSERT_EQ(StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage),
                  S_OK);
        COleStreamFile missing;
        CFileException error;
        EXPECT_FALSE(missing.OpenStream(storage, "NoSuchStream", CFile::modeRead, &error));
        EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
        COleStreamFile file;
        ASSERT_TRUE(file.OpenStream(storage, "Contents", CFile::modeRead));
        std::vector<CNode *> back;
        CString tail;
        {
            CArchive ar(&file, CArchive::load, 512);
            back = ReadRoots(ar);
            ar >> tail;
            // The text after the graph and the empty remainder show that the object data ended
            // where the reader thinks it did.
            EXPECT_EQ(ar.GetBytesRemaining(), 0u);
        }
        file.Close();
        storage->Release();
        ExpectSameGraph(roots, back);
        EXPECT_EQ(tail, "after the graph");
    }
    DeleteFileW(path);
    CoUninitialize();
}

TEST_F(Archive, GraphRoundTripsThroughSharedMemoryAsOnTheClipboard) {
    std::vector<CNode *> graph = BuildGraph();
    // Starting from graph[2] the writer meets graph[0] deep inside, through nodes 5, 6 and 7, so
    // the second root is already numbered when its turn comes and is stored as a back-reference.
    std::vector<CNode *> roots = {graph[2], graph[0]};
    CSharedFile out(GMEM_MOVEABLE | GMEM_SHARE, 4096);
    {
        CArchive ar(&out, CArchive::store, 512);
        WriteRoots(ar, roots);
        ar.Close();
    }
    // The length has to be taken before Detach, which leaves the file with length 0. The block may
    // be larger than that length, because GlobalAlloc can round sizes up, so its size is compared
    // with "at least".
    DWORD length = out.GetLength();
    HGLOBAL block = out.Detach();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(out.GetLength(), 0u);
    EXPECT_GE(GlobalSize(block), length);

    CSharedFile in;
    in.SetHandle(block, FALSE);
    CArchive ar(&in, CArchive::load, 512);
    std::vector<CNode *> back = ReadRoots(ar);
    ExpectSameGraph(roots, back);
}

TEST_F(Archive, MapObjectNumbersAnObjectWithoutWritingIt) {
    CNode outside, inside;
    // The links name the mapped node and the node itself, so neither needs a second object record.
    // Objects and classes are numbered apart, each from 1: the mapped node is object 1 and inside
    // is object 2.
    inside.m_links = {&outside, &inside};
    Bytes bytes = Store([&](CArchive &ar) {
        ar.MapObject(&outside);
        ar << &inside;
    });
    // inside: new class record, object #2; its links: #1 (mapped), #2 (itself).
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x80);
    Load(bytes, [&](CArchive &ar) {
        CNode stand_in;
        // The reading side must map an object at the same point as the writing side did, or the
        // numbers would be off by one. Link 1 then leads to this local node, whatever its
        // contents.
        ar.MapObject(&stand_in);
        CNode *p = nullptr;
        ar >> p;
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->m_links.size(), 2u);
        EXPECT_EQ(p->m_links[0], &stand_in);
        EXPECT_EQ(p->m_links[1], p);
        delete p;
    });
}

/* ---- the independent reader's samples ---- */

void StoreGoldenSample(CArchive &ar) {
    // root and leaf point to each other, and note is reached first through root, so the later <<
    // &note gives a back-reference. The 300 characters need the WORD length form, and of the two
    // counts one is short and one takes the DWORD escape. Statement order here is part of the
    // golden file.
    CGoldenItem root, leaf;
    CGoldenNote note;
    root.m_name = "root";
    root.m_value = -2;
    root.m_first = &leaf;
    root.m_second = &note;
    leaf.m_name = "leaf";
    leaf.m_value = 7;
    leaf.m_first = &root;
    note.m_text = CString('N', 300);
    note.m_flags = 0xBEEF;
    note.m_scale = 0.5;
    ar << &root << &note << "end";
    ar.WriteCount(5);
    ar.WriteCount(70000);
}

Bytes ReadFileBytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const char *path, const Bytes &b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST_F(Archive, SmallSampleMatchesTheIndependentWriterByteForByte) {
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    // The test needs NORVA_SOURCE_DIR in its environment, set to the directory that contains
    // classlib.
    ASSERT_NE(source, nullptr);
    Bytes golden = ReadFileBytes(std::string(source) + "/classlib/tests/archive_golden.bin");
    ASSERT_FALSE(golden.empty()) << "archive_golden.bin is missing";

    Bytes bytes = Store(StoreGoldenSample);
    WriteFileBytes("small.bin", bytes);  // for archive_reader.py check-small
    EXPECT_EQ(Hex(bytes), Hex(golden));

    // And the C++ reader takes what the Python writer wrote.
    Load(golden, [](CArchive &ar) {
        CGoldenItem *root = nullptr;
        CObject *note = nullptr;
        CString end;
        ar >> root >> note >> end;
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->m_name, "root");
        EXPECT_EQ(root->m_value, -2);
        // The cast comes before the class check but the pointer is not followed until IsExactClass
        // has confirmed it.
        auto *leaf = static_cast<CGoldenItem *>(root->m_first);
        ASSERT_TRUE(IsExactClass(leaf, RUNTIME_CLASS(CGoldenItem)));
        EXPECT_EQ(leaf->m_name, "leaf");
        EXPECT_EQ(leaf->m_first, root);
        EXPECT_EQ(leaf->m_second, nullptr);
        EXPECT_EQ(root->m_second, note);
        ASSERT_TRUE(IsExactClass(note, RUNTIME_CLASS(CGoldenNote)));
        auto *n = static_cast<CGoldenNote *>(note);
        EXPECT_EQ(n->m_text, CString('N', 300));
        EXPECT_EQ(n->m_flags, 0xBEEF);
        EXPECT_EQ(n->m_scale, 0.5);
        EXPECT_EQ(end, "end");
        EXPECT_EQ(ar.ReadCount(0), 5u);
        EXPECT_EQ(ar.ReadCount(0), 70000u);
        // These items do not register themselves as CNode does, so TearDown would not find them.
        // They do not own their links either, so the three objects are deleted one by one.
        delete leaf;
        delete root;
        delete n;
    });
}

TEST_F(Archive, ObjectNumbersPastTheShortFormUseTheEscape) {
    const DWORD n = 33000;  // past 0x7FFE
    // The vector gets its final size here, since the archive tells objects apart by address and a
    // reallocation would move them.
    std::vector<CGoldenItem> items(n);
    for (DWORD i = 0; i < n; ++i) {
        items[i].m_name.Format("n%lu", i);
        items[i].m_value = static_cast<LONG>(i);
    }
    Bytes bytes = Store([&](CArchive &ar) {
        ar.WriteCount(n);
        for (CGoldenItem &item : items) ar << &item;
        ar.WriteCount(n);
        // The second pass stores the same objects again from last to first, which gives pure
        // back-references. The loop tests i before lowering it, so it ends cleanly at 0 with an
        // unsigned counter.
        for (DWORD i = n; i-- > 0;) ar << &items[i];
    });
    WriteFileBytes("big.bin", bytes);  // for archive_reader.py check-big
    // The last back-reference is to object 1 (short form); the first to object n.
    const BYTE escaped[] = {0xFF, 0x7F, 0xE8, 0x80, 0x00, 0x00};  // 0x7FFF, DWORD 33000
    // Numbers up to 0x7FFE (32766) take one WORD, larger ones the WORD 0x7FFF and a DWORD. Of
    // 33000 references 234 are long with 6 bytes and 32766 short with 2, so the tail is 1404 +
    // 65532 bytes long. It opens with the reference to object 33000, which is 0x80E8.
    size_t tail = bytes.size() - (n - 0x7FFE) * 6 - (0x7FFE) * 2;
    EXPECT_EQ(std::memcmp(&bytes[tail], escaped, sizeof escaped), 0);
    Load(bytes, [&](CArchive &ar) {
        std::vector<CObject *> read(ar.ReadCount(2));
        for (CObject *&p : read) ar >> p;
        ASSERT_EQ(ar.ReadCount(2), n);
        for (DWORD i = n; i-- > 0;) {
            CObject *p = nullptr;
            ar >> p;
            ASSERT_EQ(p, read[i]) << i;
        }
        for (DWORD i = 0; i < n; i += 997) {
            auto *item = static_cast<CGoldenItem *>(read[i]);
            EXPECT_EQ(item->m_value, static_cast<LONG>(i));
        }
        for (CObject *p : read) delete p;
    });
}

/* ---- classes and schemas ---- */

struct SchemaSwap {  // writes with another schema for the duration
    // The initialiser list saves the old schema before the body overwrites it, and the destructor
    // puts it back even when storing raises. The run-time class is shared by the whole program, so
    // the guard has to end before anything is read back with the real schema.
    SchemaSwap(CRuntimeClass *c, UINT schema) : cls(c), saved(c->m_wSchema) { c->m_wSchema = schema; }
    ~SchemaSwap() { cls->m_wSchema = saved; }
    CRuntimeClass *cls;
    UINT saved;
};

TEST_F(Archive, VersionableClassReadsItsOlderSchemaAndTellsIt) {
    CFixed child;
    child.m_v = 9;
    CVersioned old;
    old.m_child = &child;
    old.m_a = 11;
    old.m_b = 22;
    Bytes v1;
    {
        SchemaSwap swap(RUNTIME_CLASS(CVersioned), VERSIONABLE_SCHEMA | 1);
        v1 = Store([&](CArchive &ar) { ar << &old; });
    }
    // The class record holds the schema without the versionable flag.
    ASSERT_GE(v1.size(), 4u);
    // The first two bytes are the tag of a new class, and the schema WORD follows at index 2.
    EXPECT_EQ(v1[2], 0x01);
    EXPECT_EQ(v1[3], 0x00);
    Load(v1, [](CArchive &ar) {
        // Outside an object there is no schema to report, and the archive answers -1 cast to UINT.
        // The same check after the read shows that the state is put back once the outermost object
        // is done.
        EXPECT_EQ(ar.GetObjectSchema(), static_cast<UINT>(-1));
        CVersioned *p = nullptr;
        ar >> p;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_loadedSchema, 1u) << "the child's schema (5) must not show through";
        EXPECT_EQ(p->m_a, 11);
        EXPECT_EQ(p->m_b, -1) << "schema 1 has no second field";
        auto *c = static_cast<CFixed *>(p->m_child);
        ASSERT_TRUE(IsExactClass(c, RUNTIME_CLASS(CFixed)));
        EXPECT_EQ(c->m_loadedSchema, 5u);
        EXPECT_EQ(c->m_v, 9);
        EXPECT_EQ(ar.GetObjectSchema(), static_cast<UINT>(-1));
        delete c;
        delete p;
    });

    // The swap has ended, so the same object is now written with schema 2 and the second field
    // travels along.
    Bytes v2 = Store([&](CArchive &ar) { ar << &old; });
    Load(v2, [](CArchive &ar) {
        CVersioned *p = nullptr;
        ar >> p;
        EXPECT_EQ(p->m_loadedSchema, 2u);
        EXPECT_EQ(p->m_b, 22);
        delete p->m_child;
        delete p;
    });
}

TEST_F(Archive, SchemasAClassCannotReadAreRefused) {
    CVersioned versioned;
    CFixed fixed;
    Bytes newer, fixedOther;
    {
        SchemaSwap swap(RUNTIME_CLASS(CVersioned), VERSIONABLE_SCHEMA | 3);
        newer = Store([&](CArchive &ar) { ar << &versioned; });
    }
    {
        SchemaSwap swap(RUNTIME_CLASS(CFixed), 4);
        fixedOther = Store([&](CArchive &ar) { ar << &fixed; });
    }
    Bytes dynOnly = Store([](CArchive &ar) {
        CDynOnly d;
        ar << &d;
    });
    EXPECT_EQ(dynOnly[2], 0xFF) << "a class that is not serialisable is written with schema 0xFFFF";
    EXPECT_EQ(dynOnly[3], 0xFF);
    Bytes creatableOnly = Store([](CArchive &ar) {
        CCreatableOnly d;
        ar << &d;
    });
    struct Case {
        const char *label;
        // The cases refer to the byte vectors above instead of copying them, so those must live as
        // long as this table.
        const Bytes &bytes;
        int cause;
    };
    const Case cases[] = {
        {"newer schema of a versionable class", newer, CArchiveException::badSchema},
        {"other schema of a fixed class", fixedOther, CArchiveException::badSchema},
        {"class that is only dynamic", dynOnly, CArchiveException::badClass},
        {"class that is only creatable", creatableOnly, CArchiveException::badClass},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A null class accepts an object of any class, so the refusal comes from the class record
        // in the archive and not from a mismatch with what was asked for.
        EXPECT_EQ(ArchiveCause([&] { Load(c.bytes, [](CArchive &ar) { ar.ReadObject(nullptr); }); }),
                  c.cause);
    }
}

TEST_F(Archive, ObjectOfAnotherClassThanAskedForIsRefused) {
    CNode node;
    COtherThing other;
    // The second << of node gives a back-reference, which lets the same bytes serve for both kinds
    // of mismatch: a new object of the wrong class and a reference to one already read.
    Bytes bytes = Store([&](CArchive &ar) { ar << &node << &node << &other; });
    // New object of the wrong class, through ReadObject and through the class's reading
    // operator.
    EXPECT_EQ(
        ArchiveCause([&] { Load(bytes, [](CArchive &ar) { ar.ReadObject(RUNTIME_CLASS(COtherThing)); }); }),
        CArchiveException::badClass);
    EXPECT_EQ(ArchiveCause([&] {
                  Load(bytes, [](CArchive &ar) {
                      COtherThing *p = nullptr;
                      ar >> p;
                  });
              }),
              CArchiveException::badClass);
    EXPECT_EQ(CNode::Live().size(), 1u) << "nothing is created for a refused class";
    // A back-reference to an object of the wrong class.
    EXPECT_EQ(ArchiveCause([&] {
                  Load(bytes, [](CArchive &ar) {
                      // The first read succeeds and creates a node. The second finds the
                      // back-reference to it, and the class check must apply there too, or a CNode
                      // would be handed out as a COtherThing. TearDown frees the node.
                      CNode *first = nullptr;
                      ar >> first;
                      COtherThing *p = nullptr;
                      ar >> p;
                  });
              }),
              CArchiveException::badClass);
    // A derived object is accepted where its base is asked for.
    CSpecialNode special;
    Bytes derived = Store([&](CArchive &ar) { ar << &special; });
    Load(derived, [](CArchive &ar) {
        CNode *p = nullptr;
        ar >> p;
        EXPECT_TRUE(IsExactClass(p, RUNTIME_CLASS(CSpecialNode)));
    });
}

TEST_F(Archive, DamagedReferencesAreRefused) {
    // Builds a class record up to the point where object data would follow: the tag 0x8000, schema
    // 1, the length as a WORD and the characters. The length is put in its low byte alone, so
    // names must be shorter than 256 characters.
    auto name = [](const char *s) {
        Bytes b = {0x00, 0x80, 0x01, 0x00, static_cast<BYTE>(std::strlen(s)), 0x00};
        b.insert(b.end(), s, s + std::strlen(s));
        return b;
    };
    Bytes withNul = {0x00, 0x80, 0x01, 0x00, 0x06, 0x00, 'C', 'N', 'o', 'd', 'e', 0x00};
    struct Case {
        const char *label;
        Bytes bytes;
        int cause;
    };
    // Tags are little-endian WORDs. 0x7FFF and 0xFFFF are the escapes for objects and classes,
    // with the number in the DWORD behind them; 0x8005 asks for class 5. The name length 0x0100 is
    // 256. In the last two cases the CNode is sound up to a text length of 0x10000000 and a link
    // count of 0x7FFFFFFF, which must be refused against the few bytes left.
    const Case cases[] = {
        {"back-reference to nothing", {0x01, 0x00}, CArchiveException::badIndex},
        {"escaped back-reference 0", {0xFF, 0x7F, 0, 0, 0, 0}, CArchiveException::badIndex},
        {"escaped back-reference far out", {0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, CArchiveException::badIndex},
        {"class number not yet met", {0x05, 0x80}, CArchiveException::badIndex},
        {"escaped class number not yet met", {0xFF, 0xFF, 1, 0, 0, 0}, CArchiveException::badIndex},
        {"empty class name", {0x00, 0x80, 0x01, 0x00, 0x00, 0x00}, CArchiveException::badClass},
        {"class name too long", {0x00, 0x80, 0x01, 0x00, 0x00, 0x01}, CArchiveException::badClass},
        {"unknown class", name("CNoSuchClass"), CArchiveException::badClass},
        {"class name with a zero byte", withNul, CArchiveException::badClass},
        {"class name cut short",
         {0x00, 0x80, 0x01, 0x00, 0x05, 0x00, 'C', 'N'},
         CArchiveException::endOfFile},
        {"string longer than the archive",
         {0x00, 0x80, 0x01, 0x00, 0x05, 0x00, 'C', 'N', 'o', 'd', 'e', 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00,
          0x10},
         CArchiveException::endOfFile},
        {"count longer than the archive",
         {0x00, 0x80, 0x01, 0x00, 0x05, 0x00, 'C', 'N', 'o', 'd',  'e',  0x00, 0,    0,    0,
          0,    0,    0,    0,    0,    0,    0,   0,   0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         CArchiveException::endOfFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ArchiveCause([&] { Load(c.bytes, [](CArchive &ar) { ar.ReadObject(nullptr); }); }),
                  c.cause);
    }
    EXPECT_EQ(ArchiveCause([&] {
                  Load(name("CNode"), [](CArchive &ar) { ar.ReadClass(RUNTIME_CLASS(COtherThing)); });
              }),
              CArchiveException::badClass);
}

TEST_F(Archive, ARefusedObjectIsDeletedUnlessWhatOutlivesItPointsToIt) {
    // Two plain nodes, then a parent whose child points back to it and to B, then B
    // again.
    CNode a, b, parent, child;
    a.m_name = "a";
    b.m_name = "b";
    parent.m_name = "p";
    child.m_name = "c";
    parent.m_links = {&child, &b};
    child.m_links = {&parent, &b};
    // The cut points below are offsets from these measured lengths. The first node takes 27 bytes,
    // 11 for its class record and 16 for its data, and the second 18 because the class is known by
    // then. Moving a field of CNode moves the cuts, which the size check below would not notice
    // for every change.
    const size_t lenA = Store([&](CArchive &ar) { ar << &a; }).size();
    const size_t lenAB = Store([&](CArchive &ar) { ar << &a << &b; }).size();
    const Bytes full = Store([&](CArchive &ar) { ar << &a << &b << &parent; });
    // After A and B: the parent's tag (2), its name, value, weight and count (16), the
    // child's tag and the same (18), its links back and to B (4), the parent's link to
    // B (2).
    ASSERT_EQ(full.size(), lenAB + 42);
    // The four nodes above are registered too, so this snapshot is what tells them from nodes left
    // behind by a load.
    const std::set<CNode *> before = CNode::Live();
    struct Case {
        const char *label;
        size_t cut;
        size_t read;  // objects the caller got whole
        std::vector<const char *> kept;
    };
    const Case cases[] = {
        {"cut in the first object's data", lenA - 8, 0, {}},
        {"cut in the second, the first read whole", lenA + 5, 1, {}},
        {"cut in the parent's own data", lenAB + 6, 2, {}},
        // Nothing was handed the parent: both go.
        {"cut in the child's own data", lenAB + 24, 2, {}},
        // The child met its parent but goes itself: both go.
        {"cut in the child's link to B, after its link back", lenAB + 39, 2, {}},
        // The child, read whole, points to the parent: both stay.
        {"cut after the child that points back", lenAB + 41, 2, {"c", "p"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<CObject *> got;
        EXPECT_EQ(ArchiveCause([&] {
                      Load(Bytes(full.begin(), full.begin() + c.cut), [&](CArchive &ar) {
                          // The loop has no end of its own: running out of bytes raises endOfFile
                          // and leaves it. The results collect in got outside the reader, so the
                          // objects read whole survive the exception and can be counted.
                          for (;;) got.push_back(ar.ReadObject(nullptr));
                      });
                  }),
                  CArchiveException::endOfFile);
        EXPECT_EQ(got.size(), c.read);
        for (CObject *o : got) delete o;
        std::vector<std::string> left;
        std::vector<CNode *> leftNodes;
        // The nodes are gathered first and deleted at the end of the round, because deleting while
        // walking Live() would break the iteration.
        for (CNode *p : CNode::Live())
            if (before.count(p) == 0) leftNodes.push_back(p);
        for (CNode *p : leftNodes) left.emplace_back(static_cast<LPCSTR>(p->m_name));
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, std::vector<std::string>(c.kept.begin(), c.kept.end()));
        if (left.size() == 2) {
            const bool firstIsChild = std::string(static_cast<LPCSTR>(leftNodes[0]->m_name)) == "c";
            CNode *kept = firstIsChild ? leftNodes[0] : leftNodes[1];
            ASSERT_EQ(kept->m_links.size(), 2u);
            // Only the first link may be followed. The second names B, which was in got and has
            // already been deleted above.
            EXPECT_EQ(std::string(static_cast<LPCSTR>(kept->m_links[0]->m_name)), "p")
                << "the child still points to its parent";
        }
        for (CNode *p : leftNodes) delete p;
    }

    // Neither the number of an object deleted so nor that of one read whole before the
    // failure names anything after it: the caller may have let go of what it got.
    CNode first;
    first.m_name = "f";
    CRefusingNode refused;
    refused.m_value = -1;
    // The four references are first as a new object, refused as a new object, and then one
    // back-reference to each. Storing a negative value is fine, since CRefusingNode raises while
    // loading only.
    const Bytes again = Store([&](CArchive &ar) { ar << &first << &refused << &refused << &first; });
    const size_t live = CNode::Live().size();
    Load(again, [&](CArchive &ar) {
        CObject *got = ar.ReadObject(nullptr);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(ArchiveCause([&] { ar.ReadObject(nullptr); }), CArchiveException::genericException);
        // One more than before is the node in got: the refused object was created, raised in its
        // Serialize and was deleted again.
        EXPECT_EQ(CNode::Live().size(), live + 1);
        // This is the back-reference to the deleted object, and the next one leads to the first
        // node. That node is still alive, yet its number has been withdrawn as well.
        EXPECT_EQ(ArchiveCause([&] { ar.ReadObject(nullptr); }), CArchiveException::badIndex);
        EXPECT_EQ(ArchiveCause([&] { ar.ReadObject(nullptr); }), CArchiveException::badIndex);
        delete got;
    });
}

TEST_F(Archive, NestingIsLimitedWhenStoringAndWhenLoading) {
    // A chain nested just within the limit goes through.
    std::vector<CNode *> chain;
    // The outermost object counts as the first level, so a chain of exactly nMaxObjectDepth nodes
    // is the longest that passes. The one added further down goes over the limit.
    for (int i = 0; i < CArchive::nMaxObjectDepth; ++i) chain.push_back(new CNode);
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->m_links = {chain[i + 1]};
    Bytes bytes = Store([&](CArchive &ar) { ar << chain[0]; });
    Load(bytes, [](CArchive &ar) {
        CNode *p = nullptr;
        ar >> p;
        int depth = 0;
        for (; p != nullptr; p = p->m_links.empty() ? nullptr : p->m_links[0]) ++depth;
        EXPECT_EQ(depth, CArchive::nMaxObjectDepth);
    });
    // One more level is refused when storing...
    CNode *extra = new CNode;
    chain.back()->m_links = {extra};
    EXPECT_EQ(ArchiveCause([&] { Store([&](CArchive &ar) { ar << chain[0]; }); }),
              CArchiveException::tooDeep);
    // ...and a hand-made archive nested 5000 deep is refused when loading, long before
    // the stack would run out.
    Bytes deep = {0x00, 0x80, 0x01, 0x00, 0x05, 0x00, 'C', 'N', 'o', 'd', 'e'};
    const Bytes nodeData = {0x00, 0, 0, 0, 0, 0,    0,   0,
                            0,    0, 0, 0, 0, 0x01, 0x00};  // name, value, weight, 1 link
    // Each turn adds the data of one node and the tag of its only link. Tag 0x8001 is a new object
    // of class 1, the class that the record at the start introduced, so each node is nested in the
    // one before it.
    for (int i = 0; i < 5000; ++i) {
        deep.insert(deep.end(), nodeData.begin(), nodeData.end());
        deep.push_back(0x01);  // next: new object of class 1
        deep.push_back(0x80);
    }
    EXPECT_EQ(ArchiveCause([&] { Load(deep, [](CArchive &ar) { ar.ReadObject(nullptr); }); }),
              CArchiveException::tooDeep);
}

/* ---- archive modes and the file underneath ---- */

TEST_F(Archive, WrongDirectionAndClosedArchiveRaise) {
    CMemFile file;
    CArchive storing(&file, CArchive::store, 512);
    EXPECT_EQ(ArchiveCause([&] {
                  DWORD v;
                  storing >> v;
              }),
              CArchiveException::writeOnly);
    EXPECT_EQ(ArchiveCause([&] { storing.ReadObject(nullptr); }), CArchiveException::writeOnly);
    // The refused reads above must not have harmed the archive: it still stores this value. The
    // file length of 4 then shows that neither they nor the attempt after Close wrote a byte.
    storing << DWORD(1);
    storing.Close();
    EXPECT_EQ(ArchiveCause([&] { storing << DWORD(2); }), CArchiveException::genericException);
    EXPECT_EQ(file.GetLength(), 4u);

    file.SeekToBegin();
    CArchive loading(&file, CArchive::load, 512);
    EXPECT_EQ(ArchiveCause([&] { loading << DWORD(1); }), CArchiveException::readOnly);
    // Even a null object is refused, so the direction is checked before the argument matters.
    EXPECT_EQ(ArchiveCause([&] { loading.WriteObject(nullptr); }), CArchiveException::readOnly);
    DWORD v = 0;
    loading >> v;
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ArchiveCause([&] { loading >> v; }), CArchiveException::endOfFile);
}

TEST_F(Archive, ClosingALoadingArchiveLeavesTheFileWhereReadingStopped) {
    CMemFile file;
    // Writes the numbers 0 to 9, 40 bytes, which the 512-byte buffer can take in at one go.
    // Closing must therefore move the file back to the 8 bytes really used, or the value read next
    // would not be 2.
    for (DWORD i = 0; i < 10; ++i) file.Write(&i, 4);
    file.SeekToBegin();
    {
        CArchive ar(&file, CArchive::load, 512);
        DWORD a, b;
        ar >> a >> b;
        EXPECT_EQ(b, 1u);
        ar.Close();
    }
    EXPECT_EQ(file.GetPosition(), 8u);
    DWORD next = 0;
    file.Read(&next, 4);
    EXPECT_EQ(next, 2u);
}

TEST_F(Archive, StoringArchiveFlushesWhenDestroyedUnlessAskedNotTo) {
    CMemFile a, b;
    {
        CArchive ar(&a, CArchive::store, 512);
        EXPECT_TRUE(ar.IsBufferEmpty());
        ar << DWORD(7);
        EXPECT_FALSE(ar.IsBufferEmpty());
    }
    {
        CArchive ar(&b, CArchive::store | CArchive::bNoFlushOnDelete, 512);
        // The 4 bytes stay in the buffer, as nothing here closes the archive. Whether they reach
        // the file is thus decided by the destructor, and the two lengths below show both
        // outcomes.
        ar << DWORD(7);
    }
    EXPECT_EQ(a.GetLength(), 4u);
    EXPECT_EQ(b.GetLength(), 0u);
}

TEST_F(Archive, CountsAndLengthsAreCheckedAgainstWhatRemains) {
    // The count is 0x0000C350 behind the escape, with 8 bytes after it. At 4 bytes per element
    // 200000 would be needed, so ReadCount(4) raises, while ReadCount(0) makes no demand and
    // returns the number.
    Bytes bytes = {0xFF, 0xFF, 0x50, 0xC3, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};  // count 50000
    EXPECT_EQ(ArchiveCause([&] { Load(bytes, [](CArchive &ar) { ar.ReadCount(4); }); }),
              CArchiveException::endOfFile);
    Load(bytes, [](CArchive &ar) {
        EXPECT_EQ(ar.ReadCount(0), 50000u);
        EXPECT_EQ(ar.GetBytesRemaining(), 8u);
        ar.EnsureReadable(8);
        // The failed check takes nothing from the archive: the Read after it still gets the 8
        // bytes. Read itself answers with the smaller number instead of raising.
        EXPECT_EQ(ArchiveCause([&] { ar.EnsureReadable(9); }), CArchiveException::endOfFile);
        BYTE buf[16];
        EXPECT_EQ(ar.Read(buf, sizeof buf), 8u);
        EXPECT_EQ(buf[7], 8);
    });
}

TEST_F(Archive, ArchiveExceptionNamesTheFile) {
    const char *path = "named.bin";
    {
        CFile f(path, CFile::modeCreate | CFile::modeWrite);
        BYTE b = 0x05;  // a string of 5 characters that are not there
        f.Write(&b, 1);
    }
    CFile f(path, CFile::modeRead | CFile::shareDenyWrite);
    CArchive ar(&f, CArchive::load, 512);
    // ArchiveCause would keep just the cause, and here the file name and the text are wanted too.
    // The exception is caught as the base class, so its kind is confirmed before the cast.
    try {
        CString s;
        ar >> s;
        FAIL() << "no exception";
    } catch (CException &e) {
        ASSERT_TRUE(e.IsKindOf(RUNTIME_CLASS(CArchiveException)));
        auto &ae = static_cast<CArchiveException &>(e);
        EXPECT_EQ(ae.m_cause, CArchiveException::endOfFile);
        EXPECT_EQ(ae.m_strFileName, path);
        EXPECT_NE(e.GetErrorText().Find(path), -1) << (LPCSTR)e.GetErrorText();
    }
    // The archive works on f, so it is let go first, then the file is closed, and then it can be
    // removed.
    ar.Abort();
    f.Close();
    CFile::Remove(path);
}

/* ---- damaged archives ---- */

Bytes GraphBytes() {
    std::vector<CNode *> graph = BuildGraph();
    // Mostly structure, little text, so that most mutations hit numbers and tags; one
    // text still takes the long length form.
    graph[9]->m_name = "a";
    // n[10] keeps its 255 characters and is the text with the long form. The 70000 characters of
    // n[11] have to go because the truncation test reads the sample once for each of its bytes.
    graph[11]->m_name = CString('c', 3);
    Bytes bytes = Store([&](CArchive &ar) {
        WriteRoots(ar, {graph[0], graph[8]});
        ar << 1.5 << "tail";
    });
    // The graph is no longer needed once it is in bytes. Clearing the registry here also means
    // that callers must not hold nodes of their own across this call.
    CNode::DeleteAll();
    return bytes;
}

/* Reads the whole sample back; true when it read without an exception. Any
 * exception other than the archive's fails the test. */
bool ReadSample(const Bytes &bytes, int *cause) {
    // cause is written for an archive exception alone. After success, or after another exception,
    // it keeps what the caller put in, so callers set it to -1 first.
    bool ok = false;
    try {
        Load(bytes, [&](CArchive &ar) {
            // The result is dropped on purpose. Nodes from a complete read and nodes that survived
            // a failed one are both in the registry, and DeleteAll below frees them on either
            // path.
            ReadRoots(ar);
            double d;
            CString s;
            ar >> d >> s;
        });
        ok = true;
    } catch (CArchiveException &e) {
        *cause = e.m_cause;
    } catch (CException &e) {
        ADD_FAILURE() << "unexpected " << e.GetRuntimeClass()->m_lpszClassName << ": "
                      << (LPCSTR)e.GetErrorText();
    } catch (std::exception &e) {
        ADD_FAILURE() << "unexpected " << e.what();
    }
    CNode::DeleteAll();
    return ok;
}

TEST_F(Archive, EveryTruncationRaisesEndOfFile) {
    Bytes full = GraphBytes();
    ASSERT_GT(full.size(), 500u);
    int cause = -1;
    // The whole sample has to read first, otherwise the failures below would prove nothing about
    // the missing bytes.
    ASSERT_TRUE(ReadSample(full, &cause));
    // Goes from no bytes at all to one short of the whole. Each prefix has to end in endOfFile and
    // no other cause, since the bytes that are there are correct.
    for (size_t len = 0; len < full.size(); ++len) {
        cause = -1;
        bool ok = ReadSample(Bytes(full.begin(), full.begin() + len), &cause);
        ASSERT_FALSE(ok) << "read a truncation to " << len << " bytes";
        ASSERT_EQ(cause, CArchiveException::endOfFile) << len;
    }
}

TEST_F(Archive, MutatedArchivesRaiseTheArchiveExceptionOrReadCleanly) {
    const Bytes full = GraphBytes();
    // The seed is fixed, so a round that fails can be met again by running the test once more.
    std::mt19937 rng(20240613);
    // Gives 0 to n - 1, so n must not be 0. That holds below because b starts as a copy of the
    // non-empty sample and is measured before it shrinks.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::map<int, int> causes;
    int clean = 0;
    const int rounds = testsupport::CampaignCases(1200, 100000);
    for (int round = 0; round < rounds; ++round) {
        Bytes b = full;
        switch (round % 6) {
            case 0:  // a few flipped bits
                // Flips one to eight bits. The same bit can be drawn twice and return to its old
                // value, so a round may leave the sample undamaged, which is one reason why clean
                // reads are allowed.
                for (int k = 1 + pick(8); k > 0; --k) b[pick(b.size())] ^= static_cast<BYTE>(1u << pick(8));
                break;
            case 1:  // a byte with any value
                b[pick(b.size())] = static_cast<BYTE>(rng());
                break;
            case 2:  // a run of 0xFF (long lengths, escapes)
                // The run is one to six bytes long and stops at the end of the sample instead of
                // growing it.
                for (size_t at = pick(b.size()), k = 1 + pick(6); k > 0 && at < b.size(); --k) b[at++] = 0xFF;
                break;
            case 3:  // bytes removed
            {
                size_t at = pick(b.size());
                // Removes 1 to 16 bytes. The end is clamped to the size: with 600 bytes, at = 595
                // and a draw of 9 the end would be 605 and becomes 600.
                b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 1 + pick(16)));
            } break;
            case 4:  // random bytes inserted
                // One random byte is repeated one to eight times. It goes in front of an existing
                // byte, so what follows is shifted and the tags behind it are read out of step.
                b.insert(b.begin() + pick(b.size()), 1 + pick(8), static_cast<BYTE>(rng()));
                break;
            default: {  // flipped and truncated
                b[pick(b.size())] ^= 0x80;
                // The new size lies between 0 and one less than the old, so at least one byte is
                // lost. The flipped byte may be among those cut off.
                b.resize(pick(b.size()));
                break;
            }
        }
        int cause = -1;
        if (ReadSample(b, &cause)) {
            ++clean;
        } else {
            ++causes[cause];
        }
        // Checked right after each round, so that heap damage is charged to the mutation that
        // caused it and not to a later one. The loop then stops at the first failure and names the
        // round.
        EXPECT_HEAPS_SOUND("round " << round);
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round;
            break;
        }
    }
    int refused = 0;
    for (auto [cause, count] : causes) {
        EXPECT_GE(cause, CArchiveException::genericException);
        EXPECT_LE(cause, CArchiveException::tooDeep);
        refused += count;
    }
    // Each round counts once, either as clean or under its cause, so the two sums must meet. The
    // lookups with causes[] below may add empty entries, which is harmless now that the summing is
    // done.
    EXPECT_EQ(refused + clean, rounds);
    EXPECT_GT(refused, rounds / 2) << "most damage must be found";
    EXPECT_GT(causes[CArchiveException::endOfFile], 0);
    EXPECT_GT(causes[CArchiveException::badIndex] + causes[CArchiveException::badClass], 0);
}

}  // namespace
