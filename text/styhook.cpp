/* Default text formats: the default font and bullet, per-group defaults and the
 * default style a new text environment enters into its style table; paragraph
 * operations on cells. */
#include <cstring>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "fills/fills.h"
#include "resources/resource.h"
#include "text/text.h"
#include "text/txtstyle.h"
#include "base/base.h"

namespace {

// Working record shared by the default-font functions. BuildDefaultTextFont clears and refills it
// on every call, and GetDefaultTextFont copies it out only after a successful build. A failed
// build can leave it zeroed or filled, so its contents mean nothing without that result.
TextFontRecord g_defaultFont;

const TextDecorationLine kDecorations[TEXT_DECORATION_ROWS] = {
    {0, -90909, 45455},  {0, -90909, 90909},  {0, -90909, 45455},  {0, -181819, 45455},
    {0, 845455, 45455},  {0, 868182, 90909},  {0, 800000, 45455},  {0, 890910, 45455},
    {0, 333333, 45455},  {0, 356060, 90909},  {0, 378788, 45455},  {0, 287878, 45455},
};

// The data pointer must be the vector of FaceInfo that SetDefaultBullet passes. Each entry is
// copied, so the list does not depend on the callback's record afterwards.
int CollectFace(FaceInfo *info, void *data) {
    static_cast<std::vector<FaceInfo> *>(data)->push_back(*info);
    return 1;
}

}  // namespace

// The name loop is the outer one, so preference beats list order: with faces Symbol, Wingdings,
// NorvaBullets the third is chosen. Case is ignored. Without either name the first face is taken,
// and defaultFace is returned only for an empty list.
int ChooseBulletFace(const FaceInfo *faces, int count, int defaultFace) {
    for (const char *name : {"norvabullets", "wingdings"}) {
        for (int i = 0; i < count; i++) {
            if (_stricmp(faces[i].faceName, name) == 0) return faces[i].faceIndex;
        }
    }
    return count > 0 ? faces[0].faceIndex : defaultFace;
}

int BuildDefaultTextFont() {
    std::memset(&g_defaultFont, 0, sizeof g_defaultFont);
    int face = 0;
    uint32_t style = 0;
    if (!FMGetDefaultFace(&face, &style)) return 0;
    FaceInfo info;
    std::memset(&info, 0, sizeof info);
    int notFound = 0;
    const char *name = LoadStr(IDS_TEXT_DEFAULT_FACE);
    // The face named in the resources replaces the font manager's default only if it is found and
    // marked usable; otherwise the face and style fetched above stay.
    if (name && *name && FMFindFaceByName(name, &info, &notFound) && !notFound && (info.infoFlags & INFO_USABLE)) {
        face = info.faceIndex;
        // Only the bits under FM_STYLE_BITS are replaced by plain; the other bits of the default
        // style are carried over.
        style = (style & ~static_cast<uint32_t>(FM_STYLE_BITS)) | FM_STYLE_PLAIN;
        FMMatchFaceStyle(face, &style);
    }
    const int matched = FMMatchFaceStyle(face, &style);
    g_defaultFont.reserved = 0;
    g_defaultFont.face = g_defaultFont.face2 = g_defaultFont.face3 = face;
    g_defaultFont.size = TEXT_DEFAULT_SIZE;
    g_defaultFont.styleWord = g_defaultFont.style2 = g_defaultFont.style3 = style;
    // Success also installs the face and style as the font manager's default, so a build changes
    // state beyond the record.
    return matched ? FMSetDefaultFace(face, style) : 0;
}

// A null font is allowed and just rebuilds the default.
int GetDefaultTextFont(TextFontRecord *font) {
    if (!BuildDefaultTextFont()) return 0;
    if (font) *font = g_defaultFont;
    return 1;
}

void SetDefaultBullet(TextBulletRecord *bullet) {
    if (!bullet) return;
    bullet->present = 0;
    bullet->value = 0;
    GetDefaultTextFont(&bullet->font);
    bullet->code = TEXT_DEFAULT_BULLET_CODE;
    int face = bullet->font.face;
    uint32_t style = bullet->font.styleWord;
    if (FMGetSymbolFaceCount() > 0) {
        std::vector<FaceInfo> faces;
        FMEnumFaces(CollectFace, &faces, 1);
        face = ChooseBulletFace(faces.data(), static_cast<int>(faces.size()), face);
    }
    FMMatchFaceStyle(face, &style);
    bullet->font.face = face;
    bullet->font.styleWord = style;
    const FontHandle font = FMCreateFont(nullptr, face, style, bullet->font.size, nullptr, 0, 1);
    if (font) {
        uint16_t first = 0, last = 0, defaultChar = 0;
        if (FMGetFontCharRange(font, &first, &last, &defaultChar)) {
            // A default character of 32 or below, or one the font lacks, is rejected and the range
            // is searched instead.
            if (defaultChar > 32 && FMFontHasChar(font, defaultChar)) {
                bullet->code = defaultChar;
            } else {
                // The counter is wider than the 16-bit codes so that the loop can end when last is
                // 65535. The search starts at 33 or at first, whichever is higher; if nothing is
                // found, TEXT_DEFAULT_BULLET_CODE stays.
                for (uint32_t c = first > 33 ? first : 33; c <= last; c++) {
                    if (FMFontHasChar(font, static_cast<uint16_t>(c))) {
                        bullet->code = static_cast<uint16_t>(c);
                        break;
                    }
                }
            }
        }
        FMReleaseFont(font);
    }
    // Clears bytes 40 to 59 by raw offset, so this line must follow any change to the record's
    // layout.
    std::memset(reinterpret_cast<uint8_t *>(bullet) + 40, 0, 20);
    bullet->reserved = 0;
}

