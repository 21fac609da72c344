// The map document's construction from the preferences, its default legend
// renditions, its annotation layer and undo history, and its destruction; the zoom
// record, text blocks and graticule records it is made of.
#include "app/orsyledoc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "app/tests/doctestenv.h"

namespace {

using doctest::DocEnvironment;

// Adds nothing to DocEnvironment; it only gives the tests below a suite name of their own while
// they use the fixture's prefs() and base_.
class OrsyleDocTest : public DocEnvironment {};

// The flag takes part in the comparison, so a black marked REND_COLOR_SET and a black with another
// flag do not match, though their r, g and b agree.
bool SameColor(const RendColor &c, int r, int g, int b, int flag) {
    return c.r == r && c.g == g && c.b == b && c.flag == flag;
}

// Checks each kind before the static_cast that relies on it and gives null for anything that is
// not a leaf with an area fill. The result points at the leaf's own descriptor, not a copy, so it
// must not outlive the document that holds the leaf. Callers assert it is not null before they
// read it.
const AreaRend *LeafFill(RenditionBase *r) {
    if (r == nullptr || r->m_kind != REND_LEAF) return nullptr;
    auto *leaf = static_cast<LeafRendition *>(r);
    if (leaf->m_desc == nullptr || leaf->m_desc->m_kind != REND_DESC_AREA) return nullptr;
    return static_cast<const AreaRend *>(leaf->m_desc);
}

TEST_F(OrsyleDocTest, ConstructionTakesThePreferences) {
    // The document reads the preferences while it is constructed, so they have to be set first.
    // Each of these values differs from the default checked in ConstructionDefaults, so a
    // preference that was ignored would show.
    prefs().SetInt(PREF_LEGEND_RANGE, 9);
    prefs().SetInt(PREF_DECIMAL_PLACES, 3);
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 0);
    prefs().SetInt(PREF_DIMENSION, 0);
    prefs().SetInt(PREF_DISTANCE_UNIT, 2);
    prefs().SetInt(PREF_ZOOM_IN, 250);
    prefs().SetInt(PREF_ZOOM_OUT, 40);
    // Unequal channels make a swap of red, green and blue visible: colour 5 is (5, 10, 15).
    for (int i = 0; i < 16; ++i) prefs().SetColor(i, RGB(i, 2 * i, 3 * i));
    prefs().SetTitleBackground(RGB(1, 2, 3));
    prefs().SetLegendBackground(RGB(4, 5, 6));
    prefs().SetMapBackground(RGB(7, 8, 9));
    prefs().SetMapObjectBackground(RGB(10, 11, 12));
    prefs().SetHighlightColor(RGB(13, 14, 15));

    auto doc = std::make_unique<COrsyleDoc>();
    EXPECT_EQ(doc->m_legendRanges, 9);
    EXPECT_EQ(doc->m_decimals, 3);
    EXPECT_EQ(doc->m_useSampleData, 0);
    // The preference counts from 0 and the document from 1: the 0 set above becomes 1, and the
    // default of 2 in the next test comes from a stored 1.
    EXPECT_EQ(doc->m_dimension, 1) << "the preference plus 1";
    EXPECT_EQ(doc->m_distanceUnit, 2);
    // The preferences hold percentages and the zoom record holds factors: 250 becomes 2.5 and 40
    // becomes 0.4.
    EXPECT_DOUBLE_EQ(doc->m_zoomState->m_zoomInFactor, 2.5);
    EXPECT_DOUBLE_EQ(doc->m_zoomState->m_zoomOutFactor, 0.4);
    EXPECT_DOUBLE_EQ(doc->m_zoomState->m_zoom, 1.0);
    EXPECT_EQ(doc->m_legendColorCount, 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc->m_legendDefaults[i], RGB(i, 2 * i, 3 * i));
        EXPECT_TRUE(SameColor(doc->m_legendColors[i], i, 2 * i, 3 * i, REND_COLOR_SET));
    }
    // This order is the index order of m_bgColor: title, legend, map, map object, highlight. Code
    // that uses an index into the m_bg arrays depends on it; index 4 is the highlight.
    const COLORREF backgrounds[5] = {RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12),
                                     RGB(13, 14, 15)};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc->m_bgColor[i], backgrounds[i]);
        EXPECT_EQ(doc->m_bgMode[i], 2);
        EXPECT_EQ(doc->m_bgHatch[i], -1);
        EXPECT_EQ(doc->m_areaOrder[i], i);
        EXPECT_EQ(doc->m_areaShown[i], 1);
    }
    // The highlight colour is kept twice, as a COLORREF in m_bgColor[4] and as a RendColor here,
    // and both must come from the same preference.
    EXPECT_TRUE(SameColor(doc->m_highlight, 13, 14, 15, REND_COLOR_SET));
    EXPECT_EQ(doc->m_title, CString(LoadStr(IDS_DOC_MAP_TITLE)));
    // Without this check the comparison above would also pass if the string resource could not be
    // loaded and both sides were empty.
    EXPECT_FALSE(doc->m_title.IsEmpty());
}

