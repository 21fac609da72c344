// The map's archive: every field back after a round trip, the byte layout where it
// matters (string lengths, background entries before the view, no zoom without
// domains), counts beyond the arrays they fill, truncated and damaged archives, and a
// loaded map coming back on its view's initial update with the same picture.
//
// Beside the test, docarchive_check.py (standard library only) writes archives from
// the format description for this test to load (folder "written", before the test)
// and reads the archives this test saves (folder "saved", after it). Both sides
// describe an archive as the same key=value lines.
#include "app/orsyledoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/campaign.h"
#include "classlib/classlib.h"
#include "app/tests/doctestenv.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "app/orsyleview.h"
#include "testsupport/surface.h"

namespace {

using apptest::SurfaceDC;
using Bytes = std::vector<BYTE>;
using Description = std::map<std::string, std::string>;

// ==== Archives in memory ==============================================================

Bytes Save(COrsyleDoc &doc) {
    return doctest::ArchiveBytes([&](CArchive &ar) { doc.Serialize(ar); });
}

// Loads the first `length` bytes (all when -1); the bytes left unread go to *left.
void Load(COrsyleDoc &doc, const Bytes &bytes, long length = -1, ULONGLONG *left = nullptr) {
    Bytes copy(bytes.begin(), length < 0 ? bytes.end() : bytes.begin() + length);
    BYTE spare = 0;
    CMemFile file(copy.empty() ? &spare : copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&file, CArchive::load);
    doc.Serialize(ar);
    if (left != nullptr) *left = ar.GetBytesRemaining();
}

// Hand-made archive bytes.
template <class Write>
Bytes Written(Write write) {
    return doctest::ArchiveBytes(write);
}

// The outcome of a load: "" when it loaded, else the archive exception's cause.
std::string LoadOutcome(COrsyleDoc &doc, const Bytes &bytes, long length = -1) {
    try {
        Load(doc, bytes, length);
        return "";
    } catch (const CArchiveException &e) {
        return "archive " + std::to_string(e.m_cause);
    } catch (const CException &) {
        return "other class library exception";
    }
}

std::unique_ptr<COrsyleDoc> NewDoc() {
    auto doc = std::make_unique<COrsyleDoc>();
    doc->m_bAutoDelete = FALSE;
    return doc;
}

// ==== The description both sides share =============================================

std::string Hex(const void *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        const BYTE b = static_cast<const BYTE *>(p)[i];
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Doubles by their bits: both sides print them alike.
std::string Bits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    char text[24];
    std::snprintf(text, sizeof text, "d:%016llx", static_cast<unsigned long long>(bits));
    return text;
}

std::string Num(long long v) { return std::to_string(v); }

std::string Font(const LOGFONT &f) {
    std::string s;
    for (long long v : {static_cast<long long>(f.lfHeight), static_cast<long long>(f.lfWidth),
                        static_cast<long long>(f.lfEscapement), static_cast<long long>(f.lfOrientation),
                        static_cast<long long>(f.lfWeight), static_cast<long long>(f.lfItalic),
                        static_cast<long long>(f.lfUnderline), static_cast<long long>(f.lfStrikeOut),
                        static_cast<long long>(f.lfCharSet), static_cast<long long>(f.lfOutPrecision),
                        static_cast<long long>(f.lfClipPrecision), static_cast<long long>(f.lfQuality),
                        static_cast<long long>(f.lfPitchAndFamily)})
        s += Num(v) + ",";
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, f.lfFaceName, LF_FACESIZE);
    return s + face;
}

std::string Rect(const RECT &r) {
    return Num(r.left) + "," + Num(r.top) + "," + Num(r.right) + "," + Num(r.bottom);
}

