// The map view on paper: the class library's print path (OnPreparePrinting, OnPrepareDC,
// OnPrint and the view's OnDraw on the printer's context) to the stand-in PostScript
// printer, the layout fitted to the page with its annotation layer; the print preview's
// page; a print without any printer installed; and the graticule's labels printed
// from File > Print... after the user typed the grid's intervals (gridprint*.ps beside
// the preview's pages, checked by viewprint_check.py).
//
// The printed job is kept as viewprint.ps beside the view's own drawing of the same
// layout (viewprint_view.bmp, the screen's picture without selection handles) and its
// size (viewprint.txt); viewprint_check.py renders the job with Ghostscript and compares
// it with the view's drawing area by area (title, legend, map, the annotation).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/annotations/annotdoc.h"
#include "app/annotations/annotsites.h"
#include "app/dialogs/viewsheets.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/tests/doctestenv.h"
#include "app/tests/keptpicture.h"
#include "app/tests/pagescript.h"
#include "app/tests/viewcmdtest.h"
#include "app/textblock.h"
#include "base/base.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/ui/fillsui.h"
#include "objects/objects.h"
#include "graphics/bitmap/bitmap.h"
#include "resources/resource.h"
#include "testsupport/msgboxes.h"
#include "testsupport/patternblock.h"
#include "testsupport/standinprinter.h"
#include "testsupport/surface.h"

namespace {

using apptest::WorkDir;
using testsupport::DibSurface;

const int kW = 400, kH = 300;
const COLORREF kTitleBg = RGB(220, 60, 60), kLegendBg = RGB(60, 180, 60), kMapBg = RGB(250, 230, 120);
const COLORREF kBlue = RGB(0, 0, 255), kBlack = RGB(0, 0, 0);
// The annotation in the view's pixels: across the map and the legend's edge.
const RECT kAnnotation = {240, 150, 340, 250};

// Pixels to annotation units (1/254000 inch at the screen's resolution, y up).
LONG Units(int pixels, int dpi) { return MulDiv(pixels, 254000, dpi); }

// A two-colour checker fill, blue and green: four by four squares in an 8 by 8 block,
// the tile the given size in annotation units (no pattern when the block cannot be had).
FillRecord BlueGreenChecker(int32_t tile) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_MONOBITMAP1;
    const MemHandle checker = testsupport::PatternBlock(8, 8, [](int x, int y) { return (x < 4) != (y < 4); });
    fill.twoColor.pattern = checker != 0 ? PatLibIntern(checker) : 0;
    fill.twoColor.tileWidth = fill.twoColor.tileHeight = tile;
    fill.twoColor.foreground = {CLR_RGB, 5, 0, {255, 0, 0, 0}};  // blue, green, red
    fill.twoColor.background = {CLR_RGB, 5, 0, {0, 128, 0, 0}};
    return fill;
}

