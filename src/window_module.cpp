#include "gui/window.h"

// The one symbol the program looks up when it loads the window module.
extern "C" __attribute__((visibility("default"))) int kestrix_run_window() { return kestrix::gui::run_window(); }
