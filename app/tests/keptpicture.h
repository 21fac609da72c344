// The picture a container keeps of the embedding: the metafile the server item gives,
// played onto a test surface.
#pragma once

#include <windows.h>

#include "app/orsyledoc.h"
#include "testsupport/surface.h"

namespace doctest {

// The item's metafile played with its extent onto the whole surface.
inline bool PlayKeptPicture(COrsyleDoc &doc, const testsupport::DibSurface &into) {
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM med = {};
    if (!doc.GetEmbeddedItem()->GetMetafileData(&fe, &med)) return false;
    auto *pict = static_cast<METAFILEPICT *>(GlobalLock(med.hMetaFilePict));
    bool played = false;
    if (pict != nullptr) {
        SetMapMode(into.dc(), MM_ANISOTROPIC);
        SetWindowExtEx(into.dc(), pict->xExt, pict->yExt, nullptr);
        SetViewportExtEx(into.dc(), into.width(), into.height(), nullptr);
        played = PlayMetaFile(into.dc(), pict->hMF) != FALSE;
        GlobalUnlock(med.hMetaFilePict);
    }
    ReleaseStgMedium(&med);
    return played;
}

}  // namespace doctest