// A full-colour tile fill of a picture whose pixels take four colours in turn, the
// colour of pixel (x, y) kQuarters[y / cell % 2][x / cell % 2], the tile the given size
// in annotation units; the block store must be running.
const COLORREF kQuarters[2][2] = {{RGB(0, 0, 255), RGB(0, 128, 0)}, {RGB(255, 0, 255), RGB(0, 255, 255)}};
bool PictureTile(int pixels, int cell, int32_t tile, FillRecord *fill) {
    UdxImage *image = UdxCreateImage(BMP_RGB, nullptr, pixels, pixels, 0, 0);
    BmpImage *bitmap = image != nullptr ? UdxGetImageBitmap(image) : nullptr;
    if (bitmap == nullptr) return false;
    for (int y = 0; y < pixels; ++y)
        for (int x = 0; x < pixels; ++x) {
            const COLORREF c = kQuarters[y / cell % 2][x / cell % 2];
            uint8_t *p = bitmap->pixels + y * bitmap->stride + 3 * x;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    std::memset(fill, 0, sizeof *fill);
    fill->type = FILL_COLORBITMAP;
    InitTiledFill(&fill->tiled);
    fill->tiled.tileWidth = fill->tiled.tileHeight = tile;
    fill->tiled.picture = FillAddImageEntry(image);
    return fill->tiled.picture != 0;
}

class ViewPrint : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        MemInit();
        fills_ = CreateFillUIContext(colour_);
        ASSERT_EQ(InitFillOutlineLibrary(colour_, fills_), 1);
        prefs().SetTitleBackground(kTitleBg);
        prefs().SetLegendBackground(kLegendBg);
        prefs().SetMapBackground(kMapBg);
        doc_ = new COrsyleDoc;
        doc_->m_bAutoDelete = FALSE;
        view_ = new COrsyleView;
        doc_->AddView(view_);
        // Preset 1's areas in the view's page; the text blocks are not what is printed here.
        doc_->m_areas.Add(new CLayoutTitleArea(CRect(0, 0, kW, kH / 8)));
        doc_->m_areas.Add(new CLayoutLegendArea(CRect(kW - kW / 4, kH / 8, kW, kH)));
        doc_->m_areas.Add(new CLayoutMapArea(CRect(0, kH / 8, kW - kW / 4, kH)));
        doc_->m_textBlocks.RemoveAll();
        doc_->m_layoutWidth = kW;
        doc_->m_layoutHeight = kH;
        doc_->m_setUpCount = 1;
        ASSERT_TRUE(view_->CreateEx(0, AfxRegisterWndClass(0), "view", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr,
                                    nullptr));
        // A blue rectangle with the layer's red outline, made as the rectangle tool
        // makes it, and left selected: its handles must not reach the paper.
        HDC screen = GetDC(nullptr);
        dpiX_ = GetDeviceCaps(screen, LOGPIXELSX);
        dpiY_ = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        attributes_.SetDocument(doc_->m_annotationLayer.m_docPart);
        attributes_.CreateShapeObject(new WGeoRect(RECT{Units(kAnnotation.left, dpiX_), -Units(kAnnotation.top, dpiY_),
                                                        Units(kAnnotation.right, dpiX_),
                                                        -Units(kAnnotation.bottom, dpiY_)},
                                                   0));
        ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    }
    void TearDown() override {
        if (doc_ != nullptr) {
            doc_->RemoveView(view_);
            if (view_->GetSafeHwnd() != nullptr)
                view_->DestroyWindow();
            else
                delete view_;
            delete doc_;
        }
        if (blockStore_) BlkStoreTerm();
        ExitFillOutlineLibrary();
        DestroyFillUIContext(fills_);
        MemTerm();
        DocEnvironment::TearDown();
    }
    // The page a print went to, in the printer's pixels, and its job.
    struct Printed {
        std::string ps;
        int pageW = 0, pageH = 0, offX = 0, offY = 0, dpi = 0;
    };
    // Prints the view through the class library's path on a stand-in printer of that
    // name; the job is kept as <stem>.ps in the work folder.
    void PrintTo(const char *printerName, const std::string &stem, Printed *out) {
        const std::string port = WorkDir() + "\\" + stem + ".prn";
        DeleteFileA(port.c_str());
        testsupport::StandInPrinter printer(printerName, port);
        ASSERT_TRUE(printer.ok()) << printer.error();
        CPrintInfo info;
        info.m_pd.hDC = CreateDCA(nullptr, printer.name().c_str(), nullptr, nullptr);  // chosen: no dialog
        ASSERT_NE(info.m_pd.hDC, nullptr);
        ASSERT_TRUE(view_->OnPreparePrinting(&info));
        EXPECT_EQ(info.GetMaxPage(), 1u) << "a map is one page";
        CDC dc;
        ASSERT_TRUE(dc.Attach(info.m_pd.hDC));
        info.m_pd.hDC = nullptr;
        out->pageW = dc.GetDeviceCaps(HORZRES), out->pageH = dc.GetDeviceCaps(VERTRES);
        out->offX = dc.GetDeviceCaps(PHYSICALOFFSETX), out->offY = dc.GetDeviceCaps(PHYSICALOFFSETY);
        out->dpi = dc.GetDeviceCaps(LOGPIXELSX);
        ASSERT_TRUE(view_->PrintDocument(&dc, &info));
        dc.DeleteDC();
        out->ps = testsupport::PrintedOrSpooledText(port);
        ASSERT_NE(out->ps.find("%%EOF"), std::string::npos) << "a whole job";
        std::ofstream(WorkDir() + "\\" + stem + ".ps", std::ios::binary)
            .write(out->ps.data(), static_cast<std::streamsize>(out->ps.size()));
    }
    // Makes a shape as the drawing tools do; answers the annotation made of it.
    WGraphicObject *AddShape(WGeoShape *shape) {
        std::vector<WGraphicObject *> before;
        for (int i = 0; i < doc_->m_annotationLayer.m_annotations->GetChildCount(); ++i)
            before.push_back(doc_->m_annotationLayer.m_annotations->GetChild(i));
        attributes_.CreateShapeObject(shape);
        for (int i = 0; i < doc_->m_annotationLayer.m_annotations->GetChildCount(); ++i)
            if (std::find(before.begin(), before.end(), doc_->m_annotationLayer.m_annotations->GetChild(i)) ==
                before.end())
                return doc_->m_annotationLayer.m_annotations->GetChild(i);
        return nullptr;
    }
    // The preview's page, Letter at the screen's resolution, 2 screen pixels per page
    // pixel across, kept as <name> in the work folder; null when the preview cannot start.
    std::unique_ptr<DibSurface> PreviewPage(const char *name) {
        CPrintInfo info;
        info.m_bPreview = TRUE;
        if (!view_->OnPreparePrinting(&info)) return nullptr;
        auto page = std::make_unique<DibSurface>(PageW() / 2, PageH() / 2);
        {
            doctest::LentDC dc(*page);
            view_->DrawPreviewPage(&dc, nullptr, &info, CRect(0, 0, PageW() / 2, PageH() / 2));
        }
        page->saveBmp(WorkDir() + "\\" + name);
        return page;
    }
    int PageW() const { return dpiX_ * 85 / 10; }
    int PageH() const { return dpiY_ * 11; }
    // Where a pixel of the layout lies on the preview's page: the layout fitted to it.
    CPoint OnPage(int x, int y) const {
        const CRect fitted = COrsyleView::FitLayoutToPage(CSize(kW, kH), CRect(0, 0, PageW(), PageH()));
        return CPoint((fitted.left + MulDiv(x, fitted.Width(), kW)) / 2,
                      (fitted.top + MulDiv(y, fitted.Height(), kH)) / 2);
    }
    // The view's drawing as on screen, with nothing selected.
    void DrawViewInto(DibSurface &s) {
        doc_->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
        doctest::LentDC dc(s);
        view_->OnPrepareDC(&dc);
        view_->OnDraw(&dc);
    }

    // An ellipse (view pixels) with the fill, printed as <stem>.ps; the view's drawing is
    // kept as <stem>_view.bmp, the view's size and the ellipse as <stem>.txt.
    void PrintFilledEllipse(const FillRecord &fill, const RECT &ellipse, const char *printerName,
                            const std::string &stem, DibSurface *view) {
        WGraphicObject *shape = AddShape(new WGeoEllipse(RECT{Units(ellipse.left, dpiX_), -Units(ellipse.top, dpiY_),
                                                              Units(ellipse.right, dpiX_), -Units(ellipse.bottom, dpiY_)}));
        ASSERT_NE(shape, nullptr);
        shape->SetFill(WFillHandle::ConstructFromRecord(nullptr, &fill, 1));
        ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 2);
        Printed printed;
        PrintTo(printerName, stem, &printed);
        if (HasFatalFailure()) return;
        DrawViewInto(*view);
        ASSERT_TRUE(view->saveBmp(WorkDir() + "\\" + stem + "_view.bmp"));
        std::ofstream(WorkDir() + "\\" + stem + ".txt")
            << "view " << kW << " " << kH << "\nellipse " << ellipse.left << " " << ellipse.top << " " << ellipse.right
            << " " << ellipse.bottom << "\n";
    }

    // An ellipse filled with PictureTile's fill, printed as <stem>.ps beside the view's
    // drawing; the view shows every colour.
    void PrintPictureEllipse(int pixels, int cell, int32_t tile, const std::string &stem) {
        ASSERT_EQ(BlkStoreInit(), 1);
        blockStore_ = true;
        FillRecord fill;
        ASSERT_TRUE(PictureTile(pixels, cell, tile, &fill));
        const RECT ellipse = {30, 70, 210, 250};
        DibSurface view(kW, kH);
        PrintFilledEllipse(fill, ellipse, "Norva Picture Printer", stem, &view);
        if (HasFatalFailure()) return;
        int shown = 0;
        for (const auto &row : kQuarters)
            for (COLORREF c : row) shown += view.count(c, ellipse.left, ellipse.top, ellipse.right, ellipse.bottom) > 500;
        EXPECT_EQ(shown, 4) << "every square on screen";
    }

    ClrUIContext *colour_ = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *fills_ = nullptr;
    COrsyleDoc *doc_ = nullptr;
    COrsyleView *view_ = nullptr;
    CLayerAttributeSite attributes_;
    int dpiX_ = 96, dpiY_ = 96;
    bool blockStore_ = false;  // started by a case whose fill keeps a picture there
};

