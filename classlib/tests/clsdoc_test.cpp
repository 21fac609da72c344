// Documents, templates, views, print preview and the rectangle tracker: documents
// made by a template with their frame and view; new, save, open and the errors of
// each (a failed save keeps the old file; a damaged file loads nothing); the modified
// flag and the save question; UpdateAllViews with hints; the command route view,
// document, template, frame; server information; the view's drawing through
// OnPrepareDC; print preview's page drawing and its hiding of the frame's bars; the
// tracker's hit codes, drawing, moving, resizing and cancelling. The tracker's tests
// take the mouse capture (the loop reads posted messages, not real input).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"

namespace {

// The sheet ids start at 300 and name resources, while the commands start at 41001. The view, the
// document, the template and the frame handle one command each. ID_CMD_ALL is in the maps of view,
// document and frame but not of the template, so whichever of them is asked first shows up in the
// log.
enum : UINT {
    IDR_SHEET = 300,
    IDR_SHEET_EMBED = 301,
    IDR_SHEET_INPLACE = 302,
    ID_CMD_VIEW = 41001,
    ID_CMD_DOC = 41002,
    ID_CMD_TEMPLATE = 41003,
    ID_CMD_FRAME = 41004,
    ID_CMD_ALL = 41005,
};

// Command handlers append their own name here. The tests clear it before a command and then expect
// exactly one entry, so a command handled twice fails as surely as one not handled.
std::vector<std::string> g_log;
// Counted up in NumberDoc's constructor and down in its destructor. TearDown expects zero, so a
// document that outlives its frames makes the test fail.
int g_docsAlive = 0;

void Pump() { testsupport::PumpMessages(); }

// A document whose data is a list of numbers, archived as a count and the numbers.
class NumberDoc : public CDocument {
    DECLARE_DYNCREATE(NumberDoc)
public:
    NumberDoc() { ++g_docsAlive; }
    ~NumberDoc() override { --g_docsAlive; }
    std::vector<DWORD> m_numbers;
    BOOL m_bFailWrite = FALSE;  // the store breaks off after the count
    // The format is a raw DWORD count followed by that many raw DWORDs, so three numbers take 4 +
    // 3 * 4 = 16 bytes. Loading appends to m_numbers, so it relies on the list being empty
    // beforehand.
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            DWORD n = static_cast<DWORD>(m_numbers.size());
            ar.Write(&n, sizeof(n));
            if (m_bFailWrite) {
                // Pushes the count out of the archive's buffer before the throw, so that the store
                // really breaks off with part of its data written and not with an untouched file.
                ar.Flush();
                AfxThrowFileException(CFileException::diskFull);
            }
            for (DWORD v : m_numbers) ar.Write(&v, sizeof(v));
        } else {
            DWORD n = 0;
            ar.ReadExact(&n, sizeof(n));
            // Asks for all the announced bytes before the first number is appended, so a short
            // file leaves the list empty. The count is widened first because the product can pass
            // 32 bits: 0x40000001 * 4 would wrap round to 4.
            ar.EnsureReadable(static_cast<ULONGLONG>(n) * sizeof(DWORD));
            for (DWORD i = 0; i < n; ++i) {
                DWORD v;
                ar.ReadExact(&v, sizeof(v));
                m_numbers.push_back(v);
            }
        }
    }
    // Serialize appends when loading, so without this the old numbers would stay in front of the
    // loaded ones. The short-file test depends on it too: it puts a 9 in the list and expects an
    // empty one after the failed open.
    void DeleteContents() override { m_numbers.clear(); }
    void OnDoc() { g_log.push_back("doc"); }
    void OnAllDoc() { g_log.push_back("doc all"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(NumberDoc, CDocument)
BEGIN_MESSAGE_MAP(NumberDoc, CDocument)
ON_COMMAND(ID_CMD_DOC, OnDoc)
ON_COMMAND(ID_CMD_ALL, OnAllDoc)
END_MESSAGE_MAP()

struct UpdateCall {
    // The view whose OnUpdate ran; the other three fields are the arguments it was given.
    CView *pView;
    CView *pSender;
    LPARAM lHint;
    // Kept for comparing addresses only; the record does not own the object and nothing reads
    // through the pointer.
    CObject *pHint;
};
// Filled in the order the views are told. Initial updates land here as well, so a test clears the
// list just before the call it wants to look at.
std::vector<UpdateCall> g_updates;

class NumberView : public CView {
    DECLARE_DYNCREATE(NumberView)
public:
    int m_nPrepare = 0;
    int m_nDraw = 0;
    // Starts TRUE and is never set back to TRUE, so one draw without enough preparation before it
    // stays visible until the test looks.
    BOOL m_bPreparedBeforeDraw = TRUE;
    // Counts the call and then lets the base class do its own preparation; painting and the
    // preview's page drawing both have to come through here before OnDraw.
    void OnPrepareDC(CDC *pDC, CPrintInfo *pInfo) override {
        ++m_nPrepare;
        CView::OnPrepareDC(pDC, pInfo);
    }
    void OnDraw(CDC *pDC) override {
        ++m_nDraw;
        // Compares running totals: the second draw with just one preparation gives 1 < 2 and
        // clears the flag. Extra preparations are allowed, since a context may be prepared without
        // being drawn on.
        if (m_nPrepare < m_nDraw) m_bPreparedBeforeDraw = FALSE;
        // On the printer: a black bar across the top quarter of the page.
        if (pDC->IsPrinting()) {
            // A page of 8.5 by 11 inches in device units. Multiplying before dividing keeps the
            // half inch in whole numbers: at 600 dots per inch cx is 600 * 85 / 10 = 5100 and cy
            // is 6600, which makes the bar 1650 high.
            int cx = pDC->GetDeviceCaps(LOGPIXELSX) * 85 / 10;
            int cy = pDC->GetDeviceCaps(LOGPIXELSY) * 11;
            RECT rect = {0, 0, cx, cy / 4};
            ::FillRect(pDC->m_hDC, &rect, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        }
    }
    // Records the call and does not go on to the base class, so telling a view about a change has
    // no other effect in these tests.
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override {
        g_updates.push_back({this, pSender, lHint, pHint});
    }
    BOOL OnPreparePrinting(CPrintInfo *pInfo) override {
        // Set before DoPreparePrinting so that the page range is already in the info when printing
        // is prepared. The preview tests rely on this 3 as the page where Next stops.
        pInfo->SetMaxPage(3);
        return DoPreparePrinting(pInfo);
    }
    void OnView() { g_log.push_back("view"); }
    void OnAllView() { g_log.push_back("view all"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(NumberView, CView)
BEGIN_MESSAGE_MAP(NumberView, CView)
ON_COMMAND(ID_CMD_VIEW, OnView)
ON_COMMAND(ID_CMD_ALL, OnAllView)
END_MESSAGE_MAP()

class SheetFrame : public CFrameWnd {
    DECLARE_DYNCREATE(SheetFrame)
public:
    CToolBar m_wndTool;
    // Returning -1 from WM_CREATE makes the creation of the window fail, so a frame without its
    // tool bar never reaches a test. The base class goes first, and the bar is then made as a
    // child of the finished frame.
    int OnCreate(LPCREATESTRUCT lpcs) {
        if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
        // One button is enough: the bar is there for the preview tests, which watch it disappear
        // and come back.
        static const UINT buttons[] = {ID_CMD_VIEW};
        if (!m_wndTool.Create(this) || !m_wndTool.SetButtons(buttons, 1)) return -1;
        return 0;
    }
    void OnFrame() { g_log.push_back("frame"); }
    void OnAllFrame() { g_log.push_back("frame all"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(SheetFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(SheetFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(ID_CMD_FRAME, OnFrame)
ON_COMMAND(ID_CMD_ALL, OnAllFrame)
END_MESSAGE_MAP()

class SheetTemplate : public CSingleDocTemplate {
public:
    // Gives the template the runtime classes of document, frame and view, from which it makes all
    // three by itself. That is why each of those classes needs its DYNCREATE macros and a
    // constructor without arguments.
    SheetTemplate()
        : CSingleDocTemplate(IDR_SHEET, RUNTIME_CLASS(NumberDoc), RUNTIME_CLASS(SheetFrame),
                             RUNTIME_CLASS(NumberView)) {}
    void OnTemplate() { g_log.push_back("template"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(SheetTemplate, CSingleDocTemplate)
ON_COMMAND(ID_CMD_TEMPLATE, OnTemplate)
END_MESSAGE_MAP()

// The file dialog answers from a list instead of showing itself.
class ScriptedDocManager : public CDocManager {
public:
    std::vector<std::string> m_answers;
    int m_nAsked = 0;
    // FALSE stands for a cancelled dialog and is the answer when the list is empty. Otherwise the
    // first name is used up, so a test must supply one name for each prompt it expects to succeed.
    // The count goes up in both cases.
    BOOL DoPromptFileName(CString &fileName, UINT, DWORD, BOOL, CDocTemplate *) override {
        ++m_nAsked;
        if (m_answers.empty()) return FALSE;
        fileName = m_answers.front().c_str();
        m_answers.erase(m_answers.begin());
        return TRUE;
    }
};

// Binary mode keeps the bytes as they are on disk, so they can be compared one by one. A file that
// can't be opened gives an empty string and no error.
std::string ReadFile(const char *path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Gives each test its own document manager with one sheet template, and checks afterwards that all
// documents are gone. Tests get their document through NewDoc and reach its window through ViewOf.
class DocFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        g_updates.clear();
        // The fixture keeps this pointer but never deletes it; the manager goes in TearDown
        // through AfxDeleteDocManager. A new one for each test also starts with no scripted
        // answers and a count of zero.
        m_pManager = new ScriptedDocManager;
        AfxSetDocManager(m_pManager);
        m_pTemplate = new SheetTemplate;
        m_pManager->AddDocTemplate(m_pTemplate);
    }
    void TearDown() override {
        // The documents are closed while the manager and its template still exist, then the
        // messages this posted are handled, and only then is the manager deleted. The count is
        // checked last, when nothing is left that could still hold a document.
        m_pManager->CloseAllDocuments(FALSE);
        Pump();
        AfxDeleteDocManager();
        EXPECT_EQ(g_docsAlive, 0);
    }
    // A null path asks for a new, empty document, and FALSE leaves its frame hidden. Tests that
    // paint or check visibility therefore show the frame themselves with SetWindowPos. A failure
    // comes back as null.
    NumberDoc *NewDoc() {
        CDocument *pDoc = m_pTemplate->OpenDocumentFile(nullptr, FALSE);
        return static_cast<NumberDoc *>(pDoc);
    }
    // Gives the document's first view, or null if it has none. A second view has to be reached by
    // stepping on with GetNextView.
    NumberView *ViewOf(CDocument *pDoc) {
        POSITION pos = pDoc->GetFirstViewPosition();
        return pos != nullptr ? static_cast<NumberView *>(pDoc->GetNextView(pos)) : nullptr;
    }
    ScriptedDocManager *m_pManager = nullptr;
    SheetTemplate *m_pTemplate = nullptr;
};

TEST_F(DocFixture, TemplateStringsAndServerInformation) {
    struct Case {
        CDocTemplate::DocStringIndex index;
        const char *expected;
    } cases[] = {
        {CDocTemplate::windowTitle, ""},
        {CDocTemplate::docName, "Sheet"},
        {CDocTemplate::fileNewName, "Sheet"},
        {CDocTemplate::filterName, "Sheet Files (*.sht)"},
        {CDocTemplate::filterExt, ".sht"},
        {CDocTemplate::regFileTypeId, "Test.Sheet"},
        {CDocTemplate::regFileTypeName, "Test Sheet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        CString str;
        // The result must agree with the text: the empty window title is expected to give FALSE,
        // the other strings TRUE.
        EXPECT_EQ(m_pTemplate->GetDocString(str, c.index) != FALSE, *c.expected != '\0');
        EXPECT_STREQ(str, c.expected);
    }
    m_pTemplate->SetServerInfo(IDR_SHEET_EMBED, IDR_SHEET_INPLACE, RUNTIME_CLASS(SheetFrame));
    EXPECT_EQ(m_pTemplate->m_nIDEmbeddingResource, static_cast<UINT>(IDR_SHEET_EMBED));
    EXPECT_EQ(m_pTemplate->m_nIDServerResource, static_cast<UINT>(IDR_SHEET_INPLACE));
    EXPECT_EQ(m_pTemplate->m_pOleFrameClass, RUNTIME_CLASS(SheetFrame));
    // The call above passes a frame class but no view class, so this one has to stay null.
    EXPECT_EQ(m_pTemplate->m_pOleViewClass, nullptr);
    // The menus and the accelerator table are expected to be loaded as soon as the ids are set,
    // with no document open.
    EXPECT_NE(m_pTemplate->m_hMenuEmbedding, nullptr);
    EXPECT_NE(m_pTemplate->m_hMenuInPlaceServer, nullptr);
    EXPECT_NE(m_pTemplate->m_hAccelInPlaceServer, nullptr);

    // Types: the extension matches, an open document is found again.
    CDocument *pMatch = nullptr;
    // The extension is compared without regard to case: the template has .sht and the path ends in
    // .SHT. The file itself need not exist for this.
    EXPECT_EQ(m_pTemplate->MatchDocType("C:\\x\\a.SHT", pMatch), CDocTemplate::yesAttemptNative);
    EXPECT_EQ(m_pTemplate->MatchDocType("C:\\x\\a.txt", pMatch), CDocTemplate::yesAttemptForeign);
}

TEST_F(DocFixture, NewSaveOpenRoundTrip) {
    NumberDoc *pDoc = NewDoc();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_STREQ(pDoc->GetTitle(), "Sheet");
    EXPECT_FALSE(pDoc->IsModified());
    NumberView *pView = ViewOf(pDoc);
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(pView->GetDocument(), pDoc);
    CFrameWnd *pFrame = pView->GetParentFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetActiveView(), pView);
    EXPECT_EQ(pFrame->GetActiveDocument(), pDoc);

    // The middle number has four different bytes, so a wrong byte order would show in the file.
    pDoc->m_numbers = {7, 0x12345678, 42};
    pDoc->SetModifiedFlag();
    // A successful save does three things checked below: it clears the modified flag, takes the
    // file name as the title and stores the full path, although a relative one was given.
    ASSERT_TRUE(pDoc->DoSave("numbers.sht"));
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_STREQ(pDoc->GetTitle(), "numbers.sht");
    EXPECT_EQ(pDoc->GetPathName(), AfxFullPath("numbers.sht"));
    // Little-endian count, then the numbers.
    const std::string bytes = ReadFile("numbers.sht");
    const unsigned char expected[] = {3, 0, 0, 0, 7, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 42, 0, 0, 0};
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char *>(expected), sizeof(expected)));

    // Emptied so that the comparison after the open proves the numbers came from the file.
    pDoc->m_numbers.clear();
    ASSERT_TRUE(pDoc->OnOpenDocument("numbers.sht"));
    EXPECT_EQ(pDoc->m_numbers, (std::vector<DWORD>{7, 0x12345678, 42}));
    EXPECT_FALSE(pDoc->IsModified());
    // The frame's caption carries the document's name.
    char szTitle[128];
    ::GetWindowTextA(pFrame->m_hWnd, szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "numbers.sht");
}

TEST_F(DocFixture, SaveAndLoadFailuresAreReportedAndLoseNothing) {
    NumberDoc *pDoc = NewDoc();
    ASSERT_NE(pDoc, nullptr);
    pDoc->m_numbers = {1, 2};
    ASSERT_TRUE(pDoc->DoSave("keep.sht"));
    // The file's bytes after a good save, 4 + 2 * 4 = 12 of them, to compare with what is there
    // after the failed save at the end.
    const std::string before = ReadFile("keep.sht");

    // Catches the message boxes for the rest of the test. The counts 1, 2, 3 and 4 below therefore
    // run on, and each failure has to add exactly one box.
    testsupport::MessageBoxRecorder boxes;
    // A folder that does not exist: an error, and the document keeps its path.
    pDoc->m_numbers = {9};
    EXPECT_FALSE(pDoc->DoSave("no_such_folder\\x.sht"));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(pDoc->GetPathName(), AfxFullPath("keep.sht"));

    // A missing file: "not found" with its path; a short file: nothing loaded.
    EXPECT_FALSE(pDoc->OnOpenDocument("missing.sht"));
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_NE(boxes.boxes()[1].text.find("missing.sht"), std::string::npos);
    {
        std::ofstream f("short.sht", std::ios::binary);
        const char data[] = {5, 0, 0, 0, 1, 0};  // five numbers announced, not there
        f.write(data, sizeof(data));
    }
    // Something to lose: after the failed open the list must be empty, neither keeping this 9 nor
    // holding a part of the file.
    pDoc->m_numbers = {9};
    EXPECT_FALSE(pDoc->OnOpenDocument("short.sht"));
    ASSERT_EQ(boxes.boxes().size(), 3u);
    EXPECT_TRUE(pDoc->m_numbers.empty());
    EXPECT_FALSE(pDoc->IsModified());

    // A save that fails half-way keeps the old file whole and leaves no temporary.
    pDoc->m_numbers = {9, 9, 9};
    // The store now breaks off after writing the count. Written straight into keep.sht that would
    // leave the four bytes 3, 0, 0, 0 there, so the comparison with the old bytes fails unless the
    // new data went elsewhere first.
    pDoc->m_bFailWrite = TRUE;
    EXPECT_FALSE(pDoc->DoSave("keep.sht"));
    ASSERT_EQ(boxes.boxes().size(), 4u);
    EXPECT_EQ(ReadFile("keep.sht"), before);
    WIN32_FIND_DATAA fd;
    HANDLE hFind = ::FindFirstFileA("cls*.tmp", &fd);
    // An invalid handle means that no name matched, which is the good case here; a handle is
    // closed only if a file was found after all.
    EXPECT_EQ(hFind, INVALID_HANDLE_VALUE);
    if (hFind != INVALID_HANDLE_VALUE) ::FindClose(hFind);
}

TEST_F(DocFixture, SaveQuestionFollowsTheAnswer) {
    NumberDoc *pDoc = NewDoc();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_TRUE(pDoc->SaveModified());  // not modified: no question
    pDoc->SetModifiedFlag();
    {
        // The recorder answers the question with Cancel. SaveModified's FALSE tells its caller to
        // stop what it was doing, such as closing the frame.
        testsupport::MessageBoxRecorder boxes(IDCANCEL);
        EXPECT_FALSE(pDoc->SaveModified());
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_NE(boxes.boxes()[0].text.find("Sheet"), std::string::npos);
        EXPECT_EQ(boxes.boxes()[0].style & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
    }
    {
        testsupport::MessageBoxRecorder boxes(IDNO);
        EXPECT_TRUE(pDoc->SaveModified());
        // No means to go on without saving: the result is TRUE, but the document still counts as
        // modified because nothing was written.
        EXPECT_TRUE(pDoc->IsModified());
    }
    {
        // Yes without a path asks for one; cancelling that is cancelling.
        testsupport::MessageBoxRecorder boxes(IDYES);
        // The scripted list is still empty, so the file prompt reports a cancel and the Yes comes
        // to nothing. With a name in the list the same question saves the file.
        EXPECT_FALSE(pDoc->SaveModified());
        EXPECT_EQ(m_pManager->m_nAsked, 1);
        m_pManager->m_answers = {"answer.sht"};
        EXPECT_TRUE(pDoc->SaveModified());
        EXPECT_FALSE(pDoc->IsModified());
        EXPECT_EQ(pDoc->GetPathName(), AfxFullPath("answer.sht"));
    }
    // A modified document's frame asks before it closes; No lets it close.
    pDoc->SetModifiedFlag();
    CFrameWnd *pFrame = ViewOf(pDoc)->GetParentFrame();
    // The plain handle is kept because IsWindow can still be asked about it after the frame has
    // closed, when pFrame must no longer be used.
    HWND hFrame = pFrame->m_hWnd;
    {
        testsupport::MessageBoxRecorder boxes(IDCANCEL);
        ::SendMessageA(hFrame, WM_CLOSE, 0, 0);
        EXPECT_TRUE(::IsWindow(hFrame));
        EXPECT_EQ(g_docsAlive, 1);
    }
    {
        testsupport::MessageBoxRecorder boxes(IDNO);
        ::SendMessageA(hFrame, WM_CLOSE, 0, 0);
        EXPECT_FALSE(::IsWindow(hFrame));
        EXPECT_EQ(g_docsAlive, 0);  // its last view went: the document closed itself
    }
}

TEST_F(DocFixture, UpdateAllViewsSkipsTheSender) {
    NumberDoc *pDoc = NewDoc();
    ASSERT_NE(pDoc, nullptr);
    NumberView *pView1 = ViewOf(pDoc);
    // A second frame with a view on the same document.
    CFrameWnd *pFrame2 = m_pTemplate->CreateNewFrame(pDoc, nullptr);
    ASSERT_NE(pFrame2, nullptr);
    // Sends the new view its initial update, which lands in g_updates; the list is cleared further
    // down for that reason.
    m_pTemplate->InitialUpdateFrame(pFrame2, pDoc, FALSE);
    ASSERT_EQ(pDoc->GetViewCount(), 2);
    // GetNextView returns the view at the position and moves the position on, so the first call is
    // made just to step over pView1.
    POSITION pos = pDoc->GetFirstViewPosition();
    pDoc->GetNextView(pos);
    NumberView *pView2 = static_cast<NumberView *>(pDoc->GetNextView(pos));
    g_updates.clear();

    // A plain CDocument and not a NumberDoc, so g_docsAlive stays as it is.
    CDocument hintObject;  // any object will do as a hint
    struct Case {
        const char *label;
        CView *pSender;
        LPARAM lHint;
        CObject *pHint;
        // The views expected to be told, in the order of the document's list. The sender is left
        // out because it already knows of its own change.
        std::vector<CView *> told;
    } cases[] = {
        {"no sender", nullptr, 1, &hintObject, {pView1, pView2}},
        {"first view sends", pView1, 5, nullptr, {pView2}},
        {"second view sends", pView2, 3, &hintObject, {pView1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_updates.clear();
        pDoc->UpdateAllViews(c.pSender, c.lHint, c.pHint);
        ASSERT_EQ(g_updates.size(), c.told.size());
        for (size_t i = 0; i < c.told.size(); ++i) {
            EXPECT_EQ(g_updates[i].pView, c.told[i]);
            EXPECT_EQ(g_updates[i].pSender, c.pSender);
            EXPECT_EQ(g_updates[i].lHint, c.lHint);
            EXPECT_EQ(g_updates[i].pHint, c.pHint);
        }
    }
}

TEST_F(DocFixture, CommandsGoViewDocumentTemplateFrame) {
    NumberDoc *pDoc = NewDoc();
    ASSERT_NE(pDoc, nullptr);
    CFrameWnd *pFrame = ViewOf(pDoc)->GetParentFrame();
    // The last row is the one that proves the order: view, document and frame could all handle
    // ID_CMD_ALL, but the view is asked first and its answer ends the search.
    struct Case {
        UINT nID;
        const char *expected;
    } cases[] = {
        {ID_CMD_VIEW, "view"},   {ID_CMD_DOC, "doc"},      {ID_CMD_TEMPLATE, "template"},
        {ID_CMD_FRAME, "frame"}, {ID_CMD_ALL, "view all"},
    };
    // The id is sent in the low word of wParam with everything else zero, which is how a menu
    // choice arrives.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        g_log.clear();
        ::SendMessageA(pFrame->m_hWnd, WM_COMMAND, c.nID, 0);
        ASSERT_EQ(g_log.size(), 1u);
        EXPECT_EQ(g_log[0], c.expected);
    }
    // Without an active view the frame answers for itself.
    CView *pView = pFrame->GetActiveView();
    // The route to the document and the template runs through the active view. With none set,
    // ID_CMD_ALL passes both by and the frame's own handler is the one that runs.
    pFrame->SetActiveView(nullptr, FALSE);
    g_log.clear();
    ::SendMessageA(pFrame->m_hWnd, WM_COMMAND, ID_CMD_ALL, 0);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], "frame all");
    // Puts the view back so that the frame is closed in its usual state.
    pFrame->SetActiveView(pView, FALSE);
}

TEST_F(DocFixture, ViewPaintsAfterPreparingTheContext) {
    NumberDoc *pDoc = NewDoc();
    NumberView *pView = ViewOf(pDoc);
    CFrameWnd *pFrame = pView->GetParentFrame();
    ::SetWindowPos(pFrame->m_hWnd, HWND_TOP, 50, 50, 300, 200, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Marks the view as needing paint and has it painted at once, without a message loop. The
    // frame had to be shown before, since a hidden window gets no paint message.
    pView->Invalidate();
    pView->UpdateWindow();
    // At least one and not exactly one, because showing the frame may already have painted the
    // view.
    EXPECT_GE(pView->m_nDraw, 1);
    EXPECT_TRUE(pView->m_bPreparedBeforeDraw);
    // The initial update told the view once with no sender and hint 0.
    g_updates.clear();
    pView->SendMessage(WM_INITIALUPDATE);
    ASSERT_EQ(g_updates.size(), 1u);
    EXPECT_EQ(g_updates[0].pSender, nullptr);
    EXPECT_EQ(g_updates[0].lHint, 0);
}

TEST_F(DocFixture, PrintPreviewDrawsPagesAndRestoresTheFrame) {
    NumberDoc *pDoc = NewDoc();
    NumberView *pView = ViewOf(pDoc);
    SheetFrame *pFrame = static_cast<SheetFrame *>(pView->GetParentFrame());
    ::SetWindowPos(pFrame->m_hWnd, HWND_TOP, 50, 50, 400, 500, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ASSERT_TRUE(pFrame->m_wndTool.IsVisible());

    // One page drawn into a bitmap: white paper, the view's bar over its top quarter.
    CPrintInfo info;
    info.m_bPreview = TRUE;
    // The grey ground differs from both the white paper and the black bar, so a pixel tells
    // whether it was drawn on at all.
    testsupport::DibSurface surface(200, 260, RGB(128, 128, 128));
    CDC dc;
    dc.Attach(surface.dc());
    // The page is 170 by 220 pixels, so its top quarter is 55 high and ends at y = 65. The samples
    // at y = 30 and y = 69 lie on either side of that edge, the second one 4 pixels clear of it to
    // allow for rounding.
    pView->DrawPreviewPage(&dc, nullptr, &info, CRect(10, 10, 180, 230));
    // The surface owns this device context, so it is taken back before dc is destroyed, as a CDC
    // deletes the context it still holds.
    dc.Detach();
    EXPECT_EQ(surface.pixel(5, 5), RGB(128, 128, 128));     // outside the page
    EXPECT_EQ(surface.pixel(95, 150), RGB(255, 255, 255));  // the page
    EXPECT_EQ(surface.pixel(95, 30), RGB(0, 0, 0));         // the bar: top quarter
    EXPECT_EQ(surface.pixel(95, 10 + 220 / 4 + 4), RGB(255, 255, 255));
    EXPECT_TRUE(pView->m_bPreparedBeforeDraw);

    // The preview command: the bars hide, a preview takes the view's place.
    {
        // Answers any message box the command might raise, which would otherwise wait for a user
        // and stop the test.
        testsupport::MessageBoxRecorder boxes;
        pFrame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    }
    // The preview is found under the id the view normally has. While it is open the view is hidden
    // and has given that id up; the last checks see it returned.
    CWnd *pPane = pFrame->GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
    ASSERT_NE(pPane, nullptr);
    ASSERT_TRUE(pPane->IsKindOf(RUNTIME_CLASS(CPreviewView)));
    CPreviewView *pPreview = static_cast<CPreviewView *>(pPane);
    EXPECT_TRUE(pFrame->IsInPreview());
    EXPECT_FALSE(pFrame->m_wndTool.IsVisible());
    EXPECT_FALSE(pView->IsWindowVisible());
    EXPECT_EQ(pPreview->GetCurrentPage(), 1u);
    // From page 1 the three commands lead to 2, 3 and again 3, as the view set three pages as its
    // maximum.
    pPreview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT);
    pPreview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT);
    pPreview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(pPreview->GetCurrentPage(), 3u);  // three pages, no further
    pPreview->UpdateWindow();
    // Closing gives everything back.
    pPreview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE);
    // Handles what closing the preview may have left in the message queue before the frame is
    // looked at.
    Pump();
    EXPECT_FALSE(pFrame->IsInPreview());
    EXPECT_TRUE(pFrame->m_wndTool.IsVisible());
    EXPECT_TRUE(pView->IsWindowVisible());
    EXPECT_EQ(pFrame->GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE), pView);
    EXPECT_EQ(pFrame->GetActiveView(), pView);
}

// The preview's bar along the frame's top, above the pages: its buttons, clicked, turn
// the pages, zoom in and out (the page scrolls while larger than the window) and end the
// preview; each is enabled only where it can act. preview_bar.bmp shows the frame.
TEST_F(DocFixture, ThePreviewsBarTurnsZoomsAndCloses) {
    NumberDoc *pDoc = NewDoc();
    NumberView *pView = ViewOf(pDoc);
    SheetFrame *pFrame = static_cast<SheetFrame *>(pView->GetParentFrame());
    ::SetWindowPos(pFrame->m_hWnd, HWND_TOP, 20, 20, 640, 480, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    {
        testsupport::MessageBoxRecorder boxes;
        pFrame->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
    }
    Pump();
    CWnd *pPane = pFrame->GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE);
    ASSERT_NE(pPane, nullptr);
    ASSERT_TRUE(pPane->IsKindOf(RUNTIME_CLASS(CPreviewView)));
    CPreviewView *pPreview = static_cast<CPreviewView *>(pPane);
    CWnd *pBar = pFrame->GetDescendantWindow(AFX_IDW_PREVIEW_BAR, TRUE);
    ASSERT_NE(pBar, nullptr) << "no button bar in the preview";
    ASSERT_TRUE(pBar->IsWindowVisible());

    // The bar stands along the frame's top and the pages below it.
    CRect client, bar, pane;
    pFrame->GetClientRect(&client);
    // GetWindowRect gives screen coordinates, so the client area is converted to them before the
    // edges are compared.
    pFrame->ClientToScreen(&client);
    pBar->GetWindowRect(&bar);
    pPreview->GetWindowRect(&pane);
    EXPECT_EQ(bar.top, client.top);
    EXPECT_EQ(bar.left, client.left);
    EXPECT_EQ(bar.right, client.right);
    EXPECT_GE(pane.top, bar.bottom) << "the pages lie under the bar";

    const struct {
        UINT nID;
        const char *text;
    } buttons[] = {{AFX_ID_PREVIEW_PRINT, "Print"},       {AFX_ID_PREVIEW_NEXT, "Next Page"},
                   {AFX_ID_PREVIEW_PREV, "Previous Page"}, {AFX_ID_PREVIEW_ZOOMIN, "Zoom In"},
                   {AFX_ID_PREVIEW_ZOOMOUT, "Zoom Out"},   {AFX_ID_PREVIEW_CLOSE, "Close"}};
    // Maps a command id to its button's window. The loop below fills it, and the helpers further
    // down need it complete: looking up an unknown id would quietly add a null handle.
    std::map<UINT, HWND> button;
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.text);
        HWND h = ::GetDlgItem(pBar->m_hWnd, static_cast<int>(b.nID));
        ASSERT_NE(h, nullptr);
        char text[64] = "";
        ::GetWindowTextA(h, text, sizeof text);
        EXPECT_STREQ(text, b.text);
        CRect r;
        ::GetWindowRect(h, &r);
        EXPECT_TRUE(::IsWindowVisible(h));
        EXPECT_TRUE(r.left >= bar.left && r.right <= bar.right && r.top >= bar.top && r.bottom <= bar.bottom)
            << "whole inside the bar";
        button[b.nID] = h;
    }
    // Buttons are enabled and disabled during idle time, which a test without a running message
    // loop never reaches, so the idle message is sent by hand.
    auto update = [&] { pBar->SendMessage(WM_IDLEUPDATECMDUI, TRUE); };
    auto enabled = [&](UINT id) { return ::IsWindowEnabled(button[id]) != FALSE; };
    // Clicks the way a user would, handles the messages that follow and then refreshes the enabled
    // states, so the checks after a click see the finished result.
    auto click = [&](UINT id) {
        ::SendMessageA(button[id], BM_CLICK, 0, 0);
        Pump();
        update();
    };
    // On page 1 with no zoom there is nothing to go back to and nothing to zoom out of, so those
    // two buttons have to be off and the other four on.
    update();
    EXPECT_EQ(pPreview->GetCurrentPage(), 1u);
    EXPECT_FALSE(enabled(AFX_ID_PREVIEW_PREV));
    EXPECT_TRUE(enabled(AFX_ID_PREVIEW_NEXT));
    EXPECT_TRUE(enabled(AFX_ID_PREVIEW_ZOOMIN));
    EXPECT_FALSE(enabled(AFX_ID_PREVIEW_ZOOMOUT));
    EXPECT_TRUE(enabled(AFX_ID_PREVIEW_PRINT));
    EXPECT_TRUE(enabled(AFX_ID_PREVIEW_CLOSE));

    // Pages: on to the last and back.
    click(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(pPreview->GetCurrentPage(), 2u);
    EXPECT_TRUE(enabled(AFX_ID_PREVIEW_PREV));
    EXPECT_EQ(::GetFocus(), pPreview->m_hWnd) << "the clicked button keeps the focus from Page Down and Escape";
    click(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(pPreview->GetCurrentPage(), 3u);
    EXPECT_FALSE(enabled(AFX_ID_PREVIEW_NEXT)) << "three pages, no further";
    click(AFX_ID_PREVIEW_PREV);
    EXPECT_EQ(pPreview->GetCurrentPage(), 2u);

    // Zoom: twice, four times, no further; the page grows and the pane scrolls.
    const CRect whole = pPreview->GetPageRect(0);
    ::RedrawWindow(pFrame->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The picture is taken before any zooming, so it shows the whole page under the bar.
    testsupport::DibSurface shot(640, 480);
    ASSERT_TRUE(testsupport::CaptureWindow(pFrame->m_hWnd, shot));
    EXPECT_TRUE(shot.saveBmp("preview_bar.bmp"));
    EXPECT_FALSE(pPreview->GetStyle() & (WS_HSCROLL | WS_VSCROLL));
    // The zoom is a power of two, so a page 200 wide becomes 200 << 1 = 400 and then 200 << 2 =
    // 800. One pixel of difference is allowed for rounding.
    for (int zoom = 1; zoom <= 2; ++zoom) {
        SCOPED_TRACE(zoom);
        click(AFX_ID_PREVIEW_ZOOMIN);
        EXPECT_EQ(pPreview->GetZoom(), zoom);
        const CRect page = pPreview->GetPageRect(0);
        EXPECT_NEAR(page.Width(), whole.Width() << zoom, 1);
        EXPECT_NEAR(page.Height(), whole.Height() << zoom, 1);
        EXPECT_TRUE(pPreview->GetStyle() & WS_VSCROLL) << "the zoomed page scrolls";
        EXPECT_TRUE(enabled(AFX_ID_PREVIEW_ZOOMOUT));
    }
    EXPECT_FALSE(enabled(AFX_ID_PREVIEW_ZOOMIN));
    // Scrolled down, the page moves up.
    const int top = pPreview->GetPageRect(0).top;
    // The page is larger than the window here, so there is room to scroll. Moving down the page
    // shifts its rectangle up, which makes the top a smaller number.
    pPreview->SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_LT(pPreview->GetPageRect(0).top, top);
    click(AFX_ID_PREVIEW_ZOOMOUT);
    click(AFX_ID_PREVIEW_ZOOMOUT);
    EXPECT_EQ(pPreview->GetZoom(), 0);
    // Exactly the first rectangle again, so the distance scrolled while zoomed must not linger
    // once the page fits.
    EXPECT_EQ(pPreview->GetPageRect(0), whole);
    EXPECT_FALSE(pPreview->GetStyle() & (WS_HSCROLL | WS_VSCROLL));

    // Close ends the preview and takes the bar with it.
    click(AFX_ID_PREVIEW_CLOSE);
    Pump();
    EXPECT_FALSE(pFrame->IsInPreview());
    EXPECT_EQ(pFrame->GetDescendantWindow(AFX_IDW_PREVIEW_BAR, TRUE), nullptr);
    EXPECT_EQ(pFrame->GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE), pView);
    EXPECT_TRUE(pFrame->m_wndTool.IsVisible());
}

// Rectangle tracker ----------------------------------------------------------------------------

class TrackerWnd : public CWnd {
public:
    // A popup without caption or border, so its client area is the full 400 by 300 and client
    // points such as (300, 140) lie inside it. It has no parent and is visible from the start.
    BOOL CreateTop() {
        return CreateEx(0, nullptr, "Tracker", WS_POPUP | WS_VISIBLE, CRect(60, 60, 460, 360), nullptr, 0);
    }
};

TEST(RectTracker, HitCodesOfTheHandles) {
    // The handles lie inside the rectangle, whose right and bottom edges are not part of it. The
    // points near those sides are therefore 198 and 178, not 200 and 180.
    CRectTracker tracker(CRect(100, 100, 200, 180), CRectTracker::resizeInside | CRectTracker::solidLine);
    const int s = tracker.m_nHandleSize;
    struct Case {
        const char *label;
        CPoint pt;
        int expected;
    } cases[] = {
        {"top-left", CPoint(101, 101), CRectTracker::hitTopLeft},
        {"top-right", CPoint(199 - 1, 101), CRectTracker::hitTopRight},
        {"bottom-right", CPoint(198, 178), CRectTracker::hitBottomRight},
        {"bottom-left", CPoint(101, 178), CRectTracker::hitBottomLeft},
        {"top", CPoint(150, 101), CRectTracker::hitTop},
        {"right", CPoint(198, 140), CRectTracker::hitRight},
        {"bottom", CPoint(150, 178), CRectTracker::hitBottom},
        {"left", CPoint(101, 140), CRectTracker::hitLeft},
        {"middle", CPoint(150, 140), CRectTracker::hitMiddle},
        {"outside", CPoint(50, 50), CRectTracker::hitNothing},
        {"just beyond the outline", CPoint(202, 140), CRectTracker::hitNothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(tracker.HitTest(c.pt), c.expected);
    }
    (void)s;
    // Through an inverted rectangle the corners are named as they appear.
    CRectTracker inverted(CRect(200, 180, 100, 100), CRectTracker::resizeInside);
    EXPECT_EQ(inverted.HitTest(CPoint(101, 101)), CRectTracker::hitTopLeft);
    // HitTest names the corner as seen on the screen, and NormalizeHit turns that into the stored
    // edges. Here left is 200 and right is 100, so the visible top left belongs to the stored
    // right and bottom.
    EXPECT_EQ(inverted.NormalizeHit(CRectTracker::hitTopLeft), CRectTracker::hitBottomRight);
    EXPECT_EQ(inverted.NormalizeHit(CRectTracker::hitRight), CRectTracker::hitLeft);
    // Style 0 has no handles: the whole is one middle.
    CRectTracker plain(CRect(100, 100, 200, 180), 0);
    // The same point that hits the top left handle of a resizable tracker counts as the middle
    // here, so pressing it would move the rectangle.
    EXPECT_EQ(plain.HitTest(CPoint(101, 101)), CRectTracker::hitMiddle);
}

TEST(RectTracker, DrawsOutlineAndHandles) {
    testsupport::DibSurface surface(300, 300);
    CRectTracker tracker(CRect(100, 100, 200, 180), CRectTracker::resizeInside | CRectTracker::solidLine);
    CDC dc;
    dc.Attach(surface.dc());
    tracker.Draw(&dc);
    // The context belongs to the surface and must be out of dc before dc is destroyed.
    dc.Detach();
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    EXPECT_EQ(surface.pixel(99, 140), black);  // the outline just outside
    // The right edge 200 is not part of the rectangle, so this is the first pixel outside it, just
    // as 99 is on the left.
    EXPECT_EQ(surface.pixel(200, 140), black);
    EXPECT_EQ(surface.pixel(102, 102), black);  // a corner handle inside
    EXPECT_EQ(surface.pixel(150, 102), black);  // the top middle handle
    EXPECT_EQ(surface.pixel(150, 140), white);  // the inside stays
    EXPECT_EQ(surface.pixel(98, 140), white);
    CRect rectTrue;
    tracker.GetTrueRect(&rectTrue);
    // One pixel more on each side than (100, 100, 200, 180), which takes in the outline checked
    // above.
    EXPECT_EQ(rectTrue, CRect(99, 99, 201, 181));
}

class TrackerFixture : public ::testing::Test {
protected:
    // A failed ASSERT here makes the test framework skip the test body, so no test runs Track on a
    // window that was never made.
    void SetUp() override { ASSERT_TRUE(m_wnd.CreateTop()); }
    void TearDown() override {
        m_wnd.DestroyWindow();
        // Empties the queue so that no message is left for the next test.
        Pump();
    }
    // Queues the drag's messages; Track's loop reads them.
    void Queue(UINT message, int x, int y, WPARAM wParam = 0) {
        ::PostMessageA(m_wnd.m_hWnd, message, wParam, MAKELPARAM(x, y));
    }
    TrackerWnd m_wnd;
};

TEST_F(TrackerFixture, MovesResizesAndCancels) {
    struct Case {
        const char *label;
        // Where the button goes down, in client coordinates. It decides which handle, or the
        // middle, is dragged.
        CPoint press;
        // The drag as the message queue delivers it. The list must finish with a message that ends
        // tracking, or Track's loop would go on waiting.
        std::vector<std::pair<UINT, CPoint>> moves;
        // TRUE only if the rectangle changed; a cancelled drag and a release at the starting point
        // both give FALSE.
        BOOL bResult;
        // The distance between pointer and edge is kept. Moving from (150, 140) to (170, 165) adds
        // 20 and 25. The corner at (200, 180) was gripped at (198, 178), so a release at (240,
        // 210) puts it at (242, 212). The left edge dragged to 300 stops at 188, which leaves a
        // width of 12.
        CRect expected;
    } cases[] = {
        {"move by the middle",
         CPoint(150, 140),
         {{WM_MOUSEMOVE, CPoint(160, 150)},
          {WM_MOUSEMOVE, CPoint(170, 165)},
          {WM_LBUTTONUP, CPoint(170, 165)}},
         TRUE,
         CRect(120, 125, 220, 205)},
        {"resize by the bottom-right",
         CPoint(198, 178),
         {{WM_MOUSEMOVE, CPoint(230, 200)}, {WM_LBUTTONUP, CPoint(240, 210)}},
         TRUE,
         CRect(100, 100, 242, 212)},
        {"the left edge stops at the smallest size",
         CPoint(101, 140),
         {{WM_MOUSEMOVE, CPoint(300, 140)}, {WM_LBUTTONUP, CPoint(300, 140)}},
         TRUE,
         CRect(188, 100, 200, 180)},
        {"escape cancels",
         CPoint(150, 140),
         {{WM_MOUSEMOVE, CPoint(160, 150)}, {WM_KEYDOWN, CPoint(0, 0)}},
         FALSE,
         CRect(100, 100, 200, 180)},
        {"the right button cancels",
         CPoint(198, 178),
         {{WM_MOUSEMOVE, CPoint(230, 200)}, {WM_RBUTTONDOWN, CPoint(230, 200)}},
         FALSE,
         CRect(100, 100, 200, 180)},
        {"released without moving",
         CPoint(150, 140),
         {{WM_LBUTTONUP, CPoint(150, 140)}},
         FALSE,
         CRect(100, 100, 200, 180)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CRectTracker tracker(CRect(100, 100, 200, 180), CRectTracker::resizeInside);
        // All messages are posted before Track is called, because Track runs its own loop and
        // returns only when the drag is over.
        for (const auto &m : c.moves) {
            // The key message carries no position, so the point in its row is not used; the key
            // sent is Escape.
            if (m.first == WM_KEYDOWN)
                ::PostMessageA(m_wnd.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
            else
                Queue(m.first, m.second.x, m.second.y);
        }
        EXPECT_EQ(tracker.Track(&m_wnd, c.press), c.bResult);
        EXPECT_EQ(tracker.m_rect, c.expected);
        // However the drag ended, the mouse must be free again, or the next case would start with
        // the capture still held.
        EXPECT_EQ(::GetCapture(), nullptr);
    }
    // A press outside the tracker tracks nothing.
    CRectTracker tracker(CRect(100, 100, 200, 180), CRectTracker::resizeInside);
    // Nothing is queued for this call: it has to return at once without entering the loop.
    EXPECT_FALSE(tracker.Track(&m_wnd, CPoint(20, 20)));
}

TEST_F(TrackerFixture, RubberBandMayInvert) {
    CRectTracker tracker;
    Queue(WM_MOUSEMOVE, 80, 70);
    Queue(WM_LBUTTONUP, 60, 50);
    // The start point stays left and top while the pointer becomes right and bottom. A release up
    // and to the left at (60, 50) therefore gives a right edge smaller than the left one, which
    // the last argument allows.
    EXPECT_TRUE(tracker.TrackRubberBand(&m_wnd, CPoint(150, 140), TRUE));
    EXPECT_EQ(tracker.m_rect, CRect(150, 140, 60, 50));
    CRect rect(tracker.m_rect);
    rect.NormalizeRect();
    EXPECT_EQ(rect, CRect(60, 50, 150, 140));
    // A band that ends where it began is empty.
    Queue(WM_LBUTTONUP, 150, 140);
    // Released at (150, 140), where it was pressed, the band has no width or height, and that is
    // reported as FALSE.
    EXPECT_FALSE(tracker.TrackRubberBand(&m_wnd, CPoint(150, 140), TRUE));
}

}  // namespace
