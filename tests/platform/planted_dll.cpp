// A DLL of a name no system has, put beside the test program: whatever finds
// it by name looked in the program's folder.
#include <windows.h>

extern "C" __declspec(dllexport) int PlantedValue() {
    return 42;
}