// The largest rectangle of the layout's proportions, centred in the page.
TEST(ViewPrintFit, TheLayoutFillsThePageOnOneSideAndIsCentredOnTheOther) {
    const struct {
        CSize layout;
        CRect page, fitted;
    } cases[] = {
        {CSize(400, 300), CRect(0, 0, 2400, 3150), CRect(0, 675, 2400, 2475)},  // wide layout, tall page
        {CSize(300, 600), CRect(0, 0, 2400, 3150), CRect(412, 0, 1987, 3150)},  // tall layout
        {CSize(100, 100), CRect(10, 20, 110, 220), CRect(10, 70, 110, 170)},    // offset page
        {CSize(0, 100), CRect(0, 0, 50, 50), CRect(0, 0, 50, 50)},              // no layout: the page
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout.cx);
        EXPECT_EQ(COrsyleView::FitLayoutToPage(c.layout, c.page), c.fitted);
    }
}

// Print through the class library's path on the stand-in PostScript printer: one page,
// the layout fitted to it; the job and the view's own drawing are kept for the check.
TEST_F(ViewPrint, ThePrintPathWritesOnePageOfTheFittedMapWithItsAnnotations) {
    Printed printed;
    PrintTo("Norva View Printer", "viewprint", &printed);
    if (HasFatalFailure()) return;
    const std::string &ps = printed.ps;
    size_t pages = 0;
    for (size_t at = ps.find("%%Page:"); at != std::string::npos; at = ps.find("%%Page:", at + 1)) ++pages;
    EXPECT_EQ(pages, 1u);
    const int pageW = printed.pageW, pageH = printed.pageH;

    DibSurface view(kW, kH);
    DrawViewInto(view);
    ASSERT_TRUE(view.saveBmp(WorkDir() + "\\viewprint_view.bmp"));
    EXPECT_GT(view.count(kBlue), 50 * 50) << "the annotation on screen";
    std::ofstream(WorkDir() + "\\viewprint.txt")
        << "view " << kW << " " << kH << "\npage " << pageW << " " << pageH << "\nannotation " << kAnnotation.left
        << " " << kAnnotation.top << " " << kAnnotation.right << " " << kAnnotation.bottom << "\n";
}