// Every setting a new map starts with, beside those from the preferences; the ones
// the document leaves to others start at values that do no harm when read early.
TEST_F(OrsyleDocTest, ConstructionDefaults) {
    // No preference is set in this test, so the rows marked "(default)" and the two zoom factor
    // rows show what the document gets from untouched preferences.
    auto doc = std::make_unique<COrsyleDoc>();
    // Integers and doubles are all widened to double so that one loop can check them; integers of
    // this size convert exactly. The values are copied when the table is built, so the rows show
    // the state straight after construction.
    struct {
        const char *name;
        double actual, expected;
    } const cases[] = {
        {"m_minAreaSize", double(doc->m_minAreaSize), 10},
        {"m_legendLaidOut", double(doc->m_legendLaidOut), 0},
        {"m_setUpCount", double(doc->m_setUpCount), 0},
        {"m_toolMode", double(doc->m_toolMode), 0},
        {"m_selectedArea", double(doc->m_selectedArea), -1},
        {"m_measureRedraw", double(doc->m_measureRedraw), 0},
        {"m_maxLegendBox", double(doc->m_maxLegendBox), 15},
        {"m_showNoDataEntry", double(doc->m_showNoDataEntry), 1},
        {"m_dataCategorical", double(doc->m_dataCategorical), 0},
        {"m_dataDlgWidth", double(doc->m_dataDlgWidth), 300},
        {"m_dataDlgHeight", double(doc->m_dataDlgHeight), 250},
        {"m_auxWord", double(doc->m_auxWord), 0},
        {"m_domainCount", double(doc->m_domainCount), 0},
        {"m_legendRanges (default)", double(doc->m_legendRanges), 6},
        {"m_symbolCount", double(doc->m_symbolCount), 6},
        {"m_legendStyle", double(doc->m_legendStyle), 0},
        {"m_minFontHeight", doc->m_minFontHeight, 0.0001},
        {"m_useDataTable", double(doc->m_useDataTable), 1},
        {"m_decimals (default)", double(doc->m_decimals), 0},
        {"m_dataColumns", double(doc->m_dataColumns), 10},
        {"m_valueScale", doc->m_valueScale, 1.0},
        {"m_layoutPreset", double(doc->m_layoutPreset), 1},
        {"m_pageWidth", double(doc->m_pageWidth), 0},
        {"m_pageHeight", double(doc->m_pageHeight), 0},
        {"m_thematicShown", double(doc->m_thematicShown), 0},
        {"m_useSampleData (default)", double(doc->m_useSampleData), 1},
        {"m_dimension (default)", double(doc->m_dimension), 2},
        {"m_dataColumn", double(doc->m_dataColumn), 0},
        {"m_ipClosed", double(doc->m_ipClosed), 0},
        {"m_ipDeactivated", double(doc->m_ipDeactivated), 0},
        {"m_highlightX", doc->m_highlightX, 10000.0},
        {"m_highlightPending", double(doc->m_highlightPending), 1},
        {"m_distanceUnit (default)", double(doc->m_distanceUnit), 0},
        {"m_mapDrawn", double(doc->m_mapDrawn), 0},
        {"m_runWizard", double(doc->m_runWizard), 0},
        {"m_annotationMode", double(doc->m_annotationLayer.m_annotationMode), 8},
        {"m_pasteCount", double(doc->m_annotationLayer.m_pasteCount), 0},
        {"zoom-in factor (125 %)", doc->m_zoomState->m_zoomInFactor, 1.25},
        {"zoom-out factor (80 %)", doc->m_zoomState->m_zoomOutFactor, 0.8},
        // Left unset by the construction the document was modelled on.
        {"m_legendBoxSize", double(doc->m_legendBoxSize), 1},
        {"m_savedZoom", doc->m_savedZoom, 1.0},
        {"m_savedCentreX", doc->m_savedCentreX, 999.0},
        {"m_savedCentreY", doc->m_savedCentreY, 999.0},
        {"m_layoutWidth", double(doc->m_layoutWidth), 0},
        {"m_layoutHeight", double(doc->m_layoutHeight), 0},
        {"m_highlightY", doc->m_highlightY, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.actual, c.expected);
    }
    for (int i = 0; i < DOC_LEGEND_BOXES; ++i) {
        EXPECT_EQ(doc->m_legendBoxes[i].x, 0);
        EXPECT_EQ(doc->m_legendBoxes[i].y, 0);
    }
    EXPECT_EQ(doc->m_tracker.m_nStyle, 0u);
    EXPECT_EQ(doc->m_areas.GetCount(), 0);
    // The area list starts empty with room for three entries, whereas the text block list below
    // already holds its three blocks.
    EXPECT_EQ(doc->m_areas.GetCapacity(), 3);
    EXPECT_TRUE(doc->m_areas.Owns());
    EXPECT_EQ(doc->m_textBlocks.GetCount(), 3);
    EXPECT_TRUE(doc->m_textBlocks.Owns());
    EXPECT_NE(doc->m_dataTable, nullptr);
    EXPECT_EQ(doc->m_dataTable->GetRowCount(), 0);
    EXPECT_NE(doc->m_measure, nullptr);
    EXPECT_EQ(doc->m_pendingEdit, nullptr);
    EXPECT_EQ(doc->m_dataState, nullptr);
    EXPECT_EQ(doc->m_annotationLayer.m_pasteBlock, nullptr);
    // The selection keeps the address of a member of this same document, so it must not be used
    // once the document is gone.
    EXPECT_EQ(doc->m_selection.m_store, &doc->m_renditionStore);
    EXPECT_EQ(doc->m_selection.GetDomainCount(), 1) << "only the permanent null entry";
    EXPECT_EQ(doc->m_values.GetSize(), 0);
    EXPECT_EQ(doc->m_domainNames.GetSize(), 0);
    for (const TextRend &t : doc->m_textRend) {
        EXPECT_TRUE(SameColor(t.m_color, 0, 0, 0, 0));
        EXPECT_EQ(t.m_size, 8);
    }
}