// What the archive of the document holds (`loaded`: the document was loaded and its
// view has not been made, so the rectangles, names, zoom and centre are the loaded
// ones).
Description Describe(COrsyleDoc &doc, bool loaded) {
    Description d;
    d["title"] = static_cast<LPCSTR>(doc.m_title);
    d["tracker"] = Rect(doc.m_tracker.m_rect);
    d["tracker_style"] = Num(doc.m_tracker.m_nStyle);
    d["aux"] = Num(doc.m_auxWord & 0xFFFF);
    d["setup"] = Num(doc.m_setUpCount);

    std::vector<CRect> rects;
    if (loaded) {
        for (int i = 0; i < doc.m_loadedAreaRects.GetSize(); ++i) rects.push_back(doc.m_loadedAreaRects[i]);
    } else {
        for (int i = 0; i < doc.m_areas.GetCount(); ++i) rects.push_back(doc.m_areas.GetAt(i)->m_rect);
    }
    const size_t entries = rects.size() + 2;
    d["bg_entries"] = Num(static_cast<long long>(entries));
    for (size_t i = 0; i < entries; ++i)
        d["bg." + Num(static_cast<long long>(i))] = Num(doc.m_areaOrder[i]) + "," + Num(doc.m_bgMode[i]) +
                                                    "," + Num(doc.m_bgColor[i]) + "," + Num(doc.m_bgHatch[i]);
    d["table_switch"] = loaded ? Num(doc.m_useDataTable) : "0";

    CStringArray names;
    if (loaded)
        names.Copy(doc.m_domainNames);
    else
        COrsyleDoc::CollectDomainNames(doc.m_selection, names);
    d["names"] = Num(names.GetSize());
    for (int i = 0; i < names.GetSize(); ++i) d["name." + Num(i)] = static_cast<LPCSTR>(names[i]);
    if (names.GetSize() > 0) {
        d["zoom"] = Bits(loaded ? doc.m_savedZoom : doc.m_engineMap.m_zoom);
        d["centre_x"] = Bits(loaded ? doc.m_savedCentreX : doc.m_engineMap.m_centreX);
        d["centre_y"] = Bits(loaded ? doc.m_savedCentreY : doc.m_engineMap.m_centreY);
    }

    d["ranges"] = Num(doc.m_legendRanges);
    for (int i = 0; i < doc.m_legendRanges; ++i) {
        const RendColor &c = doc.m_legendColors[i];
        d["legend." + Num(i)] = Num(c.r | c.g << 8 | c.b << 16);
    }
    d["highlight_colour"] = Num(doc.m_bgColor[DOC_BG_HIGHLIGHT] & 0xFFFFFF);
    d["nodata"] = Num(doc.m_showNoDataEntry & 0xFFFF);
    d["categorical"] = Num(doc.m_dataCategorical & 0xFFFF);

    d["blocks"] = Num(doc.m_textBlocks.GetCount());
    for (int b = 0; b < doc.m_textBlocks.GetCount(); ++b) {
        const CTextBlock &t = *doc.m_textBlocks.GetAt(b);
        const std::string k = "block." + Num(b) + ".";
        d[k + "lines"] = Num(t.m_lines.GetSize());
        for (int i = 0; i < t.m_lines.GetSize(); ++i) {
            const std::string l = k + "line." + Num(i);
            d[l] = static_cast<LPCSTR>(t.m_lines[i]);
            d[l + ".font"] = Font(t.m_fonts[i]);
            d[l + ".colour"] = Num(t.m_colors[i]);
            d[l + ".x"] = Bits(t.m_xFractions[i]);
            d[l + ".y"] = Bits(t.m_yFractions[i]);
            d[l + ".height"] = Bits(i < t.m_heights.GetSize() ? t.m_heights[i] : 0.0);
            d[l + ".scale"] = Bits(t.m_scales[i]);
            d[l + ".align"] = Num(t.m_alignments[i]);
        }
        d[k + "labels"] = Num(t.m_labels.GetSize());
        for (int i = 0; i < t.m_labels.GetSize(); ++i)
            d[k + "label." + Num(i)] = static_cast<LPCSTR>(t.m_labels[i]);
        d[k + "label_font"] = Font(t.m_labelFont);
        d[k + "label_colour"] = Num(t.m_labelColor);
        d[k + "label_height"] = Bits(t.m_labelHeight);
        d[k + "label_scale"] = Bits(t.m_labelScale);
    }

    d["page"] =
        Num(static_cast<uint32_t>(doc.m_pageWidth)) + "," + Num(static_cast<uint32_t>(doc.m_pageHeight));
    d["rects"] = Num(static_cast<long long>(rects.size()));
    for (size_t i = 0; i < rects.size(); ++i) {
        d["rect." + Num(static_cast<long long>(i))] = Rect(rects[i]);
        d["shown." + Num(static_cast<long long>(i))] = Num(doc.m_areaShown[i] & 0xFFFF);
    }
    d["preset"] = Num(static_cast<uint32_t>(doc.m_layoutPreset));
    d["styles"] = Num(doc.m_values.GetSize());
    for (int i = 0; i < doc.m_values.GetSize(); ++i) d["style." + Num(i)] = Num(doc.m_values[i]);
    d["highlight_x"] = Bits(doc.m_highlightX);
    d["highlight_y"] = Bits(doc.m_highlightY);

    const CDataTable &table = *doc.m_dataTable;
    d["table.rows"] = Num(table.GetRowCount());
    for (int i = 0; i < table.GetRowCount(); ++i)
        d["table.row." + Num(i)] =
            std::string(table.GetRegionName(i)) + "|" + table.GetValueText(i) + "|" + table.GetLabelText(i);
    d["table.domain"] = Num(table.m_domainIndex);

    // The graticule by its own record's bytes.
    const Bytes grid = doctest::ArchiveBytes([&](CArchive &ar) { doc.m_graticule.Serialize(ar); });
    d["graticule"] = Hex(grid.data(), grid.size());

    d["zoom_in"] = Bits(doc.m_zoomState->m_zoomInFactor);
    d["zoom_out"] = Bits(doc.m_zoomState->m_zoomOutFactor);
    d["thematic"] = Num(doc.m_thematicShown & 0xFFFF);
    d["dimension"] = Num(static_cast<uint32_t>(doc.m_dimension));
    d["decimals"] = Num(static_cast<uint32_t>(doc.m_decimals));
    d["value_scale"] = Bits(doc.m_valueScale);
    d["distance_unit"] = Num(static_cast<uint32_t>(doc.m_distanceUnit));
    d["frame.pair"] = Num(doc.m_annotationLayer.m_annotations->m_pair[0]) + "," +
                      Num(doc.m_annotationLayer.m_annotations->m_pair[1]);
    d["frame.value"] = Num(doc.m_annotationLayer.m_annotations->m_value);
    return d;
}

std::string Folder(const char *name) {
    std::string folder = doctest::WorkDir() + "\\" + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void WriteFile(const std::string &path, const void *data, size_t n) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(n));
    ASSERT_TRUE(out.good()) << path;
}

// The archive and its description, for docarchive_check.py to read.
void Publish(const std::string &name, const Bytes &bytes, const Description &d) {
    const std::string folder = Folder("saved");
    WriteFile(folder + "\\" + name + ".bin", bytes.data(), bytes.size());
    std::string text;
    for (const auto &kv : d) text += kv.first + "=" + kv.second + "\n";
    WriteFile(folder + "\\" + name + ".expect", text.data(), text.size());
}