// A two-colour pattern on paper: an ellipse over the map filled with a checker of
// quarter-inch squares (blue and green, a half-inch tile). The printer's driver takes
// a pattern brush only as its own 8 by 8 in the text colours (and writes a larger one
// past its buffer), so the fill reaches it as a picture clipped to the path.
// viewprint_check.py finds both colours inside the ellipse, in squares of the tile's
// size, and neither in the corners of its box.
TEST_F(ViewPrint, APatternFilledEllipsePrintsItsPatternInsideItsPath) {
    const FillRecord fill = BlueGreenChecker(127000);
    ASSERT_NE(fill.twoColor.pattern, 0u);
    // Left of the rectangle, on the map.
    const RECT ellipse = {20, 70, 220, 250};
    WGraphicObject *rectangle = doc_->m_annotationLayer.m_annotations->GetChild(0);
    attributes_.CreateShapeObject(new WGeoEllipse(RECT{Units(ellipse.left, dpiX_), -Units(ellipse.top, dpiY_),
                                                       Units(ellipse.right, dpiX_), -Units(ellipse.bottom, dpiY_)}));
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 2);
    WGraphicObject *shape = doc_->m_annotationLayer.m_annotations->GetChild(0);
    if (shape == rectangle) shape = doc_->m_annotationLayer.m_annotations->GetChild(1);
    shape->SetFill(WFillHandle::ConstructFromRecord(nullptr, &fill, 1));

    Printed printed;
    PrintTo("Norva Pattern Printer", "viewprint_pattern", &printed);
    if (HasFatalFailure()) return;
    DibSurface view(kW, kH);
    DrawViewInto(view);
    ASSERT_TRUE(view.saveBmp(WorkDir() + "\\viewprint_pattern_view.bmp"));
    EXPECT_GT(view.count(RGB(0, 0, 255), ellipse.left, ellipse.top, ellipse.right, ellipse.bottom), 5000)
        << "the pattern on screen";
    std::ofstream(WorkDir() + "\\viewprint_pattern.txt")
        << "view " << kW << " " << kH << "\nellipse " << ellipse.left << " " << ellipse.top << " " << ellipse.right
        << " " << ellipse.bottom << "\nsquare " << MulDiv(127000 / 2, dpiX_, 254000) << "\n";

    // The preview draws the printer's page on the screen, a DC whose units are not its
    // pixels: a pattern brush would keep the squares' size in units as pixels (three
    // times too large here). Along the ellipse's middle row the squares alternate at the
    // page's scale.
    CPrintInfo preview;
    preview.m_bPreview = TRUE;
    ASSERT_TRUE(view_->OnPreparePrinting(&preview));
    const int pageW = dpiX_ * 85 / 10, pageH = dpiY_ * 11;
    DibSurface page(pageW / 2, pageH / 2);
    {
        doctest::LentDC pageDc(page);
        view_->DrawPreviewPage(&pageDc, nullptr, &preview, CRect(0, 0, pageW / 2, pageH / 2));
    }
    page.saveBmp(WorkDir() + "\\viewprint_pattern_preview.bmp");
    const CRect fitted = COrsyleView::FitLayoutToPage(CSize(kW, kH), CRect(0, 0, pageW, pageH));
    const double scale = fitted.Width() / 2.0 / kW;
    const int y = (fitted.top + MulDiv((ellipse.top + ellipse.bottom) / 2, fitted.Height(), kH)) / 2;
    const int x0 = (fitted.left + MulDiv(ellipse.left, fitted.Width(), kW)) / 2;
    const int x1 = (fitted.left + MulDiv(ellipse.right, fitted.Width(), kW)) / 2;
    std::vector<int> runs;
    COLORREF last = CLR_INVALID;
    for (int x = x0; x < x1; ++x) {
        const COLORREF c = page.pixel(x, y);
        if (c != RGB(0, 0, 255) && c != RGB(0, 128, 0)) {
            last = CLR_INVALID;
            continue;
        }
        if (c != last) runs.push_back(0);
        last = c;
        ++runs.back();
    }
    ASSERT_GE(runs.size(), 4u) << "both colours across the ellipse";
    std::vector<int> inner(runs.begin() + 1, runs.end() - 1);  // the ends are cut by the path
    std::sort(inner.begin(), inner.end());
    EXPECT_NEAR(inner[inner.size() / 2], MulDiv(127000 / 2, dpiX_, 254000) * scale, 2.0);
}

// A pattern tile larger than the shape it fills: a checker of inch squares (a two-inch
// tile) in an ellipse under an inch wide, printed. viewprint_check.py compares the
// printed ellipse with the view's pixel by pixel (the same colour where the view has
// one) and finds neither colour around it (the tile is cut to the path, not to itself).
TEST_F(ViewPrint, APatternTileLargerThanItsShapePrintsAsTheViewShowsIt) {
    const FillRecord fill = BlueGreenChecker(2 * 254000);
    ASSERT_NE(fill.twoColor.pattern, 0u);
    const RECT ellipse = {40, 80, 120, 140};
    DibSurface view(kW, kH);
    PrintFilledEllipse(fill, ellipse, "Norva Tile Printer", "viewprint_tile", &view);
    if (HasFatalFailure()) return;
    EXPECT_GT(view.count(RGB(0, 0, 255), ellipse.left, ellipse.top, ellipse.right, ellipse.bottom) +
                  view.count(RGB(0, 128, 0), ellipse.left, ellipse.top, ellipse.right, ellipse.bottom),
              2000)
        << "the pattern on screen";
}

// A full-colour pattern on paper: an ellipse filled with a picture tile of four
// quarter-inch squares (blue, green, magenta, cyan; a half-inch tile). The printed page's
// context leaves its mapping to the page (offset and scale), and the tiles and the clip
// cut to the path must both go through it. viewprint_check.py compares the printed
// ellipse with the view's pixel by pixel and finds none of the colours around it.
TEST_F(ViewPrint, AFullColourPatternPrintsAsTheViewShowsIt) {
    // Eight by eight pixels, a colour a quarter, so that stretching blends nothing inside.
    PrintPictureEllipse(8, 4, 127000, "viewprint_picture");
}

// A tile too large to be made as one bitmap (tens of megabytes at the printer's
// resolution) is drawn straight onto the page, the picture once a tile under a mapping
// of its own, which must keep the page's: a 40-inch tile of an 80 by 80 picture, its
// pixels half-inch squares of the four colours in turn.
TEST_F(ViewPrint, AFullColourTileTooLargeForOneBitmapPrintsAsTheViewShowsIt) {
    PrintPictureEllipse(80, 1, 40 * 254000, "viewprint_bigtile");
}

