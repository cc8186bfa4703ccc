// The program's entry point: one application object for the life of the process.
#include "app/pelgrane_app.h"
#include "platform/system_library.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before anything can load a DLL by name: a file of that name beside the
    // program or in the current folder is never taken for a system one.
    RestrictDllSearchToSystem();
    CPelgraneApp app;
    return app.RunApplication();
}
