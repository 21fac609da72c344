// The text engine: the store, sessions, editing, drawing, shaping, paths, styles, proofing
// (its dialogs are the text dialogs') and the font manager.
// Code outside the library includes this header, not the ones it lists.
#ifndef NORVA_TEXT_TEXTENGINE_H
#define NORVA_TEXT_TEXTENGINE_H

#include "text/fontmgr.h"
#include "text/prblocks.h"
#include "text/proofmgr.h"
#include "text/proofrdr.h"
#include "text/text.h"
#include "text/textcaret.h"
#include "text/textclipcalls.h"
#include "text/textdraw.h"
#include "text/textedit.h"
#include "text/textfind.h"
#include "text/textparaops.h"
#include "text/textpath.h"
#include "text/textquery.h"
#include "text/textrange.h"
#include "text/textrender.h"
#include "text/textsession.h"
#include "text/textshaping.h"
#include "text/textsplit.h"
#include "text/textstore.h"
#include "text/textstyleio.h"
#include "text/textundo.h"
#include "text/txtenv.h"
#include "text/txtformat.h"
#include "text/txtstyle.h"

#endif
