#pragma once
// Where the program takes its DLLs from: the system folder only, never its
// own folder or the current one, where someone else may have put a file of
// the same name (a portable copy may sit in a folder others can write).
#include <windows.h>

// Makes the system folder the only place the process's later DLL loads
// search, LoadLibrary by name included. The program's first act; false when
// the system refused.
bool RestrictDllSearchToSystem();

// Loads the DLL `name` from the system folder by its full path; null when
// it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);