TEST_F(OrsyleDocTest, ZoomFactorsAreClampedToTheirRanges) {
    // Zoom-in is held to 100..999 percent and zoom-out to 1..100 percent. So 50 in becomes 1.0 and
    // 2000 becomes 9.99, while 0 out becomes 0.01 and 500 becomes 1.0. The row 999 / 1 sits on the
    // limits and passes unchanged; negative values go to the lower limit.
    struct {
        int zoomIn, zoomOut;
        double in, out;
    } const cases[] = {
        {100, 100, 1.0, 1.0}, {50, 0, 1.0, 0.01},  {2000, 500, 9.99, 1.0},
        {999, 1, 9.99, 0.01}, {-5, -5, 1.0, 0.01},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoomIn << " / " << c.zoomOut);
        prefs().SetInt(PREF_ZOOM_IN, c.zoomIn);
        prefs().SetInt(PREF_ZOOM_OUT, c.zoomOut);
        // Constructed anew for each row, after the preferences are set, because the factors are
        // taken over during construction.
        COrsyleDoc doc;
        EXPECT_DOUBLE_EQ(doc.m_zoomState->m_zoomInFactor, c.in);
        EXPECT_DOUBLE_EQ(doc.m_zoomState->m_zoomOutFactor, c.out);
    }
}

