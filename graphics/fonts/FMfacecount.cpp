// Numbers of faces the face lists can show: those enumerated for the screen and for the
// printer. The face list holds system faces, which the printer driver draws as well.
#include "graphics/fonts/FMfntman.h"

namespace {
int CountFace(FaceInfo *, void *data) {
    ++*static_cast<int *>(data);
    return 1;
}
}  // namespace

int FMGetScreenFaceCount() {
    int count = 0;
    FMEnumFaces(CountFace, &count, 0);
    return count;
}

int FMGetPrinterFaceCount() { return FMGetScreenFaceCount(); }
