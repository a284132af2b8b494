// A source tree of one file for the test of the include-direction check inside the GUI
// backend: the draw dialect's room including the views' room, above it, must be reported.
#include "view/backend/views/y.h"
