/* The system's clipboard formats, and the import of a file through the OLE server
 * registered for its type, which hands back the drawing as picture interchange data. */
#ifndef NORVA_FILTERS_OLEIMPORT_H
#define NORVA_FILTERS_OLEIMPORT_H

#include <windows.h>
#include <ole2.h>

enum ClipFormatId {
    CLIPFMT_METAFILE,         // "NorvaMetafile"
    CLIPFMT_PICTURE32,        // "Norva 32-bit Picture Interchange Data"
    CLIPFMT_PICTURE16,        // "Norva Picture Interchange Data"
    CLIPFMT_EMBED_SOURCE,     // "Embed Source"
    CLIPFMT_EMBEDDED_OBJECT,  // "Embedded Object"
    CLIPFMT_FILE_NAME,        // "FileName"
    CLIPFMT_LINK_SOURCE,      // "Link Source"
    CLIPFMT_OBJECT_DESCRIPTOR,// "Object Descriptor"
    CLIPFMT_OWNER_LINK,       // "OwnerLink"
    CLIPFMT_COUNT
};

/* Registers the nine formats on the first call; later calls do nothing. */
void RegisterClipFormats(void);
/* Format number of a registered format (0 before RegisterClipFormats). */
UINT ClipFormat(ClipFormatId id);
/* Name of a format, for callers that register it themselves. */
const char *ClipFormatName(ClipFormatId id);
/* Number of registrations made so far (1 after any number of calls). */
int ClipFormatsRegistrations(void);

/* The file's drawing as picture interchange data in global memory, or null. The
 * thread must have initialised OLE. */
HGLOBAL OleImportFile(const char *path);

/* 0 when the class's server offers no exchange format; 1 with the format found; 2
 * (format 0) for the program's own class. Either a class id or a program id. */
int FindExchangeFormat(const CLSID *clsid, const char *progId, UINT *format);

#endif