// Entry 0 the highlight leaf, 1 the colour classes, 2 the style classes, 3 their
// combination; then one leaf per colour and one per style, each a class of its list.
TEST_F(OrsyleDocTest, DefaultRenditions) {
    prefs().SetHighlightColor(RGB(0, 40, 0));
    auto doc = std::make_unique<COrsyleDoc>();
    doc->m_bgHatch[4] = 3;  // after construction: must not change what was built
    CAppPtrArray<RenditionBase> &list = doc->m_renditionStore.m_renditions;
    // Four fixed entries, then the colour leaves at 4 to 19 and the style leaves at 20 to 25. The
    // positions matter, since the checks below find each leaf by its index; a wrong count ends the
    // test before any index is used.
    ASSERT_EQ(list.GetCount(), 4 + 16 + 6);
    // The store's list owns the renditions. The class lists and the combination point at the same
    // objects, so a leaf can be reached by several paths but may be deleted through only one.
    EXPECT_TRUE(list.Owns());

    const AreaRend *highlight = LeafFill(list[0]);
    ASSERT_NE(highlight, nullptr);
    EXPECT_TRUE(SameColor(highlight->m_color1, 0, 40, 0, REND_COLOR_SET));
    EXPECT_TRUE(SameColor(highlight->m_color2, 0, 0, 0, REND_COLOR_SET));
    // This is the value m_bgHatch[4] had during construction. A leaf that took its style only when
    // it was read would show the 3 written above.
    EXPECT_EQ(highlight->m_style, -1);
    EXPECT_EQ(doc->m_renditionStore.GetHighlightRendition(), list[0]);

    // The kinds are asserted before the casts below, because a static_cast to the wrong rendition
    // type would make every later read undefined.
    ASSERT_EQ(list[1]->m_kind, REND_CLASS_LIST);
    ASSERT_EQ(list[2]->m_kind, REND_CLASS_LIST);
    auto *colours = static_cast<ClassList *>(list[1]);
    auto *styles = static_cast<ClassList *>(list[2]);
    struct {
        const char *name;
        ClassList *classes;
        int count;
    } const lists[] = {{"colours", colours, 16}, {"styles", styles, 6}};
    // The two lists agree in every setting checked here except the number of classes.
    for (const auto &l : lists) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.classes->m_classCount, l.count);
        EXPECT_EQ(l.classes->m_listNumber, 2);
        EXPECT_EQ(l.classes->m_numeric, 1);
        EXPECT_EQ(l.classes->m_mode, 0);
        EXPECT_EQ(l.classes->m_classesSet, l.count);
    }
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(testing::Message() << "colour " << i);
        RenditionBase *leaf = list[4 + i];
        // The class must hold the very leaf that is in the store, not an equal copy, so that a
        // change to the leaf is seen through both. Colour 15, for example, is entry 19.
        EXPECT_EQ(colours->m_classes[i].m_child, leaf);
        const AreaRend *fill = LeafFill(leaf);
        ASSERT_NE(fill, nullptr);
        const RendColor &c = doc->m_legendColors[i];
        EXPECT_TRUE(SameColor(fill->m_color1, c.r, c.g, c.b, REND_COLOR_SET));
        EXPECT_TRUE(SameColor(fill->m_color2, c.r, c.g, c.b, REND_COLOR_SET));
        EXPECT_EQ(fill->m_style, -1);
    }
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(testing::Message() << "style " << i);
        RenditionBase *leaf = list[20 + i];
        EXPECT_EQ(styles->m_classes[i].m_child, leaf);
        const AreaRend *fill = LeafFill(leaf);
        ASSERT_NE(fill, nullptr);
        // The first colour is left unset because a style leaf does not supply it: in the
        // combination below, REND_ATTR_COLOR1 belongs to the colour slot alone.
        EXPECT_FALSE(RendColorIsSet(fill->m_color1));
        EXPECT_TRUE(SameColor(fill->m_color2, 0, 0, 0, REND_COLOR_SET));
        EXPECT_EQ(fill->m_style, i);
    }

    ASSERT_EQ(list[3]->m_kind, REND_COMBINING);
    auto *combined = static_cast<CombiningRendition *>(list[3]);
    EXPECT_EQ(combined->m_desc, nullptr);
    // The masks divide the fill between the slots without overlap: the first colour comes from the
    // colour class, the style and second colour from the style class. Colour 3 with style 2 thus
    // means the first colour of m_legendColors[3], style 2 and a black second colour. The colour
    // leaf's own second colour and its style of -1 are not asked for.
    EXPECT_EQ(combined->m_slots[0].m_child, colours);
    EXPECT_EQ(combined->m_slots[0].m_mask, REND_ATTR_COLOR1);
    EXPECT_EQ(combined->m_slots[1].m_child, styles);
    EXPECT_EQ(combined->m_slots[1].m_mask, REND_ATTR_STYLE | REND_ATTR_COLOR2);
    EXPECT_EQ(combined->m_slots[2].m_child, nullptr);
    EXPECT_EQ(combined->m_slots[2].m_mask, 0);
}

// The number of ranges belongs to the legend alone: the colour classes are always the
// 16 legend colours.
TEST_F(OrsyleDocTest, LegendRangeZeroStillBuildsSixteenColourClasses) {
    prefs().SetInt(PREF_LEGEND_RANGE, 0);
    auto doc = std::make_unique<COrsyleDoc>();
    // A stored 0 is taken as it is; unlike the zoom percentages it is not raised to a lower limit.
    EXPECT_EQ(doc->m_legendRanges, 0);
    CAppPtrArray<RenditionBase> &list = doc->m_renditionStore.m_renditions;
    ASSERT_EQ(list.GetCount(), 26);
    auto *colours = static_cast<ClassList *>(list[1]);
    EXPECT_EQ(colours->m_classCount, 16);
    for (int i = 0; i < 16; ++i) EXPECT_NE(colours->m_classes[i].m_child, nullptr) << i;
}