bool ReadFile(const std::string &path, Bytes *bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

Description ReadDescription(const Bytes &text) {
    Description d;
    std::string line;
    for (BYTE b : text) {
        if (b != '\n') {
            line += static_cast<char>(b);
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos) d[line.substr(0, eq)] = line.substr(eq + 1);
        line.clear();
    }
    return d;
}

// Every key of both descriptions, with the values that differ.
void ExpectSameDescription(const Description &expected, const Description &actual) {
    for (const auto &kv : expected) {
        auto it = actual.find(kv.first);
        if (it == actual.end())
            ADD_FAILURE() << "missing " << kv.first;
        else
            EXPECT_EQ(it->second, kv.second) << kv.first;
    }
    for (const auto &kv : actual)
        if (expected.find(kv.first) == expected.end())
            ADD_FAILURE() << "unexpected " << kv.first << "=" << kv.second;
}

// ==== Fixtures ========================================================================

// Registry domains by name (no overlay files): their selection is all the archive
// looks at.
class DocArchiveTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        for (const std::string &name : {base_, std::string("Alpha"), std::string("Beta")}) {
            WriteDomainSection(name, "");
            AppGetOverlayRegistry().FindDomain(name.c_str());
        }
    }

    // The three areas a view makes, here by hand.
    static void MakeAreas(COrsyleDoc &doc, const RECT &title, const RECT &legend, const RECT &map) {
        doc.m_areas.Add(new CLayoutTitleArea(title));
        doc.m_areas.Add(new CLayoutLegendArea(legend));
        doc.m_areas.Add(new CLayoutMapArea(map));
    }

    // A map with something other than its default in every field the archive keeps.
    std::unique_ptr<COrsyleDoc> RichDoc() {
        auto doc = NewDoc();
        COrsyleDoc &d = *doc;
        d.m_title = "Population \xE9 1990";
        d.m_tracker.m_rect = CRect(5, 6, 105, 206);
        d.m_tracker.m_nStyle = 0x41;
        d.m_auxWord = 0x12345;  // only the low 16 bits travel
        d.m_setUpCount = 3;
        MakeAreas(d, {0, 0, 640, 60}, {480, 60, 640, 480}, {0, 60, 480, 480});
        for (int i = 0; i < DOC_BG_ENTRIES; ++i) {
            d.m_areaOrder[i] = static_cast<uint16_t>(4 - i);
            d.m_bgMode[i] = static_cast<uint16_t>(i % 3);
            d.m_bgColor[i] = RGB(10 * i, 20 * i, 30 * i);
            d.m_bgHatch[i] = i - 1;
        }
        d.m_bgColor[DOC_BG_HIGHLIGHT] = 0x01ABCDEF;  // the high byte is not a colour
        d.m_useDataTable = 1;
        d.AddDomainByName("Alpha");
        d.AddDomainByName(base_.c_str());
        d.m_engineMap.m_zoom = 2.5;
        d.m_engineMap.m_centreX = 48.25;
        d.m_engineMap.m_centreY = -3.125;
        d.m_legendRanges = 7;
        for (int i = 0; i < DOC_LEGEND_COLORS; ++i)
            d.m_legendColors[i] = RendColorSet(static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), 200);
        d.m_legendColors[2].flag = REND_COLOR_UNSET;  // loads as set: the flag does not travel
        d.m_showNoDataEntry = 0;
        d.m_dataCategorical = 1;
        CTextBlock &title = *d.m_textBlocks.GetAt(DOC_AREA_TITLE);
        title.m_lines[0] = "Population";
        title.m_fonts[0].lfWeight = 700;
        title.m_fonts[0].lfItalic = 1;
        title.m_fonts[0].lfCharSet = 0xEE;
        title.AppendHeights(title.GetLineCount(), 24.0);
        CTextBlock &legend = *d.m_textBlocks.GetAt(DOC_AREA_LEGEND);
        legend.m_labels.Add("0 - 10");
        legend.m_labels.Add("10 - 20");
        legend.m_labelHeight = 7.5;
        CTextBlock &grid = *d.m_textBlocks.GetAt(DOC_AREA_MAP);
        grid.m_labelColor = RGB(1, 2, 3);
        d.m_pageWidth = 640;
        d.m_pageHeight = 480;
        d.m_areaShown[DOC_AREA_LEGEND] = 0;
        d.m_layoutPreset = 0;
        d.m_values.Add(0);
        d.m_values.Add(5);
        d.m_values.Add(-1);
        d.m_highlightX = 12.5;
        d.m_highlightY = -7.75;
        d.m_dataTable->AddRow("France", "58.1", "West");
        d.m_dataTable->AddRow("Poland", "38.6", "");
        d.m_dataTable->m_domainIndex = 1;
        d.m_graticule.m_parallels = 1;
        d.m_graticule.m_frame = 1;
        d.m_graticule.m_parallelColor = RGB(0, 128, 0);
        d.m_graticule.m_parallelInterval = 600;
        d.m_graticule.m_meridianInterval = 300;
        d.m_zoomState->m_zoomInFactor = 2.0;
        d.m_zoomState->m_zoomOutFactor = 0.5;
        d.m_thematicShown = 1;
        d.m_dimension = 2;
        d.m_decimals = 3;
        d.m_valueScale = 0.001;
        d.m_distanceUnit = 2;
        d.m_annotationLayer.m_annotations->m_pair[0] = 300;
        d.m_annotationLayer.m_annotations->m_pair[1] = 150;
        d.m_annotationLayer.m_annotations->m_value = 0xC0FFEE;
        return doc;
    }
};

// ==== Round trip ======================================================================

