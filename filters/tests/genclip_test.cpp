// The clipboard data object: answers, render calls and enumerators in process, and
// two formats read by a second process through OLE and through the plain clipboard.
#include <gtest/gtest.h>
#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/childrun.h"
#include "testsupport/clipboard.h"
#include "filters/genclip.h"
#include "filters/oleimport.h"
#include "testsupport/olesvc.h"

namespace {

// Environment variable that tells the child process its part. RunPumpingChild sets it just around
// the start of the child.
const char kChildRole[] = "GENCLIP_TEST_ROLE";

// The context of Render: it logs calls as pairs of mode and format, and its two switches decide
// what Render answers. It must outlive the data object, whose last release still calls Render.
struct Recorder {
    std::vector<std::pair<int, UINT>> calls;
    int keep = 0;
    bool empty = false;
};

// Puts the text and its terminating zero into movable global memory, the form TYMED_HGLOBAL data
// takes. The caller owns the handle.
HGLOBAL Text(const std::string &text) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return h;
}

// Copies the text out before unlocking and does not free the handle. A handle that cannot be
// locked reads as an empty string.
std::string Read(HGLOBAL h) {
    const char *p = static_cast<const char *>(GlobalLock(h));
    std::string s = p ? p : "";
    GlobalUnlock(h);
    return s;
}

// Data of a format: its name, so a reader can tell which one it got.
std::string DataOf(UINT format) { return "data of " + std::to_string(format); }

// Mode 0 asks for data and mode 1 announces the end of the object. Calls are logged before
// anything is refused, and keep is written only when data is returned.
HGLOBAL CALLBACK Render(int mode, UINT format, void *context, int *keep) {
    Recorder *r = static_cast<Recorder *>(context);
    r->calls.push_back({mode, format});
    if (mode != 0 || r->empty) return nullptr;
    *keep = r->keep;
    return Text(DataOf(format));
}

// Asks for the whole content (lindex -1) in global memory, the same values the enumerator test
// expects to be offered.
FORMATETC Ask(UINT format) { return {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

TEST(GenericDataObject, AnswersAndRenderCalls) {
    const WORD formats[] = {CF_TEXT, 0xC123};
    Recorder r;
    IDataObject *object = CreateGenericDataObject(formats, 2, &r, Render);
    ASSERT_NE(object, nullptr);

    FORMATETC unknown = Ask(CF_DIB);
    STGMEDIUM medium = {};
    EXPECT_EQ(object->GetData(&unknown, &medium), DV_E_FORMATETC);
    EXPECT_EQ(object->QueryGetData(&unknown), DV_E_FORMATETC);
    EXPECT_TRUE(r.calls.empty()) << "no call for a format not offered";

    FORMATETC text = Ask(CF_TEXT);
    EXPECT_EQ(object->QueryGetData(&text), S_OK);
    EXPECT_EQ(object->GetData(&text, nullptr), S_OK) << "no medium: answered as a query";
    EXPECT_TRUE(r.calls.empty());
    ASSERT_EQ(object->GetData(&text, &medium), S_OK);
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0], std::make_pair(0, static_cast<UINT>(CF_TEXT)));
    EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    EXPECT_EQ(Read(medium.hGlobal), DataOf(CF_TEXT));
    EXPECT_EQ(medium.pUnkForRelease, object) << "the object stays the owner";
    // With the object as pUnkForRelease, ReleaseStgMedium releases that reference and leaves the
    // memory alone. The handle is therefore saved first and freed here.
    HGLOBAL owned = medium.hGlobal;
    ReleaseStgMedium(&medium);
    GlobalFree(owned);

    r.keep = 1;
    FORMATETC other = Ask(0xC123);
    ASSERT_EQ(object->GetData(&other, &medium), S_OK);
    EXPECT_EQ(medium.pUnkForRelease, nullptr) << "kept: the receiver owns the handle";
    EXPECT_EQ(Read(medium.hGlobal), DataOf(0xC123));
    // With no pUnkForRelease this call frees the handle itself, so a GlobalFree as above would
    // free it twice.
    ReleaseStgMedium(&medium);

    r.empty = true;
    EXPECT_EQ(object->GetData(&text, &medium), E_FAIL) << "no data is no success";

    EXPECT_EQ(object->GetDataHere(&text, &medium), DV_E_FORMATETC);
    EXPECT_EQ(object->SetData(&text, &medium, FALSE), E_NOTIMPL);
    EXPECT_EQ(object->GetCanonicalFormatEtc(&text, &unknown), E_NOTIMPL);
    DWORD connection;
    EXPECT_EQ(object->DAdvise(&text, 0, nullptr, &connection), E_NOTIMPL);
    IEnumFORMATETC *e = nullptr;
    EXPECT_EQ(object->EnumFormatEtc(DATADIR_SET, &e), E_FAIL);

    const size_t before = r.calls.size();
    // The result 0 also proves that the medium handed out earlier gave its reference back.
    EXPECT_EQ(object->Release(), 0u);
    ASSERT_EQ(r.calls.size(), before + 1);
    EXPECT_EQ(r.calls.back(), std::make_pair(1, 0u)) << "the last release tells the creator";

    // Without a context nothing is offered.
    IDataObject *bare = CreateGenericDataObject(formats, 2, nullptr, Render);
    // Render uses its context without checking it, so neither this query nor the release below may
    // call it.
    EXPECT_EQ(bare->QueryGetData(&text), DV_E_FORMATETC);
    bare->Release();
}

