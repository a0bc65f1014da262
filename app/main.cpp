// Entry point of coordinator-updater: no arguments are read.
#include "my_app.h"

wxIMPLEMENT_APP(MyApp);