TEST_F(DocArchiveTest, EveryFieldComesBack) {
    auto source = RichDoc();
    const Bytes bytes = Save(*source);
    Publish("full", bytes, Describe(*source, false));
    EXPECT_DOUBLE_EQ(source->m_savedCentreX, 48.25) << "storing keeps the map's centre";
    EXPECT_DOUBLE_EQ(source->m_savedCentreY, -3.125);

    auto loaded = NewDoc();
    WGraphicFrame *oldFrame = loaded->m_annotationLayer.m_annotations;
    auto *child = new WGraphicObject;
    oldFrame->AddChild(child);
    loaded->GetGraphicSelection()->Select(child);
    loaded->m_undo->AddTransaction(7);
    ULONGLONG left = 99;
    Load(*loaded, bytes, -1, &left);
    EXPECT_EQ(left, 0u) << "read exactly what was written";
    COrsyleDoc &d = *loaded;

    EXPECT_EQ(d.m_title, source->m_title);
    EXPECT_EQ(CRect(d.m_tracker.m_rect), CRect(5, 6, 105, 206));
    EXPECT_EQ(d.m_tracker.m_nStyle, 0x41u);
    EXPECT_EQ(d.m_auxWord, 0x2345);
    EXPECT_EQ(d.m_setUpCount, 3);
    for (int i = 0; i < DOC_BG_ENTRIES; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.m_areaOrder[i], 4 - i);
        EXPECT_EQ(d.m_bgMode[i], i % 3);
        EXPECT_EQ(d.m_bgHatch[i], i - 1);
        if (i != DOC_BG_HIGHLIGHT) {
            EXPECT_EQ(d.m_bgColor[i], RGB(10 * i, 20 * i, 30 * i));
        }
    }
    EXPECT_EQ(d.m_bgColor[DOC_BG_HIGHLIGHT], 0x00ABCDEFu)
        << "the highlight colour comes last, high byte cleared";
    EXPECT_EQ(d.m_useDataTable, 0) << "the switch is stored off";
    ASSERT_EQ(d.m_domainNames.GetSize(), 2);
    EXPECT_STREQ(d.m_domainNames[0], "Alpha");
    EXPECT_STREQ(d.m_domainNames[1], base_.c_str());
    EXPECT_EQ(d.m_domainCount, 0) << "the domains are selected by the view";
    EXPECT_DOUBLE_EQ(d.m_savedZoom, 2.5);
    EXPECT_DOUBLE_EQ(d.m_savedCentreX, 48.25);
    EXPECT_DOUBLE_EQ(d.m_savedCentreY, -3.125);
    EXPECT_EQ(d.m_legendRanges, 7);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const RendColor &c = d.m_legendColors[i];
        EXPECT_EQ(c.r, i);
        EXPECT_EQ(c.g, 100 + i);
        EXPECT_EQ(c.b, 200);
        EXPECT_EQ(c.flag, REND_COLOR_SET);
    }
    EXPECT_EQ(d.m_showNoDataEntry, 0);
    EXPECT_EQ(d.m_dataCategorical, 1);
    const CTextBlock &title = *d.m_textBlocks.GetAt(DOC_AREA_TITLE);
    ASSERT_EQ(title.GetLineCount(), 2);
    EXPECT_STREQ(title.m_lines[0], "Population");
    EXPECT_EQ(title.m_fonts[0].lfWeight, 700);
    EXPECT_EQ(title.m_fonts[0].lfCharSet, 0xEE);
    EXPECT_DOUBLE_EQ(title.m_heights[1], 24.0);
    ASSERT_EQ(d.m_textBlocks.GetAt(DOC_AREA_LEGEND)->m_labels.GetSize(), 2);
    EXPECT_STREQ(d.m_textBlocks.GetAt(DOC_AREA_LEGEND)->m_labels[1], "10 - 20");
    EXPECT_EQ(d.m_textBlocks.GetAt(DOC_AREA_MAP)->m_labelColor, RGB(1, 2, 3));
    EXPECT_EQ(d.m_pageWidth, 640);
    EXPECT_EQ(d.m_pageHeight, 480);
    EXPECT_EQ(d.m_areas.GetCount(), 0) << "the view makes the areas";
    ASSERT_EQ(d.m_loadedAreaRects.GetSize(), 3);
    EXPECT_EQ(d.m_loadedAreaRects[0], CRect(0, 0, 640, 60));
    EXPECT_EQ(d.m_loadedAreaRects[1], CRect(480, 60, 640, 480));
    EXPECT_EQ(d.m_loadedAreaRects[2], CRect(0, 60, 480, 480));
    EXPECT_EQ(d.m_areaShown[DOC_AREA_TITLE], 1);
    EXPECT_EQ(d.m_areaShown[DOC_AREA_LEGEND], 0);
    EXPECT_EQ(d.m_layoutPreset, 0);
    ASSERT_EQ(d.m_values.GetSize(), 3);
    EXPECT_EQ(d.m_values[2], -1);
    EXPECT_DOUBLE_EQ(d.m_highlightX, 12.5);
    EXPECT_DOUBLE_EQ(d.m_highlightY, -7.75);
    ASSERT_EQ(d.m_dataTable->GetRowCount(), 2);
    EXPECT_STREQ(d.m_dataTable->GetLabelText(0), "West");
    EXPECT_EQ(d.m_dataTable->m_domainIndex, 1);
    EXPECT_EQ(d.m_graticule.m_parallels, 1);
    EXPECT_EQ(d.m_graticule.m_parallelInterval, 600);
    EXPECT_DOUBLE_EQ(d.m_zoomState->m_zoomInFactor, 2.0);
    EXPECT_DOUBLE_EQ(d.m_zoomState->m_zoomOutFactor, 0.5);
    EXPECT_EQ(d.m_thematicShown, 1);
    EXPECT_EQ(d.m_dimension, 2);
    EXPECT_EQ(d.m_decimals, 3);
    EXPECT_DOUBLE_EQ(d.m_valueScale, 0.001);
    EXPECT_EQ(d.m_distanceUnit, 2);

    // The annotation layer: a new frame with the stored values, its history emptied,
    // the selection emptied and rooted at the new frame.
    EXPECT_NE(d.m_annotationLayer.m_annotations, oldFrame);
    EXPECT_EQ(d.m_annotationLayer.m_annotations->m_pair[0], 300);
    EXPECT_EQ(d.m_annotationLayer.m_annotations->m_pair[1], 150);
    EXPECT_EQ(d.m_annotationLayer.m_annotations->m_value, 0xC0FFEEu);
    EXPECT_EQ(d.m_undo->GetCount(), 0);
    EXPECT_EQ(d.GetGraphicSelection()->GetCount(), 0);
    EXPECT_EQ(d.GetGraphicSelection()->GetRootGroup(), d.m_annotationLayer.m_annotations);
    EXPECT_EQ(d.m_annotationLayer.m_annotations->GetUndoList(), d.m_undo);
    EXPECT_TRUE(d.m_annotationLayer.m_annotations->HasDependent(d.m_annotationLayer.m_docPart));

    // Everything else as described from the saved map; the highlight entry's colour
    // is the highlight colour read after it.
    Description expected = Describe(*source, false);
    expected["bg.4"] = "0,1,11259375,3";
    ExpectSameDescription(expected, Describe(*loaded, true));
}

// The names are taken from the selection anew on every save: saving twice, or with
// names left over, does not make a reload select a domain twice.
TEST_F(DocArchiveTest, SavingAgainDoesNotRepeatTheDomainNames) {
    auto doc = NewDoc();
    doc->AddDomainByName("Alpha");
    doc->AddDomainByName("Beta");
    doc->m_domainNames.Add("Gamma");
    Save(*doc);
    Save(*doc);
    const Bytes bytes = Save(*doc);
    Publish("twice", bytes, Describe(*doc, false));
    ASSERT_EQ(doc->m_domainNames.GetSize(), 2);

    auto loaded = NewDoc();
    loaded->m_domainNames.Add("Left over");
    Load(*loaded, bytes);
    ASSERT_EQ(loaded->m_domainNames.GetSize(), 2);
    EXPECT_STREQ(loaded->m_domainNames[0], "Alpha");
    EXPECT_STREQ(loaded->m_domainNames[1], "Beta");
}

// Saved before a view made the areas: two background entries, no rectangles; loading
// leaves the other entries and makes no areas.
TEST_F(DocArchiveTest, BeforeTheViewTwoBackgroundEntriesAndNoAreas) {
    auto doc = NewDoc();
    doc->m_title = "Map";
    const Bytes bytes = Save(*doc);
    Publish("bare", bytes, Describe(*doc, false));
    // Title: length byte and 3 characters; tracker 16 bytes, style 4, two words.
    const size_t at = 1 + 3 + 16 + 4 + 2 + 2;
    ASSERT_GT(bytes.size(), at + 4);
    EXPECT_EQ(bytes[at], 2);
    EXPECT_EQ(bytes[at + 1] | bytes[at + 2] | bytes[at + 3], 0);

    auto loaded = NewDoc();
    for (int i = 2; i < DOC_BG_ENTRIES; ++i) {
        loaded->m_bgMode[i] = 9;
        loaded->m_bgHatch[i] = 9;
        loaded->m_areaOrder[i] = 9;
    }
    loaded->m_loadedAreaRects.Add(CRect(1, 2, 3, 4));
    Load(*loaded, bytes);
    for (int i = 2; i < DOC_BG_ENTRIES; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded->m_bgMode[i], 9);
        EXPECT_EQ(loaded->m_bgHatch[i], 9);
        EXPECT_EQ(loaded->m_areaOrder[i], 9);
    }
    EXPECT_EQ(loaded->m_loadedAreaRects.GetSize(), 0) << "emptied first";
    EXPECT_EQ(loaded->m_areas.GetCount(), 0);
}

