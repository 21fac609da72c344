/* Start-up of the user-interface kit: the look and the shared window classes start
 * and stop with the services (UtilLibInit, UtilLibTerm) once UiKitInstall has added
 * them. The application calls UiKitInstall before its first UtilLibInit; so does a
 * test that needs the controls or the look. */
#ifndef NORVA_UIKIT_H
#define NORVA_UIKIT_H

/* Adds the look (UiLookInstall) and then the shared window classes to the services'
 * start-up; calling it again changes nothing. */
void UiKitInstall(void);

/* Registers the seven shared window classes in their fixed order; 0 at the first
 * failure, with the classes registered by this call unregistered again. */
int UtilRegisterClasses(void);
/* Unregisters the classes UtilRegisterClasses registered. */
void UtilUnregisterClasses(void);

#endif
