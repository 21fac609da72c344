// The clipboard calls the application installs: see textclipcalls.h.
#include "text/textclipcalls.h"

namespace {

// Passes copy, paste and the offer test on to one installed table. Each returns 0 while the
// pointer is null, and the table must outlive its use here.
const TextClipboardCalls *g_calls = nullptr;

}  // namespace

void TextSetClipboardCalls(const TextClipboardCalls *calls) { g_calls = calls; }

int TextClipboardCopy(TextObject *object) { return g_calls ? g_calls->copy(object) : 0; }

int TextClipboardPaste(TextObject *object, IDataObject *data) {
    return g_calls ? g_calls->paste(object, data) : 0;
}

int TextClipboardOffered(HGLOBAL *handle, UINT *format, IDataObject *data) {
    return g_calls ? g_calls->offered(handle, format, data) : 0;
}