// Dashed outlines on paper: three strips over the map, outlined in red dashed 4 on and 4
// off (in pen widths; a hairline's in the screen's pixels, as the view draws it) at widths
// 0, 1 pt and 4 pt, printed through the print path. viewprint_check.py renders the job at
// the printer's resolution, counts the dashes along each strip's top edge and measures
// them against the view's own (viewprint_dashes_view.bmp) at the page's scale.
TEST_F(ViewPrint, DashedOutlinesPrintTheirDashesAtEveryWidth) {
    const struct {
        int32_t width;  // annotation units
        RECT strip;     // view pixels
    } strips[] = {{0, {20, 70, 220, 100}}, {254000 / 72, {20, 130, 220, 160}}, {4 * 254000 / 72, {20, 190, 220, 220}}};
    for (const auto &s : strips) {
        WGraphicObject *shape = AddShape(new WGeoRect(RECT{Units(s.strip.left, dpiX_), -Units(s.strip.top, dpiY_),
                                                           Units(s.strip.right, dpiX_), -Units(s.strip.bottom, dpiY_)},
                                                      0));
        ASSERT_NE(shape, nullptr);
        OutlineRecord outline;
        SetDefaultOutlineRecord(&outline);
        outline.flags = static_cast<uint16_t>((outline.flags & ~OUTLINE_KIND_MASK) | 2 | OUTLINE_DASHED);
        outline.width = s.width;
        outline.color = {CLR_RGB, 5, 0, {0, 0, 255, 0}};  // blue, green, red
        outline.dashCount = 2;
        outline.dashes[0] = outline.dashes[1] = 4;
        shape->SetOutline(new WOutlineHandle(&outline, 0, nullptr));
        FillRecord none;
        std::memset(&none, 0, sizeof none);
        none.type = FILL_NONE;
        shape->SetFill(WFillHandle::ConstructFromRecord(nullptr, &none, 1));
    }
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 4);

    Printed printed;
    PrintTo("Norva Dash Printer", "viewprint_dashes", &printed);
    if (HasFatalFailure()) return;

    DibSurface view(kW, kH);
    DrawViewInto(view);
    ASSERT_TRUE(view.saveBmp(WorkDir() + "\\viewprint_dashes_view.bmp"));

    // Each strip's top edge in the printer's pixels, the length of one dash there (a
    // hairline's unit is one pixel of the layout, scaled to the page as the layout is)
    // and the pen's width; then the same edge in the view's pixels.
    const CRect fitted =
        COrsyleView::FitLayoutToPage(CSize(kW, kH), CRect(0, 0, printed.pageW, printed.pageH));
    const double scale = static_cast<double>(fitted.Width()) / kW;  // printer pixels a layout pixel
    std::ofstream facts(WorkDir() + "\\viewprint_dashes.txt");
    facts << "dpi " << printed.dpi << "\noffset " << printed.offX << " " << printed.offY << "\nscale1000 "
          << static_cast<int>(scale * 1000 + 0.5) << "\n";
    for (const auto &s : strips) {
        const double pen = s.width / 254000.0 * dpiX_ * scale;
        facts << "edge" << s.width << " " << fitted.left + MulDiv(s.strip.left, fitted.Width(), kW) << " "
              << fitted.top + MulDiv(s.strip.top, fitted.Height(), kH) << " "
              << fitted.left + MulDiv(s.strip.right, fitted.Width(), kW) << " "
              << static_cast<int>(4 * std::max(pen, scale) + 0.5) << " "
              << static_cast<int>(std::max(1.0, pen) + 0.5) << " " << s.strip.left << " " << s.strip.top << " "
              << s.strip.right << "\n";
    }
}

// The preview's page: the same drawing scaled into the page rectangle, with the
// annotation and without its selection handles (no black squares at its corners).
TEST_F(ViewPrint, ThePreviewPageShowsTheAnnotationWithoutHandles) {
    ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1) << "selected on screen";
    const std::unique_ptr<DibSurface> page = PreviewPage("viewprint_preview.bmp");
    ASSERT_NE(page, nullptr);
    const DibSurface &s = *page;
    auto at = [&](int x, int y) { return OnPage(x, y); };
    const CPoint middle = at((kAnnotation.left + kAnnotation.right) / 2, (kAnnotation.top + kAnnotation.bottom) / 2);
    EXPECT_EQ(s.pixel(middle.x, middle.y), kBlue) << "the annotation's fill";
    const CPoint title = at(kW / 2, kH / 16), map = at(kW / 4, kH / 2);
    EXPECT_EQ(s.pixel(title.x, title.y), kTitleBg);
    EXPECT_EQ(s.pixel(map.x, map.y), kMapBg);
    // A handle would sit just outside each corner; there only the outline or the
    // backgrounds show.
    for (const CPoint &corner : {at(kAnnotation.left - 3, kAnnotation.top - 3), at(kAnnotation.right + 3, kAnnotation.top - 3),
                                 at(kAnnotation.left - 3, kAnnotation.bottom + 3),
                                 at(kAnnotation.right + 3, kAnnotation.bottom + 3)})
        EXPECT_NE(s.pixel(corner.x, corner.y), RGB(0, 0, 0)) << corner.x << "," << corner.y;
}