// Without domains there is no zoom or centre: the legend range count follows the
// count of names at once, and loading leaves the saved zoom and centre alone.
TEST_F(DocArchiveTest, WithoutDomainsNoZoomOrCentre) {
    auto doc = NewDoc();
    doc->m_title = "";
    doc->m_engineMap.m_zoom = 3.0;
    doc->m_legendRanges = 4;
    const Bytes bytes = Save(*doc);
    const size_t names = 1 + 16 + 4 + 2 + 2 + 4 + 2 * 12 + 2;
    ASSERT_GT(bytes.size(), names + 8);
    EXPECT_EQ(bytes[names] | bytes[names + 1] | bytes[names + 2] | bytes[names + 3], 0);
    EXPECT_EQ(bytes[names + 4], 4) << "the legend ranges follow the name count";

    auto loaded = NewDoc();
    loaded->m_savedZoom = 42.0;
    loaded->m_savedCentreX = 43.0;
    loaded->m_savedCentreY = 44.0;
    Load(*loaded, bytes);
    EXPECT_EQ(loaded->m_domainNames.GetSize(), 0);
    EXPECT_EQ(loaded->m_savedZoom, 42.0);
    EXPECT_EQ(loaded->m_savedCentreX, 43.0);
    EXPECT_EQ(loaded->m_savedCentreY, 44.0);
    EXPECT_EQ(loaded->m_legendRanges, 4);
}

TEST_F(DocArchiveTest, TheDataTableSwitchAlwaysReadsBackOff) {
    for (BOOL stored : {0, 1}) {
        SCOPED_TRACE(stored);
        auto doc = NewDoc();
        doc->m_useDataTable = stored;
        auto loaded = NewDoc();
        loaded->m_useDataTable = 7;
        Load(*loaded, Save(*doc));
        EXPECT_EQ(loaded->m_useDataTable, 0);
    }
}

TEST_F(DocArchiveTest, ZoomFactorsAreClampedWhenLoaded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char *label;
        double in, out, loadedIn, loadedOut;
    } cases[] = {
        {"in range", 1.5, 0.75, 1.5, 0.75}, {"too large", 12.0, 0.001, 9.99, 0.01},
        {"too small", 0.5, 2.0, 1.0, 1.0},  {"at the limits", 9.99, 0.01, 9.99, 0.01},
        {"no number", nan, nan, 1.0, 0.01},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto doc = NewDoc();
        doc->m_zoomState->m_zoomInFactor = c.in;
        doc->m_zoomState->m_zoomOutFactor = c.out;
        const Bytes bytes = Save(*doc);
        if (c.in == 12.0) Publish("clamp", bytes, Describe(*doc, false));
        auto loaded = NewDoc();
        Load(*loaded, bytes);
        EXPECT_EQ(loaded->m_zoomState->m_zoomInFactor, c.loadedIn);
        EXPECT_EQ(loaded->m_zoomState->m_zoomOutFactor, c.loadedOut);
    }
}

// No map is saved with a zoom that is not above 0 or a centre that is no number; the
// engine would be handed them by the view.
TEST_F(DocArchiveTest, AZoomOrCentreThatIsNoNumberIsRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    const struct {
        double zoom, x, y;
        bool loads;
    } cases[] = {
        {2.0, 10.0, 20.0, true},   {1e300, -1e300, 1e300, true}, {0.0, 10.0, 20.0, false},
        {-1.0, 10.0, 20.0, false}, {nan, 10.0, 20.0, false},     {inf, 10.0, 20.0, false},
        {1.0, nan, 20.0, false},   {1.0, 10.0, -inf, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.x << " " << c.y);
        auto doc = NewDoc();
        doc->AddDomainByName("Alpha");
        doc->m_engineMap.m_zoom = c.zoom;
        doc->m_engineMap.m_centreX = c.x;
        doc->m_engineMap.m_centreY = c.y;
        auto loaded = NewDoc();
        EXPECT_EQ(LoadOutcome(*loaded, Save(*doc)),
                  c.loads ? "" : "archive " + std::to_string(CArchiveException::genericException));
    }
}

// The map name is the archive's first field: its length prefix is the first bytes.
TEST_F(DocArchiveTest, StringLengthPrefixes) {
    const struct {
        int length;
        std::vector<BYTE> prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        auto doc = NewDoc();
        doc->m_title = CString('m', c.length);
        const Bytes bytes = Save(*doc);
        ASSERT_GT(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix);
        EXPECT_EQ(bytes[c.prefix.size()], c.length > 0 ? 'm' : 0) << "the characters follow";
        if (c.length == 254 || c.length == 255)
            Publish("title" + std::to_string(c.length), bytes, Describe(*doc, false));
        auto loaded = NewDoc();
        Load(*loaded, bytes);
        EXPECT_EQ(loaded->m_title.GetLength(), c.length);
        EXPECT_EQ(loaded->m_title, doc->m_title);
    }
}

// ==== Counts beyond the arrays, damaged and short archives ==============================

// A main part written by hand up to a count, with as many entries after it as the
// count says, so that a loader without limits would write past its arrays.
struct HandMade {
    DWORD entries = 5, ranges = 6, blocks = 3, rects = 3;