TEST_F(OrsyleDocTest, AnnotationLayerAndUndoHistory) {
    auto doc = std::make_unique<COrsyleDoc>();
    ASSERT_NE(doc->m_undo, nullptr);
    ASSERT_NE(doc->m_annotationLayer.m_docPart, nullptr);
    // The document's part, the frame and the selection must all share the document's one undo
    // list; a change recorded in another list would be out of reach of doc->m_undo.
    EXPECT_EQ(doc->m_annotationLayer.m_docPart->GetUndoList(), doc->m_undo);
    EXPECT_EQ(doc->m_undo->GetLimit(), 1);
    EXPECT_EQ(doc->m_undo->GetCount(), 0) << "the frame's first values are no undo step";
    EXPECT_TRUE(doc->m_annotationLayer.m_docPart->HasDependent(doc->m_annotationLayer.m_docPart))
        << "the document's part depends on itself";

    WGraphicFrame *frame = doc->m_annotationLayer.m_annotations;
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->m_value, 0xFFFFFFu);
    EXPECT_EQ(frame->m_pair[0], 200);
    EXPECT_EQ(frame->m_pair[1], 200);
    EXPECT_EQ(frame->GetChildCount(), 0);
    EXPECT_EQ(frame->GetUndoList(), doc->m_undo);
    EXPECT_TRUE(frame->HasDependent(doc->m_annotationLayer.m_docPart));

    WGraphicSelection *sel = doc->GetGraphicSelection();
    // Asking twice gives the same object, so state kept in the selection survives from one call to
    // the next.
    ASSERT_EQ(sel, doc->GetGraphicSelection());
    EXPECT_EQ(sel->GetRoot(), doc->m_annotationLayer.m_docPart);
    EXPECT_EQ(sel->GetRootGroup(), frame);
    EXPECT_EQ(sel->GetUndoList(), doc->m_undo);
    EXPECT_EQ(sel->GetCount(), 0);
    EXPECT_TRUE(sel->HasDependent(doc->m_annotationLayer.m_docPart));

    // One step at most: a second step drops the first, and undo puts the frame's
    // values back.
    doc->m_undo->AddTransaction(1);
    // SaveMember records the value the member has now, so it has to come before the assignment.
    // Saved afterwards, the new value would be recorded and undo would change nothing.
    frame->SaveMember(WFRAME_MEMBER_VALUE);
    frame->m_value = 5;
    // With a limit of 1, this step pushes out step 1 and its record of the frame's first value.
    // That is why m_value is still 5 after the undo below.
    doc->m_undo->AddTransaction(2);
    frame->SaveMember(WFRAME_MEMBER_PAIR);
    // The second save of the same member in one step must add no record, hence the record count of
    // 1 below.
    frame->SaveMember(WFRAME_MEMBER_PAIR);
    frame->m_pair[0] = 7;
    EXPECT_EQ(doc->m_undo->GetCount(), 1);
    ASSERT_NE(doc->m_undo->GetUndoStep(), nullptr);
    EXPECT_EQ(doc->m_undo->GetUndoStep()->m_commandId, 2);
    EXPECT_EQ(doc->m_undo->GetUndoStep()->GetRecordCount(), 1) << "a member is saved once per step";
    // Undo takes m_pair[0] from 7 back to 200. No step is left after that, so the next Undo
    // returns false, and Redo brings back the 7.
    EXPECT_TRUE(doc->m_undo->Undo());
    EXPECT_EQ(frame->m_pair[0], 200);
    EXPECT_EQ(frame->m_value, 5u);
    EXPECT_FALSE(doc->m_undo->Undo());
    EXPECT_TRUE(doc->m_undo->Redo());
    EXPECT_EQ(frame->m_pair[0], 7);
}