// The box of a colour's pixels within a search box (empty when none there).
CRect BoxOf(const DibSurface &s, COLORREF colour, const CRect &within) {
    CRect box(0, 0, 0, 0);
    for (int y = std::max<LONG>(0, within.top); y < std::min<LONG>(s.height(), within.bottom); ++y)
        for (int x = std::max<LONG>(0, within.left); x < std::min<LONG>(s.width(), within.right); ++x) {
            if (s.pixel(x, y) != colour) continue;
            if (box.IsRectEmpty()) box = CRect(x, y, x + 1, y + 1);
            box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
}

// The container's kept picture and the preview's page show every annotation where the
// screen shows it, box for box (the one across the map's edge cut there as on screen),
// and not the selected map area's handles, which the screen shows.
TEST_F(ViewPrint, TheContainersPictureAndThePreviewPlaceEachAnnotationAsTheScreenWithoutHandles) {
    const RECT inside = {40, 80, 120, 160};
    WGraphicObject *second = AddShape(new WGeoRect(
        RECT{Units(inside.left, dpiX_), -Units(inside.top, dpiY_), Units(inside.right, dpiX_), -Units(inside.bottom, dpiY_)},
        0));
    ASSERT_NE(second, nullptr);
    doc_->GetGraphicSelection()->SelectObject(second, nullptr, 0);
    doc_->m_selectedArea = DOC_AREA_MAP;
    doc_->m_tracker.m_nStyle = CRectTracker::solidLine | CRectTracker::resizeInside;
    const CRect map = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;

    view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    testsupport::PumpMessages();
    DibSurface screen(kW, kH);
    ASSERT_TRUE(testsupport::CaptureWindow(view_->GetSafeHwnd(), screen));
    screen.saveBmp(WorkDir() + "\\placed_screen.bmp");

    DibSurface container(kW, kH);
    ASSERT_TRUE(doctest::PlayKeptPicture(*doc_, container));
    container.saveBmp(WorkDir() + "\\placed_container.bmp");

    const std::unique_ptr<DibSurface> page = PreviewPage("placed_preview.bmp");
    ASSERT_NE(page, nullptr);
    const DibSurface &preview = *page;
    auto pageBox = [&](const CRect &r) { return CRect(OnPage(r.left, r.top), OnPage(r.right, r.bottom)); };
    auto closeTo = [](const CRect &a, const CRect &b, int slack) {
        return std::abs(a.left - b.left) <= slack && std::abs(a.top - b.top) <= slack &&
               std::abs(a.right - b.right) <= slack && std::abs(a.bottom - b.bottom) <= slack;
    };
    auto text = [](const CRect &r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };

    for (const RECT &object : {kAnnotation, inside}) {
        SCOPED_TRACE(text(object));
        CRect around(object);
        around.InflateRect(12, 12);
        const CRect shown = BoxOf(screen, kBlue, around);
        ASSERT_FALSE(shown.IsRectEmpty()) << "on the screen";
        EXPECT_LE(shown.right, map.right) << "cut at the map's edge";
        const CRect kept = BoxOf(container, kBlue, around);
        EXPECT_TRUE(closeTo(kept, shown, 1)) << "container " << text(kept) << " screen " << text(shown);
        const CRect paged = BoxOf(preview, kBlue, pageBox(around));
        EXPECT_TRUE(closeTo(paged, pageBox(shown), 2)) << "preview " << text(paged) << " screen " << text(pageBox(shown));
    }

    // The selected map area's handles, just inside its top-left corner: black on the
    // screen, not in the others.
    const CPoint p(map.left + 2, map.top + 2), q = OnPage(p.x, p.y);
    EXPECT_GT(screen.count(kBlack, p.x - 1, p.y - 1, p.x + 2, p.y + 2), 0) << "a handle on the screen";
    EXPECT_EQ(container.count(kBlack, p.x - 1, p.y - 1, p.x + 2, p.y + 2), 0) << "in the container's picture";
    EXPECT_EQ(preview.count(kBlack, q.x - 1, q.y - 1, q.x + 2, q.y + 2), 0) << "in the preview";
}

// No printer: the print command says so through the message box and changes nothing;
// the print dialog never opens (no modal wait).
TEST_F(ViewPrint, WithoutAPrinterThePrintCommandSaysSoAndLeavesTheMapAlone) {
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    ASSERT_EQ(needed, 0u) << "this case needs a session without printers";
    doc_->SetModifiedFlag(FALSE);
    testsupport::MessageBoxRecorder boxes;
    view_->SendMessage(WM_COMMAND, ID_FILE_PRINT);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    char expected[256] = "";
    LoadStringA(AfxGetResourceHandle(), AFX_IDP_NO_PRINTER, expected, sizeof expected);
    EXPECT_EQ(boxes.boxes()[0].text, expected);
    EXPECT_NE(boxes.boxes()[0].text.find("No printer"), std::string::npos);
    EXPECT_FALSE(doc_->IsModified());
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
}

// ==== The graticule's labels on paper ====================================================

// The print dialog of this thread, once it is up, answered with OK on the printer it
// offers (its printer list is item 0x473).
int g_printDialogs = 0;
BOOL CALLBACK PressPrintOk(HWND window, LPARAM) {
    char cls[16] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") != 0 || ::GetDlgItem(window, 0x473) == nullptr || !::IsWindowVisible(window))
        return TRUE;
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, IDOK)));
    ++g_printDialogs;
    return FALSE;
}
void CALLBACK AnswerPrintDialog(HWND, UINT, UINT_PTR, DWORD) {
    ::EnumThreadWindows(::GetCurrentThreadId(), PressPrintOk, 0);
}