    void Write(CArchive &ar) const {
        ar << CString("Hand");
        ar << RECT{0, 0, 0, 0} << static_cast<DWORD>(0) << static_cast<WORD>(0) << static_cast<WORD>(1);
        ar << entries;
        for (DWORD i = 0; i < entries; ++i)
            ar << static_cast<WORD>(7) << static_cast<WORD>(7) << static_cast<DWORD>(0x777777)
               << static_cast<LONG>(7);
        ar << static_cast<WORD>(0) << static_cast<DWORD>(0);  // switch, no names
        ar << ranges;
        for (DWORD i = 0; i < ranges; ++i) ar << static_cast<DWORD>(0x777777);
        ar << static_cast<DWORD>(0) << static_cast<WORD>(1) << static_cast<WORD>(0);
        ar << blocks;
        CGridTextBlock block;
        for (DWORD i = 0; i < blocks; ++i) block.Serialize(ar);
        ar << static_cast<DWORD>(100) << static_cast<DWORD>(100);
        ar << rects;
        for (DWORD i = 0; i < rects; ++i)
            ar << static_cast<LONG>(7) << static_cast<LONG>(7) << static_cast<LONG>(7)
               << static_cast<LONG>(7);
        for (DWORD i = 0; i < rects; ++i) ar << static_cast<WORD>(7);
        ar << static_cast<DWORD>(7) << static_cast<DWORD>(0) << 0.0 << 0.0;  // preset, no styles, highlight
        // The rest of the archive from a fresh map.
        COrsyleDoc rest;
        CDataTable table;
        table.Serialize(ar);
        rest.m_graticule.Serialize(ar);
        rest.SerializeView(ar);
        rest.SerializeAnnotations(ar);
    }
};

TEST_F(DocArchiveTest, CountsBeyondTheArraysAreRefusedBeforeAnythingIsWritten) {
    {
        SCOPED_TRACE("every count at its limit loads");
        HandMade at;
        at.ranges = 16;
        at.rects = 5;
        auto doc = NewDoc();
        EXPECT_EQ(LoadOutcome(*doc, Written([&](CArchive &ar) { at.Write(ar); })), "");
        EXPECT_EQ(doc->m_bgHatch[4], 7);
        EXPECT_EQ(doc->m_legendRanges, 16);
        EXPECT_EQ(doc->m_areaShown[4], 7);
        EXPECT_EQ(doc->m_loadedAreaRects.GetSize(), 5);
    }
    const std::string refused = "archive " + std::to_string(CArchiveException::genericException);
    {
        SCOPED_TRACE("six background entries");
        HandMade hm;
        hm.entries = 6;
        auto doc = NewDoc();
        doc->m_domainCount = 5;
        EXPECT_EQ(LoadOutcome(*doc, Written([&](CArchive &ar) { hm.Write(ar); })), refused);
        EXPECT_EQ(doc->m_domainCount, 5);
        for (int i = 0; i < DOC_BG_ENTRIES; ++i) EXPECT_EQ(doc->m_bgHatch[i], -1) << i;
    }
    {
        SCOPED_TRACE("seventeen legend colours");
        HandMade hm;
        hm.ranges = 17;
        auto doc = NewDoc();
        const int ranges = doc->m_legendRanges;
        EXPECT_EQ(LoadOutcome(*doc, Written([&](CArchive &ar) { hm.Write(ar); })), refused);
        EXPECT_EQ(doc->m_legendColorCount, DOC_LEGEND_COLORS);
        EXPECT_EQ(doc->m_legendRanges, ranges);
        EXPECT_NE(doc->m_legendColors[0].b, 0x77);
    }
    {
        SCOPED_TRACE("four text blocks");
        HandMade hm;
        hm.blocks = 4;
        auto doc = NewDoc();
        EXPECT_EQ(LoadOutcome(*doc, Written([&](CArchive &ar) { hm.Write(ar); })), refused);
        EXPECT_EQ(doc->m_textBlocks.GetCount(), 3);
    }
    {
        SCOPED_TRACE("six area rectangles");
        HandMade hm;
        hm.rects = 6;
        auto doc = NewDoc();
        doc->m_layoutPreset = 4;
        EXPECT_EQ(LoadOutcome(*doc, Written([&](CArchive &ar) { hm.Write(ar); })), refused);
        EXPECT_EQ(doc->m_layoutPreset, 4);
        for (int i = 0; i < DOC_BG_ENTRIES; ++i) EXPECT_EQ(doc->m_areaShown[i], 1) << i;
        EXPECT_EQ(doc->m_loadedAreaRects.GetSize(), 0);
    }
    {
        SCOPED_TRACE("a name count the archive cannot hold");
        auto doc = NewDoc();
        Bytes bytes = Written([](CArchive &ar) { HandMade().Write(ar); });
        const size_t names = 1 + 4 + 16 + 4 + 2 + 2 + 4 + 5 * 12 + 2;
        bytes[names] = bytes[names + 1] = bytes[names + 2] = bytes[names + 3] = 0xFF;
        EXPECT_EQ(LoadOutcome(*doc, bytes), "archive " + std::to_string(CArchiveException::endOfFile));
    }
}