// A document whose view never came has no areas to delete, and still gives back its
// map's hold on the engine.
TEST_F(OrsyleDocTest, DestroyingADocumentThatNeverHadAViewReleasesTheEngine) {
    // The use count is shared by all documents in the process, so the absolute figures below hold
    // only if no other document is alive.
    ASSERT_EQ(ZrEngineUseCount(), 0);
    auto *doc = new COrsyleDoc;
    EXPECT_EQ(ZrEngineUseCount(), 1);
    EXPECT_NE(doc->m_engineMap.m_map, nullptr);
    EXPECT_EQ(doc->m_areas.GetCount(), 0);
    // Only the difference is compared, since the lock count belongs to the whole module and need
    // not start at zero.
    LONG locks = AfxOleGetLockCount();
    delete doc;
    EXPECT_EQ(ZrEngineUseCount(), 0);
    EXPECT_EQ(AfxOleGetLockCount(), locks - 2) << "the server document's lock and the map's own";
}

// Areas made by the view go with the document.
TEST_F(OrsyleDocTest, DestroyingADocumentDeletesItsAreas) {
    // Counts destructor calls in a variable of the test, which outlives the document. The document
    // deletes the areas through CLayoutArea pointers, so the count also depends on that class
    // having a virtual destructor.
    struct CountedArea : CLayoutArea {
        explicit CountedArea(int *deleted) : deleted_(deleted) {}
        ~CountedArea() override { ++*deleted_; }
        int *deleted_;
    };
    int deleted = 0;
    auto *doc = new COrsyleDoc;
    // The list takes ownership, so the test must not delete the areas itself. Three of them just
    // fill the list's initial capacity.
    for (int i = 0; i < 3; ++i) doc->m_areas.Add(new CountedArea(&deleted));
    delete doc;
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(ZrEngineUseCount(), 0);
}

// A new embedding is modified and waits for its verb to start the wizard; File > New's
// map is untouched (closed without a question) and asks for the wizard too.
TEST_F(OrsyleDocTest, NewEmbeddingAndNewDocumentBothAskForTheWizard) {
    {
        COrsyleDoc doc;
        EXPECT_TRUE(doc.OnNewDocument());
        EXPECT_FALSE(doc.IsModified()) << "nothing to save in a map nobody touched";
        EXPECT_EQ(doc.m_runWizard, 1) << "File > New starts the wizard";
    }
    // A compound file in memory stands for the container's storage, so nothing is written to disk.
    // Passing TRUE has the memory freed when the last reference to the lock bytes is released.
    ILockBytes *bytes = nullptr;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    IStorage *storage = nullptr;
    ASSERT_EQ(
        StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
        S_OK);
    {
        COrsyleDoc doc;
        EXPECT_TRUE(doc.OnNewEmbedding(storage));
        EXPECT_TRUE(doc.IsEmbedded());
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(doc.m_runWizard, 1);
    }
    // The test gives up its own references only after the inner block has destroyed the document
    // that worked on the storage.
    storage->Release();
    bytes->Release();
}

TEST_F(OrsyleDocTest, InPlaceFlagsAndTrackerOnDeactivation) {
    COrsyleDoc doc;
    // Construction leaves the style at 0, so a visible style is set first; otherwise the check
    // would pass without OnDeactivate doing anything.
    doc.m_tracker.m_nStyle = CRectTracker::dottedLine;
    doc.SetModifiedFlag(FALSE);
    doc.OnDeactivate();
    EXPECT_EQ(doc.m_tracker.m_nStyle, 0u) << "the area tracker is hidden";
    EXPECT_TRUE(doc.IsModified());
    // Cleared again so that the modified state checked below can only come from OnDeactivateUI.
    doc.SetModifiedFlag(FALSE);
    doc.OnDeactivateUI(FALSE);
    EXPECT_EQ(doc.m_ipDeactivated, 1);
    EXPECT_TRUE(doc.IsModified());
}

// The wizard's stand-in: Finish on the first page with the base domain and no data.
TEST_F(OrsyleDocTest, WizardSelectsTheBaseDomainAndSetsTheMapUp) {
    // The domain's section is written before the registry is asked for the domain, and both are
    // done before the document and its view exist.
    WriteDomainSection(base_, "");
    AppGetOverlayRegistry().FindDomain(base_.c_str());
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 1);
    doctest::ViewedDoc doc;
    // A marker value: a reset of the view during the wizard would overwrite the 3.0 that is
    // checked below.
    doc->m_engineMap.m_zoom = 3.0;
    doc->RunMapWizard();
    EXPECT_EQ(doctest::Selected(doc.doc()), std::vector<std::string>{base_});
    EXPECT_EQ(doc->m_domainCount, 1);
    EXPECT_EQ(doc->m_setUpCount, 2) << "the wizard's end and the selection of its domains";
    EXPECT_EQ(doc->m_useSampleData, 1) << "back to the preference";
    EXPECT_DOUBLE_EQ(doc->m_engineMap.m_zoom, 3.0) << "one domain: the view is not reset";
    EXPECT_TRUE(doc->IsModified());
    // Although the map is set up twice, the view is told once. The assertion also protects the
    // index in the next line.
    ASSERT_EQ(doc.view().hints.size(), 1u);
    EXPECT_EQ(doc.view().hints[0].hint, DOC_HINT_DOMAIN_ADDED);
}