TEST(GenericFormatEnumerator, NextSkipResetClone) {
    const WORD formats[] = {1, 2, 3, 4};
    Recorder r;
    IDataObject *object = CreateGenericDataObject(formats, 4, &r, Render);
    IEnumFORMATETC *e = nullptr;
    ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &e), S_OK);
    // Counts the live enumerators, so it shows at the end that both the original and the clone
    // were destroyed.
    EXPECT_EQ(GenericFormatEnumeratorCount(), 1);
    EXPECT_EQ(e->Skip(1), S_OK);
    FORMATETC got[5] = {};
    // A start value that no correct answer gives, so a count left unwritten is noticed.
    ULONG fetched = 99;
    // One of four formats was skipped, so a request for five delivers the remaining three and
    // reports S_FALSE.
    EXPECT_EQ(e->Next(5, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    for (ULONG i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].cfFormat, formats[i + 1]);
        EXPECT_EQ(got[i].dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
        EXPECT_EQ(got[i].lindex, -1);
        EXPECT_EQ(got[i].tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    }
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_INVALIDARG);
    EXPECT_EQ(e->Skip(1), S_FALSE);
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(2), S_OK);
    IEnumFORMATETC *clone = nullptr;
    // The clone takes over the position: after skipping two of 1, 2, 3, 4 it continues with 3 and
    // 4.
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(GenericFormatEnumeratorCount(), 2);
    EXPECT_EQ(clone->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(got[0].cfFormat, 3);
    EXPECT_EQ(got[1].cfFormat, 4);
    clone->Release();
    e->Release();
    EXPECT_EQ(GenericFormatEnumeratorCount(), 0);
    object->Release();
}

// ---- Two processes ------------------------------------------------------------------

// Runs this program's child test and pumps messages meanwhile: the clipboard and OLE
// call back into this thread while the child reads.
DWORD RunPumpingChild(const char *filter, const char *role) {
    std::string command = testsupport::SelfChildCommand(filter);
    // The child inherits a copy of the environment when it is created, so the variable can be
    // removed again right after the start.
    SetEnvironmentVariableA(kChildRole, role);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA(kChildRole, nullptr);
    if (!started) return ~0u;
    const DWORD deadline = GetTickCount() + 60000;
    for (;;) {
        // Wakes when the child ends, when a message arrives or after 500 ms, so the deadline is
        // checked even when nothing happens.
        const DWORD w = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 500, QS_ALLINPUT);
        if (w == WAIT_OBJECT_0) break;
        MSG msg;
        // Empties the whole queue, because the wait reports newly arrived input and not messages
        // already seen and left there.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // The signed difference stays right when the tick count wraps: a tick of 0xFFFFFF00
        // against a deadline of 0x100 gives -512, not yet due.
        if (static_cast<LONG>(GetTickCount() - deadline) > 0) {
            TerminateProcess(pi.hProcess, 0xDEAD);
            break;
        }
    }
    DWORD code = ~0u;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(ClipboardChild, DISABLED_ReadsBothFormats) {
    const char *role = getenv(kChildRole);
    // The name keeps this test out of ordinary runs, and the role check skips it when disabled
    // tests are run on request.
    if (!role || std::strcmp(role, "reader") != 0) GTEST_SKIP() << "runs only as the child of ClipboardTwoProcesses";
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    RegisterClipFormats();
    const UINT metafile = ClipFormat(CLIPFMT_METAFILE);
    IDataObject *data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    FORMATETC fe = Ask(metafile);
    STGMEDIUM medium = {};
    ASSERT_EQ(data->GetData(&fe, &medium), S_OK);
    // The expected text contains the format's number, so the registered format must have the same
    // number in both processes.
    EXPECT_EQ(Read(medium.hGlobal), DataOf(metafile));
    ReleaseStgMedium(&medium);
    data->Release();

    ASSERT_TRUE(testsupport::OpenClipboardSoon(nullptr));
    HANDLE text = GetClipboardData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    // The handle still belongs to the clipboard, so it is read before CloseClipboard and not
    // freed.
    EXPECT_EQ(Read(text), DataOf(CF_TEXT));
    CloseClipboard();
    OleUninitialize();
}

TEST(ClipboardTwoProcesses, SecondProcessReadsThroughOleAndPlainClipboard) {
    std::string why;
    if (!testsupport::WaitForOleService(&why)) GTEST_SKIP() << why;
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    RegisterClipFormats();
    const UINT metafile = ClipFormat(CLIPFMT_METAFILE);
    ASSERT_NE(metafile, 0u);
    const WORD formats[] = {static_cast<WORD>(metafile), CF_TEXT};
    Recorder r;
    // The receivers own the rendered handles, so this test has none to free.
    r.keep = 1;
    // The clipboard keeps the object, and with it the address of r, until OleSetClipboard(nullptr)
    // below.
    ASSERT_EQ(SetClipboardDataObject(formats, 2, &r, Render), 1);
    EXPECT_TRUE(r.calls.empty()) << "nothing is rendered before it is asked for";

    EXPECT_EQ(RunPumpingChild("ClipboardChild.DISABLED_ReadsBothFormats", "reader"), 0u);
    int metafileCalls = 0, textCalls = 0;
    for (const auto &c : r.calls) {
        // A mode other than 0 would mean the object was released while the child was still
        // reading.
        EXPECT_EQ(c.first, 0);
        metafileCalls += c.second == metafile;
        textCalls += c.second == CF_TEXT;
    }
    // Exactly one rendering for each format: the OLE read must not render the text too, nor the
    // plain read the metafile.
    EXPECT_EQ(metafileCalls, 1);
    EXPECT_EQ(textCalls, 1);

    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
    ASSERT_FALSE(r.calls.empty());
    EXPECT_EQ(r.calls.back(), std::make_pair(1, 0u)) << "the clipboard's release ends the object";
    OleUninitialize();
}

}  // namespace
