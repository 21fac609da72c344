/* Who the running product is, told to the framework once at start-up: where its
 * configuration lives, its short name and its product name. Framework code that
 * writes per-product files (the toolbar configuration) reads the record back.
 * Beside it: the module framework classes load their resources from, and the
 * toolbars' tooltip switch. */
#ifndef NORVA_WPRODINFO_H
#define NORVA_WPRODINFO_H

#include <windows.h>

#include "classlib/classlib.h"

/* What the application hands to WProductInfo::Register. Null texts are allowed. */
struct WProductInfoDesc {
    WProductInfoDesc();

    LPCSTR m_pszConfigFile;  // the configuration file's full path
    LPCSTR m_pszConfigDir;   // the configuration directory
    LPCSTR m_pszSecondDir;   // a second folder, or null
    LPCSTR m_pszShortName;   // prefixes per-product file names ("Krth")
    LPCSTR m_pszProductName;
    LPCSTR m_pszSecondId;  // a second identity text, or null
    LONG m_nNumber;
};

/* The one registered record. Folders are kept with a trailing backslash unless
 * empty; a null text of the description is kept as an empty text. */
struct WProductInfo {
    LONG m_bRegistered;
    CString m_strConfigFile;
    CString m_strConfigDir;
    CString m_strSecondDir;
    CString m_strShortName;
    CString m_strProductName;
    CString m_strSecondId;
    LONG m_nNumber;

    /* Copies the description into the record (again: overwrites it); returns TRUE. */
    static BOOL Register(const WProductInfoDesc *pDesc);
    /* The record once registered, else null. */
    static const WProductInfo *Get();
};

/* The class library's current resource module: the resource library once the
 * application has pointed the class library at it. */
HINSTANCE WGetResourceInstance();

/* The application's help file: "" when it names none, null before there is an
 * application. */
LPCSTR WAppHelpFile();

/* The toolbars' tooltip switch: 1 for the whole run. */
int WGetToolTipsEnabled();
/* Turns the switch; nothing in the program does, tests do. */
void WSetToolTipsEnabled(int nEnabled);

#endif