TEST(ZoomStateTest, ApplyFactorClampsToTheLimits) {
    // The result is start times factor, held to 0.2..5.0: 4.0 x 1.5 is 6.0 and becomes 5.0, and
    // 0.3 x 0.5 is 0.15 and becomes 0.2. 2.0 x 1e308 overflows to infinity and ends at the upper
    // limit. NaN leaves the zoom as it was; it needs care of its own because every ordering
    // comparison with NaN is false, so a plain clamp could let it through.
    struct {
        double start, factor, expected;
    } const cases[] = {
        {1.0, 1.5, 1.5},  {4.0, 1.5, 5.0},   {0.3, 0.5, 0.2}, {2.0, 0.0, 0.2},
        {2.0, -1.0, 0.2}, {2.0, 1e308, 5.0}, {2.0, NAN, 2.0}, {0.2, 1.0 / 0.2, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " x " << c.factor);
        CZoomState z;
        EXPECT_DOUBLE_EQ(z.m_minZoom, 0.2);
        EXPECT_DOUBLE_EQ(z.m_maxZoom, 5.0);
        // A zoom record on its own starts with 1.5 and 0.75; a document replaces these with the
        // factors from its preferences, 1.25 and 0.8 by default.
        EXPECT_DOUBLE_EQ(z.m_zoomInFactor, 1.5);
        EXPECT_DOUBLE_EQ(z.m_zoomOutFactor, 0.75);
        z.m_zoom = c.start;
        z.ApplyFactor(c.factor);
        EXPECT_DOUBLE_EQ(z.m_zoom, c.expected);
    }
}

TEST_F(OrsyleDocTest, TextBlocksStartWithTheirDefaultLines) {
    auto doc = std::make_unique<COrsyleDoc>();
    // The position decides the role: block 0 is the title, 1 the legend and 2 the grid.
    auto *title = doc->m_textBlocks[0];
    auto *legend = doc->m_textBlocks[1];
    auto *grid = doc->m_textBlocks[2];
    ASSERT_EQ(title->GetLineCount(), 2);
    ASSERT_EQ(legend->GetLineCount(), 1);
    EXPECT_EQ(grid->GetLineCount(), 0);
    EXPECT_EQ(title->m_lines[0], CString(LoadStr(IDS_TEXT_TITLE_LINE1)));
    EXPECT_EQ(title->m_lines[1], CString(LoadStr(IDS_TEXT_TITLE_LINE2)));
    EXPECT_EQ(legend->m_lines[0], CString(LoadStr(IDS_TEXT_LEGEND_HEADING)));
    EXPECT_EQ(title->m_colors[0], RGB(255, 255, 255));
    EXPECT_EQ(title->m_colors[1], RGB(255, 0, 0));
    EXPECT_DOUBLE_EQ(title->m_yFractions[0], 0.1);
    EXPECT_DOUBLE_EQ(title->m_yFractions[1], 0.6);
    EXPECT_DOUBLE_EQ(legend->m_yFractions[0], 0.015);
    EXPECT_DOUBLE_EQ(legend->m_scales[0], 1.2);
    EXPECT_EQ(legend->m_alignments[0], 6);
    EXPECT_EQ(legend->m_labelColor, RGB(9, 0, 0));
    EXPECT_DOUBLE_EQ(legend->m_labelScale, 0.8);
    EXPECT_EQ(grid->m_labelColor, RGB(9, 0, 0));
    EXPECT_EQ(title->m_heights.GetSize(), 0) << "the view gives the first heights";
    const LOGFONT &f = legend->m_fonts[0];
    EXPECT_STREQ(f.lfFaceName, "Arial");
    EXPECT_EQ(f.lfOutPrecision, OUT_TT_PRECIS);
    EXPECT_EQ(f.lfQuality, PROOF_QUALITY);
    EXPECT_EQ(f.lfPitchAndFamily, 0x22);
    EXPECT_EQ(f.lfHeight, 0);
}