// The print dialog answered as a user who types 0 copies and presses OK: what the
// dialog then shows is kept, and OK is pressed again.
struct NoCopies {
    int dialogs = 0;
    bool openAfterOk = false;
    std::string copiesAfterOk;
} g_noCopies;
BOOL CALLBACK TypeNoCopies(HWND window, LPARAM) {
    char cls[16] = "";
    ::GetClassNameA(window, cls, sizeof cls);
    if (std::strcmp(cls, "#32770") != 0 || ::GetDlgItem(window, 0x473) == nullptr || !::IsWindowVisible(window))
        return TRUE;
    if (++g_noCopies.dialogs > 1) return FALSE;
    ::SetDlgItemTextA(window, 0x482, "0");
    ::SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(window, IDOK)));
    g_noCopies.openAfterOk = ::IsWindow(window) && ::IsWindowVisible(window);
    char text[32] = "";
    ::GetDlgItemTextA(window, 0x482, text, sizeof text);
    g_noCopies.copiesAfterOk = text;
    ::PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(window, IDOK)));
    return FALSE;
}
void CALLBACK AnswerWithNoCopies(HWND, UINT, UINT_PTR, DWORD) { ::EnumThreadWindows(::GetCurrentThreadId(), TypeNoCopies, 0); }

int ScreenDpiY() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The shipped world in the view of a frame, laid out as the view lays out a new map,
// its graticule with labels in a colour of their own.
class GridPrint : public viewcmdtest::ViewFixture {
protected:
    static constexpr COLORREF kLabel = RGB(200, 0, 160);

    void SetUp() override {
        ViewFixture::SetUp();
        if (HasFatalFailure()) return;
        UseShippedWorldOnly();
        ASSERT_TRUE(MakeView());
        // The program's own layout of a new map for the view's size, text heights and all.
        doc_->m_areas.RemoveAll();
        view_->BuildLayout();
        ASSERT_EQ(doc_->m_areas.GetCount(), DOC_AREA_COUNT);
        SelectDomain(base_);
        ASSERT_EQ(doc_->m_domainCount, 1);
        doc_->m_setUpCount = 1;
        labels_ = doc_->m_textBlocks.GetAt(DOC_AREA_MAP);
        ASSERT_NE(labels_, nullptr);
        labels_->m_labelColor = kLabel;
    }
    void Paint() {
        view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        testsupport::PumpMessages();
    }

    // File > Print... on the stand-in printer, its dialog answered with OK: the job is
    // kept as <stem>.ps. Then the preview's page, drawn as the preview window draws it
    // (the printer's page scaled into a rectangle, here 1/3 of the printer's pixels),
    // is kept as <stem>_preview.bmp, and where things lie as <stem>.txt: the layout's
    // size, the printer's resolution and offset, the layout's rectangle on the printed
    // page and in the preview, the areas and the grid's lines in layout units.
    void PrintAndPreview(const std::string &stem) {
        const std::string port = WorkDir() + "\\" + stem + ".prn";
        DeleteFileA(port.c_str());
        testsupport::StandInPrinter printer("Norva Grid Printer", port);
        ASSERT_TRUE(printer.ok()) << printer.error();
        ASSERT_TRUE(SetDefaultPrinterA(printer.name().c_str()));
        g_printDialogs = 0;
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, AnswerPrintDialog);
        Command(ID_FILE_PRINT);
        ::KillTimer(nullptr, timer);
        EXPECT_EQ(g_printDialogs, 1) << "the print dialog, answered";
        const std::string ps = testsupport::PrintedOrSpooledText(port);
        ASSERT_NE(ps.find("%%EOF"), std::string::npos) << "a whole job";
        std::ofstream(WorkDir() + "\\" + stem + ".ps", std::ios::binary)
            .write(ps.data(), static_cast<std::streamsize>(ps.size()));

        CPrintInfo info;
        info.m_bPreview = TRUE;
        ASSERT_TRUE(view_->OnPreparePrinting(&info));
        CDC printerDC;
        ASSERT_TRUE(printerDC.Attach(info.m_pd.hDC));
        info.m_pd.hDC = nullptr;
        printerDC.m_bPrinting = TRUE;
        const int cxPage = printerDC.GetDeviceCaps(HORZRES), cyPage = printerDC.GetDeviceCaps(VERTRES);
        const CRect page(0, 0, cxPage / 3, cyPage / 3);
        DibSurface preview(page.Width(), page.Height());
        {
            doctest::LentDC dc(preview);
            view_->DrawPreviewPage(&dc, &printerDC, &info, page);
        }
        ASSERT_TRUE(preview.saveBmp(WorkDir() + "\\" + stem + "_preview.bmp"));

        const CSize layout(doc_->m_layoutWidth, doc_->m_layoutHeight);
        const CRect fitted = COrsyleView::FitLayoutToPage(layout, CRect(0, 0, cxPage, cyPage));
        // As the preview maps the view's viewport into the rectangle.
        const double sx = static_cast<double>(page.Width()) / cxPage, sy = static_cast<double>(page.Height()) / cyPage;
        const CPoint at(page.left + static_cast<int>(fitted.left * sx), page.top + static_cast<int>(fitted.top * sy));
        const CRect shown(at, CSize(static_cast<int>(fitted.Width() * sx), static_cast<int>(fitted.Height() * sy)));
        std::ofstream facts(WorkDir() + "\\" + stem + ".txt");
        auto rect = [&facts](const char *name, const CRect &r) {
            facts << name << " " << r.left << " " << r.top << " " << r.right << " " << r.bottom << "\n";
        };
        facts << "view " << layout.cx << " " << layout.cy << "\ndpi " << printerDC.GetDeviceCaps(LOGPIXELSY)
              << "\noffset " << printerDC.GetDeviceCaps(PHYSICALOFFSETX) << " "
              << printerDC.GetDeviceCaps(PHYSICALOFFSETY) << "\nlabel " << int(GetRValue(kLabel)) << " "
              << int(GetGValue(kLabel)) << " " << int(GetBValue(kLabel)) << "\n";
        rect("fitted", fitted);
        rect("preview", shown);
        rect("title", doc_->m_areas.GetAt(DOC_AREA_TITLE)->m_rect);
        rect("legend", doc_->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect);
        rect("map", doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect);
        const CGraticule &grid = doc_->m_graticule;
        facts << "parallels";
        for (int k = 0; k < grid.m_parallelCount; ++k) facts << " " << grid.m_majorPositions[k];
        facts << "\nmeridians";
        for (int k = 0; k < grid.m_meridianCount; ++k) facts << " " << grid.m_majorPositions[grid.m_parallelCount + k];
        facts << "\n";
    }

    CTextBlock *labels_ = nullptr;
};

