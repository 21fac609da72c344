/* Face lists: owner-drawn combo boxes and list boxes whose entries are font-manager faces.
   An entry holds the face index as its item data and no string; the owner's draw, measure
   and compare messages go to DrawFontItem, MeasureFontItem and CompareFontItems, so the
   list is sorted by face name. `combo` is 1 for a combo box, 0 for a list box. */
#ifndef NORVA_TEXT_DIALOGS_FONTLIST_H
#define NORVA_TEXT_DIALOGS_FONTLIST_H

#include <windows.h>

#include <cstdint>

#include "graphics/fonts/fonts.h"

/* Set only while FontListFindString runs: compares then match by prefix. */
extern int FontListSearching;

constexpr int FONTLIST_ITEM_TEXT_MAX = 127;
constexpr int FONTLIST_SEARCH_MAX = 31;
constexpr int FONTLIST_IMAGE_WIDTH = 20;
constexpr int FONTLIST_IMAGE_HEIGHT = 12;

/* Fills the control with the screen (printer 0) or printer faces, only the graphics-interface
   faces when typeFilter is set; keeps the selected face. The number of entries tried. */
int FontListFill(HWND window, int id, int combo, int printer, int typeFilter);
/* The enumeration callback of FontListFill; 0 ends the enumeration. */
int FontListAddFace(FaceInfo *info, void *context);
int FontListSelectFace(HWND window, int id, int combo, int face);
int FontListGetSelectedFace(HWND window, int id, int combo);
int FontListGetFirstFace(HWND window, int id, int combo);
/* Copies the selected face's name (32 bytes); 0 when none. */
int FontListGetSelectedName(HWND window, int id, int combo, char *name);
/* The next entry after the selection whose name begins with the character, or -1. */
int FontListFindString(HWND window, int id, int combo, int character);

void DrawFontItem(const DRAWITEMSTRUCT *item);
void MeasureFontItem(MEASUREITEMSTRUCT *item);
int CompareFontItems(const COMPAREITEMSTRUCT *item);

/* The text an entry shows for a face: the prefix for listed-prefix faces, then the name. */
void FontListItemText(const FaceInfo &info, char *text, int size);
/* The x of the face type's image in the image strip; -1 for none. */
int FontListImageX(int faceKind);

#endif