void SetDefaultTabTable(TextTabTable *tabs) {
    std::memset(tabs, 0, sizeof *tabs);
    tabs->stopCount = 12;
    tabs->leaderSpacing = 1;
    tabs->leaderChar = 46;
    for (int i = 0; i < 12; i++) {
        tabs->stops[i].leader = 0;
        tabs->stops[i].kind = 0;
        // Stops are evenly spaced: index 0 lies at one TEXT_HALF_INCH, index 11 at twelve.
        tabs->stops[i].position = (i + 1) * TEXT_HALF_INCH;
    }
}

void SetDefaultDecorations(TextDecorationLine rows[TEXT_DECORATION_ROWS]) {
    // The size comes from the table because rows is a pointer here, and its sizeof would not cover
    // the array.
    std::memcpy(rows, kDecorations, sizeof kDecorations);
}

// Fills only the groups selected in groupMask and recordFlags, so the caller must set both first;
// unselected fields keep their contents.
void SetTextFormatDefaults(TextFormatRecord *r, int characterOnly) {
    if (!r) return;
    const uint32_t m = r->groupMask;
    if (m & TF_ANY_FONT) GetDefaultTextFont(&r->font);
    if (m & TF_PLACEMENT) r->verticalShift = r->horizontalShift = r->charAngle = 0;
    if (m & TF_ALIGNMENT) r->alignment = 0;
    if (m & TF_SPACING_BLOCK) {
        r->charSpacing = 0;
        r->boundarySpacing = 0;
        r->wordSpacing = 1000000;
        r->lineSpacing = 1000000;
        r->spaceBefore = 1000000;
        r->spaceAfter = 0;
        r->maxCharSpacing = 2000000;
        r->minWordSpacing = 600000;
        r->maxWordSpacing = 3000000;
        r->spacingUnit = 0;
    }
    // Tabs, bullet, indents and hyphenation are skipped for a character-only request even when
    // their mask bits are set.
    if (!characterOnly) {
        if (m & TF_TABS) SetDefaultTabTable(&r->tabs);
        if (m & TF_BULLET) SetDefaultBullet(&r->bullet);
        if (m & TF_INDENTS) std::memset(r->indents, 0, sizeof r->indents);
        if (m & TF_HYPHENATION) r->hyphenation = {0, 0, 6, 3, 2, TEXT_HALF_INCH};
    }
    if (r->recordFlags & TF_REC_DECORATIONS) SetDefaultDecorations(r->decorations);
    if (r->recordFlags & TF_REC_TRAILER) std::memset(r->trailer, 0, sizeof r->trailer);
}

int CreateDefaultTextStyle(TextStyleTable *table) {
    if (!BuildDefaultTextFont()) return 0;
    TextFormatRecord r;
    std::memset(&r, 0, sizeof r);
    WFillHandle *fill = WFillHandle::ConstructDefault(1, 0);
    WOutlineHandle *outline = WOutlineHandle::ConstructDefault(1, 0);
    r.groupMask = 0xffffffffu & ~static_cast<uint32_t>(TF_JUSTIFY_LIMITS);
    r.recordFlags = TF_REC_TRAILER | TF_REC_DECORATIONS;
    SetTextFormatDefaults(&r, 0);
    r.fill = fill;
    r.outline = outline;
    // From here each step runs only while ok holds, so the first failure skips the remaining
    // stores but still reaches the deletes.
    int ok = fill && outline;
    if (ok) ok = StoreFormatInStyle(table, GetFrameTextStyle(table), &r) != -1;
    if (ok) ok = StoreFormatInStyle(table, GetFreeTextStyle(table), &r) != -1;
    const int32_t base = GetBaseTextStyle(table);
    // The base style receives only the fill and outline, not the whole record, and each is read
    // back to confirm it is there.
    if (ok) ok = HasTextStyle(table, base) && SetTextStyleFill(table, base, fill) != -1 && GetTextStyleFill(table, base);
    if (ok) ok = SetTextStyleOutline(table, base, outline) != -1 && GetTextStyleOutline(table, base);
    // Both handles belong to this function and are deleted on success and failure alike; deleting
    // a null one is harmless.
    delete fill;
    delete outline;
    return ok ? 1 : 0;
}

/* ---- Paragraph operations ---- */

int SetCellKerning(TextParagraph *paragraph, int32_t first, int32_t last, int absolute, int increase,
                   int32_t percent, int includePrevious) {
    // A missing or empty paragraph counts as success with nothing to do.
    if (!paragraph || paragraph->charCount == 0) return 1;
    if (last > paragraph->charCount - 1) last = paragraph->charCount - 1;
    if (includePrevious) first--;
    if (first < 0) first = 0;
    for (int32_t i = last; i >= first; i--) {
        TextCell *c = paragraph->Cell(i);
        // An absolute percent is scaled so that 100 gives 20 and 50 gives 10; otherwise each cell
        // moves one step from its own value.
        int32_t k = absolute ? TextRound(percent * 0.01 * 20) : TextCharStore::CellKerning(c) + (increase ? 1 : -1);
        // The field is held to -20 through 2047, so an absolute -150 percent, computed as -30, is
        // stored as -20.
        if (k < -20) k = -20;
        if (k > 2047) k = 2047;
        TextCharStore::SetCellKerningField(c, k);
    }
    // Kerning alters the advance between cells, so the paragraph must no longer count as measured.
    // The flag is cleared even when the range held no cells.
    paragraph->paraFlags &= ~PARA_MEASURED;
    return 1;
}