// The annotation part: anchor records are read whole; a frame of another class or
// schema, or one whose child reference names no object, is refused.
TEST_F(DocArchiveTest, TheAnnotationPartRefusesWhatItCannotRead) {
    const auto part = [](DWORD anchors, WORD tag, WORD schema, const char *name, WORD children) {
        return Written([=](CArchive &ar) {
            // A count beyond what can be written says so and comes with two records.
            ar << anchors;
            for (DWORD i = 0; i < anchors && i < 2; ++i)
                ar << static_cast<DWORD>(i + 1) << 1.0 << 2.0 << 3.0 << 4.0;
            ar << tag << schema << static_cast<WORD>(std::strlen(name));
            ar.Write(name, static_cast<UINT>(std::strlen(name)));
            for (int i = 0; i < 4; ++i) ar << static_cast<LONG>(i);
            ar << static_cast<DWORD>(0) << static_cast<DWORD>(1) << static_cast<DWORD>(0)
               << static_cast<LONG>(0) << static_cast<LONG>(0);
            ar << children;
            ar << static_cast<LONG>(11) << static_cast<LONG>(22) << static_cast<DWORD>(33);
        });
    };
    const struct {
        const char *label;
        Bytes bytes;
        int cause;  // -1: loads
    } cases[] = {
        {"two anchors", part(2, 0x8000, 1, "WGraphicFrame", 0), -1},
        {"no anchors", part(0, 0x8000, 1, "WGraphicFrame", 0), -1},
        {"a child reference to nothing", part(0, 0x8000, 1, "WGraphicFrame", 1), CArchiveException::badIndex},
        {"another class", part(0, 0x8000, 1, "WGraphicGroup", 0), CArchiveException::badClass},
        {"a longer name", part(0, 0x8000, 1, "WGraphicFrameX", 0), CArchiveException::badClass},
        {"a later schema", part(0, 0x8000, 2, "WGraphicFrame", 0), CArchiveException::badSchema},
        {"a back reference", part(0, 0x0001, 1, "WGraphicFrame", 0), CArchiveException::badIndex},
        {"anchors beyond the end", part(0x10000000, 0x8000, 1, "WGraphicFrame", 0),
         CArchiveException::endOfFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        auto doc = NewDoc();
        WGraphicFrame *old = doc->m_annotationLayer.m_annotations;
        int cause = -1;
        try {
            CMemFile file(const_cast<BYTE *>(c.bytes.data()), static_cast<UINT>(c.bytes.size()));
            CArchive ar(&file, CArchive::load);
            doc->SerializeAnnotations(ar);
        } catch (const CArchiveException &e) {
            cause = e.m_cause;
        }
        EXPECT_EQ(cause, c.cause);
        if (c.cause < 0) {
            EXPECT_NE(doc->m_annotationLayer.m_annotations, old);
            EXPECT_EQ(doc->m_annotationLayer.m_annotations->m_pair[1], 22);
            EXPECT_EQ(doc->m_annotationLayer.m_annotations->m_value, 33u);
        } else {
            EXPECT_EQ(doc->m_annotationLayer.m_annotations, old)
                << "the frame is replaced only by a whole one";
        }
    }
}

// `sample` of the positions 0 .. n-1 spread evenly over them (all n in the long run):
// the start of the order that takes every k-th position from 0, then from 1, and so on.
std::vector<size_t> CampaignPositions(size_t n, int sample) {
    const size_t wanted = std::min(n, static_cast<size_t>(testsupport::CampaignCases(sample, static_cast<int>(n))));
    const size_t stride = std::max<size_t>(1, n / std::max<size_t>(1, std::min(n, static_cast<size_t>(sample))));
    std::vector<size_t> order;
    for (size_t first = 0; first < stride && order.size() < wanted; ++first)
        for (size_t i = first; i < n && order.size() < wanted; i += stride) order.push_back(i);
    return order;
}

// Every shorter archive raises the archive exception (never a crash, never a partial
// success), and damage anywhere either raises it or loads a map that a view can bring
// back and draw. The suite cuts and damages the archive at a spread sample of its bytes;
// the long run at every byte, and then in 100,000 rounds that walk the positions again
// with a word at the position set to its extremes or a block cut or put in there, every
// other one damaged anywhere besides (testsupport/mutate.h).
TEST_F(DocArchiveTest, ShortAndDamagedArchivesRaiseTheArchiveException) {
    auto source = RichDoc();
    const Bytes bytes = Save(*source);
    ASSERT_GT(bytes.size(), 800u) << "every part has something in it";
    const std::string endOfFile = "archive " + std::to_string(CArchiveException::endOfFile);
    int wrong = 0;
    for (const size_t cut : CampaignPositions(bytes.size(), 40)) {
        const long length = static_cast<long>(cut);
        auto doc = NewDoc();
        const std::string outcome = LoadOutcome(*doc, bytes, length);
        if (outcome != endOfFile && ++wrong <= 5) ADD_FAILURE() << length << " bytes: " << outcome;
        EXPECT_HEAPS_SOUND(length << " bytes");
    }
    EXPECT_EQ(wrong, 0);

    int loadedWhole = 0, refused = 0;
    const auto judge = [&](const Bytes &damaged, const std::string &label) {
        auto doc = NewDoc();
        const std::string outcome = LoadOutcome(*doc, damaged);
        if (outcome.empty()) {
            ++loadedWhole;
            COrsyleView view;
            doc->AddView(&view);
            view.OnInitialUpdate();
            SurfaceDC surface(64, 48);
            CSize extent;
            doc->DrawForServer(surface.dc(), extent);
            doc->RemoveView(&view);
        } else if (outcome.compare(0, 8, "archive ") == 0)
            ++refused;
        else
            ADD_FAILURE() << label << ": " << outcome;
        EXPECT_HEAPS_SOUND(label);
    };
    for (const size_t at : CampaignPositions(bytes.size(), 40)) {
        for (BYTE value : {0x00, 0xFF, 0x80}) {
            if (bytes[at] == value) continue;
            Bytes damaged = bytes;
            damaged[at] = value;
            judge(damaged, "byte " + std::to_string(at) + " = " + std::to_string(value));
        }
    }
    const int rounds = testsupport::CampaignCases(20, 100000);
    for (int k = 0; k < rounds; ++k) {
        testsupport::CaseRng rng(static_cast<uint64_t>(k));
        Bytes damaged = bytes;
        const size_t at = static_cast<size_t>(k) % bytes.size();
        switch (k / bytes.size() % 3) {
            case 0: {  // a count, length or size there at its extremes
                const size_t width = rng() % 2 ? 4 : 2;
                if (at + width > damaged.size()) break;
                uint32_t v = 0;
                for (size_t i = 0; i < width; ++i) v |= uint32_t(damaged[at + i]) << (8 * i);
                v = testsupport::BoundaryValue(rng, v);
                for (size_t i = 0; i < width; ++i) damaged[at + i] = static_cast<BYTE>(v >> (8 * i));
                break;
            }
            case 1: {  // a block cut out there
                const size_t end = std::min(damaged.size(), at + 1 + rng.Below(16));
                damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(at),
                              damaged.begin() + static_cast<std::ptrdiff_t>(end));
                break;
            }
            default: {  // random bytes put in there
                Bytes block(1 + rng.Below(16));
                for (BYTE &b : block) b = static_cast<BYTE>(rng());
                damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
                break;
            }
        }
        if (k % 2) testsupport::Mutate(damaged, rng);
        judge(damaged, "round " + std::to_string(k) + " at byte " + std::to_string(at));
    }
    EXPECT_GT(loadedWhole, 0);
    EXPECT_GT(refused, 0);
}

// Archives written by docarchive_check.py from the format description alone.
TEST_F(DocArchiveTest, LoadsArchivesWrittenFromTheFormat) {
    const std::string folder = doctest::WorkDir() + "\\written";
    for (const char *name : {"py_full", "py_bare"}) {
        SCOPED_TRACE(name);
        Bytes bytes, expect;
        ASSERT_TRUE(ReadFile(folder + "\\" + name + ".bin", &bytes))
            << "docarchive_check.py write has not run into " << folder;
        ASSERT_TRUE(ReadFile(folder + "\\" + name + ".expect", &expect));
        auto doc = NewDoc();
        ULONGLONG left = 99;
        Load(*doc, bytes, -1, &left);
        EXPECT_EQ(left, 0u);
        ExpectSameDescription(ReadDescription(expect), Describe(*doc, true));
    }
}

