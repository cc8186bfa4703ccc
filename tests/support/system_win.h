#pragma once
// What Windows tests read of the system: the test program's folder, texts of
// the user's registry, UTF-8 converted at the edge; and the clipboard's text
// they set.
#include <windows.h>

#include <string>

namespace tb::test {

// The folder of this test program, with its trailing backslash.
std::wstring ModuleFolder();

// A text value under HKEY_CURRENT_USER (`value` null: the key's default
// value), or "<missing>" when there is none.
std::wstring RegText(const std::wstring& key, const wchar_t* value = nullptr);

std::wstring WidenUtf8(const std::string& text);
std::string Utf8(const std::wstring& text);

// Windows merges the user's classes into the ones its shell reads; Wine's
// shell reads the machine's only. While one of these lives, the user's
// entries of the project file type (the extension and its class) stand in the
// machine's as well, as Windows would show them to the shell; `Refresh` copies
// them again after the program registered itself anew. At its end the machine's
// copies go, so no later test finds a command of a program that has gone (the
// program itself never writes the machine's classes).
class ShellSeesUserClasses {
public:
    ShellSeesUserClasses() { Refresh(); }
    ~ShellSeesUserClasses();
    ShellSeesUserClasses(const ShellSeesUserClasses&) = delete;
    ShellSeesUserClasses& operator=(const ShellSeesUserClasses&) = delete;
    void Refresh();
};

// Puts `text` on the clipboard as Unicode text; false when it could not.
bool SetClipboardText(const std::wstring& text);

} // namespace tb::test
