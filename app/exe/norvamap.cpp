// The map server program: the one application object; the class library's WinMain
// runs it.
#include "orsyleapp.h"

COrsyleApp theApp;
