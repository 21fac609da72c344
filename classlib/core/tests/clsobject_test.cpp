// Run-time classes, dynamic creation, the class registry, the diagnostic hooks and
// the exceptions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classlib/core/clscore.h"

namespace {

// Root of the test hierarchy. DECLARE_DYNAMIC gives it a run-time class record but no creation
// function, so it can be looked up by name but not created from its record.
class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
public:
    // Counts calls instead of checking state, which lets a test see that a call through CObject
    // reached this override.
    void AssertValid() const override { ++m_checks; }
    void Dump(CDumpContext &dc) const override {
        CObject::Dump(dc);
        dc << "sides " << m_sides << "\n";
    }
    int m_sides = 0;
    // Mutable because AssertValid is const and still has to count.
    mutable int m_checks = 0;
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CPolygon : public CShape {
    // Adds creation from the class record, which needs a constructor without arguments.
    DECLARE_DYNCREATE(CPolygon)
public:
    CPolygon() { m_sides = 5; }
};
IMPLEMENT_DYNCREATE(CPolygon, CShape)

class CTriangle : public CPolygon {
    DECLARE_SERIAL(CTriangle)
public:
    // Base constructors run first, so m_sides is 5 for a moment before it becomes 3. An object
    // made from the wrong record would show a different number.
    CTriangle() { m_sides = 3; }
};
// The flag is combined with the schema number: the record then reports itself versionable, and
// GetSchemaNumber answers 1 without the flag.
IMPLEMENT_SERIAL(CTriangle, CPolygon, VERSIONABLE_SCHEMA | 1)

class CSquare : public CPolygon {
    DECLARE_SERIAL(CSquare)
public:
    CSquare() { m_sides = 4; }
};
// A bare schema number makes the class serialisable but not versionable.
IMPLEMENT_SERIAL(CSquare, CPolygon, 7)

TEST(RuntimeClass, RecordsCarryNameSizeSchemaBaseAndCreation) {
    // One row per class, from the root down, covering the steps of capability: type information,
    // creation, serialisation, versioned serialisation. A null base marks the root.
    struct Case {
        const CRuntimeClass *cls;
        const char *name;
        int size;
        const CRuntimeClass *base;
        bool creatable, serialisable, versionable;
        UINT schemaNumber;
    };
    const Case cases[] = {
        {RUNTIME_CLASS(CObject), "CObject", sizeof(CObject), nullptr, false, false, false, CLS_NO_SCHEMA},
        {RUNTIME_CLASS(CShape), "CShape", sizeof(CShape), RUNTIME_CLASS(CObject), false, false, false,
         CLS_NO_SCHEMA},
        {RUNTIME_CLASS(CPolygon), "CPolygon", sizeof(CPolygon), RUNTIME_CLASS(CShape), true, false, false,
         CLS_NO_SCHEMA},
        {RUNTIME_CLASS(CTriangle), "CTriangle", sizeof(CTriangle), RUNTIME_CLASS(CPolygon), true, true, true,
         1},
        {RUNTIME_CLASS(CSquare), "CSquare", sizeof(CSquare), RUNTIME_CLASS(CPolygon), true, true, false, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.cls->m_lpszClassName, c.name);
        EXPECT_EQ(c.cls->m_nObjectSize, c.size);
        EXPECT_EQ(c.cls->m_pBaseClass, c.base);
        EXPECT_EQ(c.cls->m_pfnCreateObject != nullptr, c.creatable);
        EXPECT_EQ(c.cls->IsSerializable() != FALSE, c.serialisable);
        EXPECT_EQ(c.cls->IsVersionable() != FALSE, c.versionable);
        EXPECT_EQ(c.cls->GetSchemaNumber(), c.schemaNumber);
        // Compares addresses: the lookup has to return the very record that RUNTIME_CLASS names,
        // as class checks rest on record identity.
        EXPECT_EQ(CRuntimeClass::FromName(c.name), c.cls) << "registered under its name";
        // Without a creation function, as for CObject and CShape, CreateObject answers null. A
        // created object belongs to the caller.
        CObject *made = c.cls->CreateObject();
        EXPECT_EQ(made != nullptr, c.creatable);
        if (made != nullptr) {
            EXPECT_TRUE(IsExactClass(made, c.cls));
            delete made;
        }
    }
    EXPECT_EQ(CRuntimeClass::FromName("ctriangle"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CFile"), RUNTIME_CLASS(CFile)) << "the library's own classes too";
}

// CSquare is already registered through its IMPLEMENT_SERIAL, so both calls are repeats. Linking a
// record into the chain again could cut off the entries behind it or close a loop, which is why
// another class is looked up afterwards.
TEST(RuntimeClass, RegisteringTwiceKeepsOneEntry) {
    CRuntimeClass::Register(RUNTIME_CLASS(CSquare));
    CRuntimeClass::Register(RUNTIME_CLASS(CSquare));
    // A null record is ignored.
    CRuntimeClass::Register(nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("CSquare"), RUNTIME_CLASS(CSquare));
    EXPECT_EQ(CRuntimeClass::FromName("CTriangle"), RUNTIME_CLASS(CTriangle)) << "the chain is intact";
}

// IsKindOf climbs from the object's own class through the base records, so it holds for the class
// and its ancestors, but not for siblings or descendants. IsExactClass compares the one record
// only.
TEST(RuntimeClass, KindAndExactClassFollowTheHierarchy) {
    CTriangle triangle;
    CPolygon polygon;
    // A CObject pointer makes the checks depend on the virtual GetRuntimeClass, not on the
    // declared type.
    const CObject *tri = &triangle;
    EXPECT_EQ(tri->GetRuntimeClass(), RUNTIME_CLASS(CTriangle));
    EXPECT_TRUE(tri->IsKindOf(RUNTIME_CLASS(CTriangle)));
    EXPECT_TRUE(tri->IsKindOf(RUNTIME_CLASS(CPolygon)));
    EXPECT_TRUE(tri->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(tri->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(tri->IsKindOf(RUNTIME_CLASS(CSquare)));
    EXPECT_FALSE(polygon.IsKindOf(RUNTIME_CLASS(CTriangle)));
    EXPECT_TRUE(RUNTIME_CLASS(CTriangle)->IsDerivedFrom(RUNTIME_CLASS(CShape)));
    EXPECT_FALSE(RUNTIME_CLASS(CShape)->IsDerivedFrom(RUNTIME_CLASS(CTriangle)));
    EXPECT_FALSE(RUNTIME_CLASS(CShape)->IsDerivedFrom(nullptr));
    EXPECT_TRUE(IsExactClass(tri, RUNTIME_CLASS(CTriangle)));
    EXPECT_FALSE(IsExactClass(tri, RUNTIME_CLASS(CPolygon))) << "a derived class is not the exact class";
    EXPECT_FALSE(IsExactClass(nullptr, RUNTIME_CLASS(CPolygon)));
    EXPECT_TRUE(triangle.IsSerializable());
    // CPolygon can be created dynamically but has no schema, and that alone decides whether an
    // object is serialisable.
    EXPECT_FALSE(polygon.IsSerializable());
}

TEST(RuntimeClass, CreationByNameMakesAnObjectOfTheClass) {
    CObject *p = CRuntimeClass::FromName("CTriangle")->CreateObject();
    ASSERT_NE(p, nullptr);
    // Has to come before the static_cast, which checks nothing itself; ASSERT stops the test if
    // the class is wrong.
    ASSERT_TRUE(p->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_EQ(static_cast<CShape *>(p)->m_sides, 3);
    delete p;  // the virtual destructor of CObject
}

TEST(ObjectDiagnostics, AssertValidAndDumpAreOverridable) {
    // The context writes into a memory file so that the text can be read back. The file is
    // declared first and therefore outlives the context.
    CMemFile out;
    CDumpContext dc(&out);
    CSquare square;
    const CObject *p = &square;
    p->AssertValid();
    EXPECT_EQ(square.m_checks, 1);
    // Streaming an object pointer reaches its virtual Dump, and a null pointer prints NULL instead
    // of being followed.
    dc << p << static_cast<const CObject *>(nullptr) << " " << 12 << " " << 2.5 << "\n";
    // With a width of 16, both bytes fit on one row behind the "@" prefix.
    dc.HexDump("@", reinterpret_cast<const BYTE *>("\x01\xAB"), 2, 16);
    std::string text(out.GetLength(), '\0');
    out.SeekToBegin();
    out.Read(&text[0], static_cast<UINT>(text.size()));
    // The search stops at the "$" because the address after it differs from run to run.
    EXPECT_NE(text.find("a CSquare at $"), std::string::npos) << text;
    EXPECT_NE(text.find("sides 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("NULL 12 2.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@ 01 AB\n"), std::string::npos) << text;
    afxDump << "to the debugger\n";  // the default context goes to the debugger output
}

// The handler takes CException by reference, so the thrown object keeps its real class; catching
// by value would slice it and lose the derived record and message.
TEST(Exceptions, AreThrownByValueAndCaughtThroughTheBase) {
    struct Case {
        const char *label;
        // The rows use lambdas without captures, which convert to this plain function pointer.
        void (*raise)();
        const CRuntimeClass *cls;
        const char *textPart;
    };
    const Case cases[] = {
        {"memory", [] { AfxThrowMemoryException(); }, RUNTIME_CLASS(CMemoryException), "memory"},
        {"not supported", [] { AfxThrowNotSupportedException(); }, RUNTIME_CLASS(CNotSupportedException),
         "not supported"},
        {"resource", [] { AfxThrowResourceException(); }, RUNTIME_CLASS(CResourceException), "resource"},
        {"file", [] { AfxThrowFileException(CFileException::accessDenied, 5, "C:\\maps\\a.map"); },
         RUNTIME_CLASS(CFileException), "Access to C:\\maps\\a.map was denied."},
        {"archive", [] { AfxThrowArchiveException(CArchiveException::badSchema, "Contents"); },
         RUNTIME_CLASS(CArchiveException), "Contents holds an object of a version"},
        {"archive without a name", [] { AfxThrowArchiveException(CArchiveException::endOfFile); },
         RUNTIME_CLASS(CArchiveException), "read the file past its end"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown";
        } catch (CException &e) {
            EXPECT_EQ(e.GetRuntimeClass(), c.cls);
            EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CException)));
            char buf[200];
            // Starts at 99 so that the check below proves the call wrote 0 and did not just leave
            // the variable alone.
            UINT help = 99;
            EXPECT_TRUE(e.GetErrorMessage(buf, sizeof buf, &help));
            EXPECT_EQ(help, 0u);
            EXPECT_NE(std::string(buf).find(c.textPart), std::string::npos) << buf;
            // Five bytes hold four characters and the terminator; the cut message still counts as
            // success.
            char tiny[5];
            EXPECT_TRUE(e.GetErrorMessage(tiny, sizeof tiny));
            EXPECT_EQ(std::strlen(tiny), 4u) << "cut to the buffer";
        }
    }
    try {
        AfxThrowFileException(CFileException::diskFull, 112, "x.bin");
    } catch (CFileException &e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.m_lOsError, 112);
        EXPECT_EQ(e.m_strFileName, "x.bin");
    }
    CException plain;
    // The base class has no text of its own, so it answers FALSE, here even with no buffer to
    // write to.
    EXPECT_FALSE(plain.GetErrorMessage(nullptr, 0));
    EXPECT_TRUE(plain.GetErrorText().IsEmpty());
}

// One function takes plain Windows codes, storage results and Windows codes wrapped in an HRESULT.
// E_HANDLE is such a wrapped code, carrying ERROR_INVALID_HANDLE, so it gives the same cause as
// the plain one. Codes without a cause of their own, like E_FAIL, end up as genericException.
TEST(Exceptions, SystemAndStorageErrorsMapToFileCauses) {
    struct Case {
        LONG error;
        int cause;
    };
    const Case cases[] = {
        {NO_ERROR, CFileException::none},
        {ERROR_FILE_NOT_FOUND, CFileException::fileNotFound},
        {ERROR_PATH_NOT_FOUND, CFileException::badPath},
        {ERROR_INVALID_NAME, CFileException::badPath},
        {ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles},
        {ERROR_ACCESS_DENIED, CFileException::accessDenied},
        {ERROR_INVALID_HANDLE, CFileException::invalidFile},
        {ERROR_NEGATIVE_SEEK, CFileException::badSeek},
        {ERROR_SHARING_VIOLATION, CFileException::sharingViolation},
        {ERROR_LOCK_VIOLATION, CFileException::lockViolation},
        {ERROR_DISK_FULL, CFileException::diskFull},
        {ERROR_HANDLE_EOF, CFileException::endOfFile},
        {ERROR_NOT_ENOUGH_MEMORY, CFileException::genericException},
        {STG_E_FILENOTFOUND, CFileException::fileNotFound},
        {STG_E_ACCESSDENIED, CFileException::accessDenied},
        {STG_E_SHAREVIOLATION, CFileException::sharingViolation},
        {STG_E_MEDIUMFULL, CFileException::diskFull},
        {STG_E_INVALIDHEADER, CFileException::invalidFile},
        {E_FAIL, CFileException::genericException},
        {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), CFileException::sharingViolation},
        {E_HANDLE, CFileException::invalidFile},
    };
    for (const Case &c : cases) {
        // Names the code in a failure message, as several rows expect the same cause.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(CFileException::OsErrorToException(c.error), c.cause);
    }
}

}  // namespace
