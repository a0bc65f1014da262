// Entry point of coordinator-updater: no arguments are read.
#include "my_app.h"
#include "process_lifetime.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

// Also the entry point of the Windows program: mingw-w64's start-up code calls main for a
// window program as for a console one.
int main(int argc, char** argv) {
    PrepareProcess();
    return wxEntry(argc, argv);
}