// A block written and read back is the same, byte fields travelling as 32 bits; a
// read replaces the lines.
TEST_F(OrsyleDocTest, TextBlockArchiveRoundTrip) {
    // A new title block already has its two default lines, which is why m_fonts[1] can be changed
    // below. The heights start empty, so the test adds one for each line.
    CTitleTextBlock written;
    written.m_heights.Add(12.5);
    written.m_heights.Add(7.25);
    written.m_fonts[1].lfItalic = 1;
    written.m_fonts[1].lfCharSet = 0xEE;
    written.m_labels.Add("one");
    // MFC archives write a string's length in one byte only when it is below 255, so 300
    // characters exercise the longer form.
    written.m_labels.Add(CString('x', 300));
    written.m_labelHeight = 3.5;
    CMemFile file;
    {
        // The block ends the archive's life before the file is rewound: its destructor flushes the
        // buffer, and without that the file could still lack some or all of the data.
        CArchive ar(&file, CArchive::store);
        written.Serialize(ar);
    }
    file.SeekToBegin();
    CGridTextBlock read;
    // Three old lines against two in the file: a read that appended would give five, and one that
    // only overwrote would leave the third behind.
    read.AddLine("old", 0, 0, 0, 0, 0);
    read.AddLine("older", 0, 0, 0, 0, 0);
    read.AddLine("oldest", 0, 0, 0, 0, 0);
    {
        CArchive ar(&file, CArchive::load);
        read.Serialize(ar);
        // A read that stopped short would leave bytes in the buffer, while one that went past the
        // end would throw an archive exception.
        EXPECT_TRUE(ar.IsBufferEmpty()) << "read exactly what was written";
    }
    ASSERT_EQ(read.GetLineCount(), 2);
    EXPECT_EQ(read.m_heights.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.m_lines[i], written.m_lines[i]);
        // All bytes of the LOGFONT count, including those after the end of the face name, so the
        // whole name array has to survive the trip.
        EXPECT_EQ(std::memcmp(&read.m_fonts[i], &written.m_fonts[i], sizeof(LOGFONT)), 0);
        EXPECT_EQ(read.m_colors[i], written.m_colors[i]);
        EXPECT_EQ(read.m_heights[i], written.m_heights[i]);
        EXPECT_EQ(read.m_yFractions[i], written.m_yFractions[i]);
        EXPECT_EQ(read.m_alignments[i], written.m_alignments[i]);
    }
    ASSERT_EQ(read.m_labels.GetSize(), 2);
    EXPECT_EQ(read.m_labels[1].GetLength(), 300);
    EXPECT_EQ(read.m_labelHeight, 3.5);
}

TEST(GraticuleTest, DefaultsAndDistance) {
    CGraticule g;
    EXPECT_EQ(g.m_automatic, 1);
    // The four values are joined with a bitwise or, so the result is 0 only if each of them is 0.
    EXPECT_EQ(g.m_frame | g.m_labels | g.m_parallels | g.m_meridians, 0);
    EXPECT_EQ(g.m_frameColor, 0xC0C0C0u);
    EXPECT_EQ(g.m_parallelColor, 255u);
    EXPECT_EQ(g.m_intervals[0], 2700);
    EXPECT_EQ(g.m_intervals[15], 1);
    EXPECT_EQ(g.m_subdivisions[0], 3);
    EXPECT_EQ(g.m_subdivisions[15], 1);
    EXPECT_EQ(g.Draw(nullptr, nullptr), 0);

    CDistanceMeasure m;
    EXPECT_DOUBLE_EQ(m.m_unitDivisor, 1.0);
    EXPECT_DOUBLE_EQ(m.m_kmPerMile, 1.609);
    // One degree on a sphere of radius 6400 km is about 111.70 km. The last two arguments are the
    // second point, as the check of (10, 20) against itself shows.
    EXPECT_NEAR(m.Distance(0, 0, 0, 1), 6400 * 3.14159265358979 / 180, 1e-6);
    // EXPECT_NEAR fails on NaN, so this also shows that half the circumference, about 20106 km,
    // comes out as a real number.
    EXPECT_NEAR(m.Distance(0, 0, 0, 180), 6400 * 3.14159265358979, 1e-6) << "antipodes give a number";
    EXPECT_NEAR(m.Distance(10, 20, 10, 20), 0.0, 1e-9);
    // The distance in kilometres is divided by m_unitDivisor, so a divisor of 1.609 turns the
    // 111.70 km into about 69.42 miles.
    m.m_unitDivisor = m.m_kmPerMile;
    EXPECT_NEAR(m.Distance(0, 0, 0, 1), 6400 * 3.14159265358979 / 180 / 1.609, 1e-6);
}

}  // namespace