// ==== The view brings a loaded map back ==================================================

const int kPageWidth = 600, kPageHeight = 500;

// The base domain on the shipped world overlay with its index files (so that the
// map-object fill reaches every region), the engine's fonts and style sheet,
// documents with a view (without a window, as the hidden view of an embedding) and
// their pictures.
class LoadedMapTest : public DocArchiveTest {
protected:
    void SetUp() override {
        doctest::DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        UseShippedWorld();
        WriteDomainSection("Alpha", "");
        CRegistryDomain::FlushIndexCache();
        AppGetOverlayRegistry().FindDomain(base_.c_str());
        AppGetOverlayRegistry().FindDomain("Alpha");
        prefs().SetMapObjectBackground(kFill);
    }
    void TearDown() override {
        doctest::ForgetEngineFiles();
        DocEnvironment::TearDown();
    }

    static const COLORREF kFill = RGB(60, 180, 75);

    struct Viewed {
        std::unique_ptr<COrsyleDoc> doc = NewDoc();
        COrsyleView *view = new COrsyleView;
        Viewed() { doc->AddView(view); }
        ~Viewed() {
            doc->RemoveView(view);
            delete view;
        }
    };

    // What the server item draws for a container.
    static std::vector<COLORREF> Picture(COrsyleDoc &doc) {
        SurfaceDC surface(kPageWidth, kPageHeight);
        CSize extent;
        // The container's rectangle, as the class library sets it up before the item draws.
        SetMapMode(surface.hdc(), MM_ANISOTROPIC);
        SetViewportExtEx(surface.hdc(), kPageWidth, kPageHeight, nullptr);
        doc.DrawForServer(surface.dc(), extent);
        EXPECT_EQ(extent, CSize(kPageWidth, kPageHeight));
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x) pixels.push_back(surface.surface().pixel(x, y));
        return pixels;
    }

    static int Differing(const std::vector<COLORREF> &a, const std::vector<COLORREF> &b) {
        if (a.size() != b.size()) return -1;
        int n = 0;
        for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
        return n;
    }
};

TEST_F(LoadedMapTest, TheLoadedMapShowsTheSamePicture) {
    Viewed first;
    first.view->OnInitialUpdate();
    first.doc->RunMapWizard();
    ASSERT_GT(first.doc->m_engineMap.m_overlayCount, 0) << "the world overlay could not be read";
    first.doc->m_engineMap.m_zoom = 2.0;
    first.doc->m_engineMap.m_centreX = 45.0;
    first.doc->m_engineMap.m_centreY = 10.0;
    const std::vector<COLORREF> picture = Picture(*first.doc);
    // Saved more than once, as a container does.
    Save(*first.doc);
    const Bytes bytes = Save(*first.doc);
    Publish("wizard", bytes, Describe(*first.doc, false));

    Viewed second;
    Load(*second.doc, bytes);
    second.view->OnInitialUpdate();
    COrsyleDoc &d = *second.doc;
    EXPECT_EQ(doctest::Selected(d), std::vector<std::string>{base_}) << "each domain once";
    EXPECT_EQ(d.m_domainCount, 1);
    EXPECT_EQ(d.m_domainNames.GetSize(), 0) << "used up";
    EXPECT_EQ(d.m_useDataTable, 1);
    EXPECT_GT(d.m_engineMap.m_overlayCount, 0) << "on the map";
    EXPECT_EQ(d.m_engineMap.m_zoom, 2.0);
    EXPECT_EQ(d.m_engineMap.m_centreX, 45.0);
    EXPECT_EQ(d.m_engineMap.m_centreY, 10.0);
    ASSERT_EQ(d.m_areas.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.m_areas.GetAt(i)->m_rect, first.doc->m_areas.GetAt(i)->m_rect) << i;

    const std::vector<COLORREF> again = Picture(d);
    EXPECT_EQ(Differing(picture, again), 0);
    // Not two empty pictures: the world's regions are drawn with the map-object fill.
    int filled = 0;
    for (COLORREF c : picture) filled += c == kFill;
    EXPECT_GT(filled, 20000);
}

// Whatever zoom and centre a map was saved with, the engine draws it again.
TEST_F(LoadedMapTest, ExtremeZoomAndCentreDrawAgain) {
    Viewed first;
    first.view->OnInitialUpdate();
    first.doc->RunMapWizard();
    for (double zoom : {1e300, 1e-300}) {
        SCOPED_TRACE(zoom);
        first.doc->m_engineMap.m_zoom = zoom;
        first.doc->m_engineMap.m_centreX = 1e300;
        first.doc->m_engineMap.m_centreY = -1e300;
        Viewed second;
        Load(*second.doc, Save(*first.doc));
        second.view->OnInitialUpdate();
        EXPECT_EQ(second.doc->m_engineMap.m_zoom, zoom);
        Picture(*second.doc);
    }
}

// A map laid out by hand comes back with its own rectangles; one without a saved
// name list is left as loaded, and an unknown name selects nothing.
TEST_F(LoadedMapTest, HandMadeLayoutAndUnknownNames) {
    Viewed first;
    first.view->OnInitialUpdate();
    first.doc->AddDomainByName("Alpha");
    for (int i = 0; i < 3; ++i)
        first.doc->m_areas.GetAt(i)->m_rect = CRect(10 * i, 20 * i, 10 * i + 90, 20 * i + 80);
    first.doc->m_layoutPreset = 0;
    first.doc->m_pageWidth = kPageWidth;
    first.doc->m_pageHeight = kPageHeight;
    Bytes bytes = Save(*first.doc);

    Viewed second;
    Load(*second.doc, bytes);
    second.doc->m_domainNames.Add("Nowhere");
    second.view->OnInitialUpdate();
    EXPECT_EQ(doctest::Selected(*second.doc), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(second.doc->m_domainCount, 1);
    ASSERT_EQ(second.doc->m_areas.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(second.doc->m_areas.GetAt(i)->m_rect, CRect(10 * i, 20 * i, 10 * i + 90, 20 * i + 80)) << i;

    Viewed fresh;
    fresh.doc->m_useDataTable = 0;
    fresh.view->OnInitialUpdate();
    EXPECT_EQ(fresh.doc->m_domainCount, 0);
    EXPECT_EQ(fresh.doc->m_useDataTable, 1);
}

}  // namespace
