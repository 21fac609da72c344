/* The text toolbar's face-name and point-size boxes. Each is a combo box window and a
 * toolbar item at once; they show the face and size of the first selected annotation
 * text of the active map view and apply a chosen face or size to every selected text
 * as one undo step. The face-name box draws a picture of the face kind before each
 * name. */
#ifndef NORVA_APP_DIALOGS_FONTCOMBOS_H
#define NORVA_APP_DIALOGS_FONTCOMBOS_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "classlib/classlib.h"
#include "ui/framework/framework.h"

struct FaceInfo;
class COrsyleView;

/* A toolbar combo box whose items carry a face index and a face-kind picture. */
class CImageComboBox : public WNorvaToolBarCombo {
public:
    /* Item data of a listed face. */
    struct FacePair {
        int32_t face;
        int32_t image;  // position in the image list, kNoImage for none
    };
    enum { kNoImage = -1, kItemWidth = 175, kItemHeight = 16, kImageWidth = 20, kImageHeight = 12 };

    CImageComboBox();
    ~CImageComboBox() override;

    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    /* The two texts compared without regard to case over the shorter one's length. */
    int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) override;

    /* Lists the faces' names with their pictures; 0 when memory or an insertion fails. */
    BOOL FillFromFaces(const std::vector<FaceInfo *> &faces);
    /* The selected item's face index and text; -1 (text untouched) when none. */
    int GetSelectedFace(CString &rText) const;
    CString GetSelectedText() const;
    /* Selects the item named exactly so, or no item when there is none, unless the
     * selected item already has that text. */
    void SelectName(LPCSTR lpszName);

    /* The picture of a face: the device picture for device-resident faces, else one
     * by kind; kNoImage for a kind it has no picture of. */
    int ImageForFace(const FaceInfo &info) const;
    const FacePair *GetPair(int nIndex) const;
    const CImageList &GetImages() const { return m_images; }

protected:
    CImageList m_images;
    int m_imageIndex[3];  // of bitmaps 0x13, 0x12 and 0x11
    std::vector<FacePair> m_pairs;
};

/* What both boxes share: the screen faces, the dropped-down state, the selection of
 * the active map view and the change of its texts. */
class CTextFontCombo : public CImageComboBox {
public:
    CTextFontCombo();
    ~CTextFontCombo() override;

    /* Collects the screen faces, lists them and selects the first. */
    void FillFaces();
    void FreeFaces();

    BOOL OnDropDown() override;
    BOOL OnCloseUp() override;
    /* Enter, or a completed selection in the list, applies the box's value. */
    void OnEnterKey() override;
    virtual void ApplySelection();

    /* The map view of the frame the toolbar docks in, or null. */
    COrsyleView *GetActiveMapView() const;
    /* Gives every selected text the face (face flag set) or the point size, as one
     * undo step; 0 without a view or a selection. A size below 1 changes nothing. */
    int ApplyToSelection(int nFace, int nPoints, BOOL bFace);
    /* The first selected object's face or size when it is a text; 0 otherwise. */
    int GetSelectedTextFace(int *pFace, CString *pName) const;
    int GetSelectedTextSize(int *pPoints) const;

    BOOL IsDroppedDown() const { return m_droppedDown; }
    const std::vector<FaceInfo *> &GetFaces() const { return m_faces; }

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;

    std::vector<FaceInfo *> m_faces;  // owned
    BOOL m_droppedDown;
};

/* The face-name box, 33105. */
class CFontNameCombo : public CTextFontCombo {
public:
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override;
    void ApplySelection() override;
    void UpdateFromState() override;
};

/* The point-size box, 33106. */
class CFontSizeCombo : public CTextFontCombo {
public:
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override;
    void ApplySelection() override;
    void UpdateFromState() override;
};

/* Point size to the format size of a text whose vertical scale is given, and back;
 * a scale of 0 counts as 1 and a mirrored text's as its magnitude. */
int32_t FontComboFormatSize(int nPoints, float scale);
int FontComboPointSize(int32_t formatSize, float scale);

/* The toolbar definitions' factories for rows 33105 and 33106. */
WToolItem *CreateFontNameCombo();
WToolItem *CreateFontSizeCombo();

#endif