// File > Print... with 0 copies typed: OK says that no copy would be printed and
// that the box now reads 1, and the dialog stays open; OK again prints the one copy the
// box shows (0 printed one copy without a word).
TEST_F(GridPrint, NoCopiesAreRefusedInThePrintDialog) {
    const std::string port = WorkDir() + "\\nocopies.prn";
    DeleteFileA(port.c_str());
    testsupport::StandInPrinter printer("Norva Copies Printer", port);
    ASSERT_TRUE(printer.ok()) << printer.error();
    ASSERT_TRUE(SetDefaultPrinterA(printer.name().c_str()));
    testsupport::MessageBoxRecorder boxes;
    g_noCopies = NoCopies();
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, AnswerWithNoCopies);
    Command(ID_FILE_PRINT);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(g_noCopies.dialogs, 1) << "one print dialog";
    EXPECT_TRUE(g_noCopies.openAfterOk) << "the dialog closed on 0 copies";
    EXPECT_EQ(g_noCopies.copiesAfterOk, "1");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string text = boxes.boxes()[0].text;
    EXPECT_NE(text.find("Number of copies: \"0\" prints no copy.\nPrint at least 1 copy: the box now reads 1."), std::string::npos)
        << text;
    EXPECT_NE(testsupport::PrintedOrSpooledText(port).find("%%EOF"), std::string::npos) << "the one copy printed";
}

// Lines every 30 degrees typed in the graticule sheet's grid page, as the user does,
// then File > Print... answered with OK on the stand-in PostScript printer; then the
// same with labels of 12 points, chosen in the sheet's font dialog, too large to label
// every line. viewprint_check.py renders each job with Ghostscript, which must finish
// the page, reads where every label's glyphs are shown, finds the labels clear of each
// other and inside the map area, and finds the same lines labelled in the preview.
TEST_F(GridPrint, TypedIntervalsPrintReadableLabelsChosenAsInThePreview) {
    for (UINT id : {ID_MAP_GRID_FRAME, ID_MAP_GRID_LABELS, ID_MAP_GRID_PARALLELS, ID_MAP_GRID_MERIDIANS}) Command(id);
    Paint();
    const double asked = labels_->m_labelHeight;
    ASSERT_GE(asked, 1.0) << "the view's first label size";

    pagescript::Script typed({pagescript::Run({[](CWnd &w) {
                                                   auto &sheet = dynamic_cast<CGridSheet &>(w);
                                                   sheet.SetActivePage(2);
                                                   CWnd &page = sheet.m_grid;
                                                   ::CheckDlgButton(page.m_hWnd, IDC_GRIDS_AUTOMATIC, BST_UNCHECKED);
                                                   pagescript::Click(page, IDC_GRIDS_AUTOMATIC);
                                                   for (int id : {IDC_GRIDS_FIRST_INTERVAL, IDC_GRIDS_SECOND_INTERVAL})
                                                       ::SetDlgItemTextA(page.m_hWnd, id, "30");
                                               },
                                               [](CWnd &w) { pagescript::Click(w, IDOK); }})});
    Command(ID_MAP_GRID_SHEET);
    EXPECT_TRUE(typed.exhausted());
    CGraticule &grid = doc_->m_graticule;
    ASSERT_FALSE(grid.m_automatic);
    EXPECT_EQ(grid.m_parallelInterval, 1800);
    EXPECT_EQ(grid.m_meridianInterval, 1800);
    Paint();
    EXPECT_DOUBLE_EQ(labels_->m_labelHeight, asked) << "the sheet keeps the labels' size";
    PrintAndPreview("gridprint");
    if (HasFatalFailure()) return;

    const int dpi = ScreenDpiY();
    pagescript::Script larger(
        {pagescript::Run({[](CWnd &w) {
                              auto &sheet = dynamic_cast<CGridSheet &>(w);
                              sheet.SetActivePage(1);
                              pagescript::Click(sheet.m_degree, IDC_GRIDS_LABELS_FONT);
                          },
                          [](CWnd &w) { pagescript::Click(w, IDOK); }}),
         pagescript::Run({}, [dpi](CWnd &w) {
             dynamic_cast<CFontDialog &>(w).m_lf.lfHeight = -::MulDiv(12, dpi, 72);
             return IDOK;
         })});
    Command(ID_MAP_GRID_SHEET);
    EXPECT_TRUE(larger.exhausted());
    EXPECT_DOUBLE_EQ(labels_->m_labelHeight, 12.0);
    EXPECT_EQ(grid.m_parallelInterval, 1800) << "typed intervals stay";
    Paint();
    PrintAndPreview("gridprint_large");
}

}  // namespace
