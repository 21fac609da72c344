// The map server program: the one application object; the class library's WinMain
// runs it.
#include "app/orsyleapp.h"

COrsyleApp theApp;
