/*
 * Gives the controls the theme functions through a table of pointers, and decides once whether
 * themed drawing is used. Each entry of the default table looks up its export in the theme library
 * on its first call and keeps it. When the library or the export is missing, it keeps a substitute
 * that fails. UseStyles caches its answer in g_styled, and OverrideForTesting can replace both the
 * table and that answer.
 */
#include "controls/visual_styles.h"

#include "platform/system_library.h"

#include <shlwapi.h>

#include <cwchar>

namespace {

// The library is loaded from the system folder at its first use, never during
// the program's start-up (before the program has restricted where DLLs come
// from), and stays loaded to the exit: theme handles opened by any window
// must never outlive its code.
class CThemeLibrary {
public:
    // LoadSystemLibrary's result may be null, in which case every lookup fails.
    CThemeLibrary() : m_hModule(LoadSystemLibrary(L"uxtheme.dll")) {}
    ~CThemeLibrary() {
        if (m_hModule)
            FreeLibrary(m_hModule);
    }
    CThemeLibrary(const CThemeLibrary&) = delete;
    CThemeLibrary& operator=(const CThemeLibrary&) = delete;
    // Null when the library did not load or lacks `name`.
    FARPROC Find(const char* name) const {
        return m_hModule ? GetProcAddress(m_hModule, name) : nullptr;
    }

private:
    HMODULE m_hModule;
};
const CThemeLibrary& Library() {
    // Built on the first call and destroyed at exit; C++11 makes this first construction
    // thread-safe.
    static const CThemeLibrary library;
    return library;
}

// Failing substitutes for functions the library does not have.
HTHEME WINAPI NoOpenThemeData(HWND, LPCWSTR) {
    return nullptr;
}
HRESULT WINAPI NoCloseThemeData(HTHEME) {
    return E_NOTIMPL;
}
HRESULT WINAPI NoDrawThemeBackground(HTHEME, HDC, int, int, LPCRECT, LPCRECT) {
    return E_NOTIMPL;
}
HRESULT WINAPI NoGetThemeColor(HTHEME, int, int, int, COLORREF*) {
    return E_NOTIMPL;
}
BOOL WINAPI NoIsAppThemed() {
    return FALSE;
}
HRESULT WINAPI NoGetCurrentThemeName(LPWSTR, int, LPWSTR, int, LPWSTR, int) {
    return E_NOTIMPL;
}

// Looked up by name on first use; the substitute when it is missing.
template <typename Fn> Fn Resolve(const char* name, Fn substitute) {
    FARPROC found = Library().Find(name);
    // The cast goes through void* to turn FARPROC into the exact function-pointer type.
    return found ? reinterpret_cast<Fn>(reinterpret_cast<void*>(found)) : substitute;
}

HTHEME WINAPI LazyOpenThemeData(HWND hWnd, LPCWSTR cls) {
    // Resolved once, on this function's first call; each later call reuses the same pointer.
    static const auto fn = Resolve("OpenThemeData", &NoOpenThemeData);
    return fn(hWnd, cls);
}
HRESULT WINAPI LazyCloseThemeData(HTHEME h) {
    static const auto fn = Resolve("CloseThemeData", &NoCloseThemeData);
    return fn(h);
}
HRESULT WINAPI LazyDrawThemeBackground(HTHEME h, HDC dc, int part, int state, LPCRECT rc,
                                       LPCRECT clip) {
    static const auto fn = Resolve("DrawThemeBackground", &NoDrawThemeBackground);
    return fn(h, dc, part, state, rc, clip);
}
HRESULT WINAPI LazyGetThemeColor(HTHEME h, int part, int state, int prop, COLORREF* clr) {
    static const auto fn = Resolve("GetThemeColor", &NoGetThemeColor);
    return fn(h, part, state, prop, clr);
}
BOOL WINAPI LazyIsAppThemed() {
    static const auto fn = Resolve("IsAppThemed", &NoIsAppThemed);
    return fn();
}
HRESULT WINAPI LazyGetCurrentThemeName(LPWSTR file, int cchFile, LPWSTR color, int cchColor,
                                       LPWSTR size, int cchSize) {
    static const auto fn = Resolve("GetCurrentThemeName", &NoGetCurrentThemeName);
    return fn(file, cchFile, color, cchColor, size, cchSize);
}

const ThemeFunctions kLibrary{&LazyOpenThemeData, &LazyCloseThemeData, &LazyDrawThemeBackground,
                              &LazyGetThemeColor, &LazyIsAppThemed,    &LazyGetCurrentThemeName};

const ThemeFunctions* g_api = &kLibrary;
// 0 means plain drawing and 1 means themed drawing.
int g_styled = -1; // -1 not decided yet

// Reads the version of the comctl32 already loaded in the process. It does not load the library,
// and returns false if the library is not loaded, lacks DllGetVersion or the call fails.
bool ComCtlVersion(DWORD& major, DWORD& minor) {
    HMODULE hComCtl = GetModuleHandleW(L"comctl32.dll");
    if (!hComCtl)
        return false;
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(GetProcAddress(hComCtl, "DllGetVersion")));
    if (!getVersion)
        return false;
    DLLVERSIONINFO info{};
    info.cbSize = sizeof(info);
    if (FAILED(getVersion(&info)))
        return false;
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
    return true;
}

} // namespace

const ThemeFunctions& CVisualStyles::Api() {
    return *g_api;
}

bool CVisualStyles::StyledFor(DWORD major, DWORD minor, const std::wstring& colorName,
                              bool bAppThemed) {
    // Only version 6.0 exactly counts; 6.10, for example, returns false here.
    if (major != 6 || minor != 0 || !bAppThemed)
        return false;
    // The faces were drawn for these schemes; any other scheme may clash.
    for (const wchar_t* scheme : {L"normalcolor", L"homestead", L"metallic"})
        if (_wcsicmp(colorName.c_str(), scheme) == 0)
            return true;
    return false;
}

bool CVisualStyles::UseStyles() {
    // Decided once: a failed version or theme-name query counts as unstyled, and that answer is
    // cached too.
    if (g_styled < 0) {
        DWORD major = 0, minor = 0;
        wchar_t file[MAX_PATH] = {}, color[MAX_PATH] = {};
        bool styled = false;
        if (ComCtlVersion(major, minor) &&
            SUCCEEDED(g_api->GetCurrentThemeName(file, MAX_PATH, color, MAX_PATH, nullptr, 0)))
            styled = StyledFor(major, minor, color, g_api->IsAppThemed() != FALSE);
        g_styled = styled ? 1 : 0;
    }
    return g_styled == 1;
}

void CVisualStyles::OverrideForTesting(const ThemeFunctions* api, int styled) {
    // A null `api` restores the library table; `styled` -1 makes the next UseStyles decide again.
    g_api = api ? api : &kLibrary;
    g_styled = styled;
}

CThemeData::CThemeData(HWND hWnd, const wchar_t* pszClass) {
    // A theme is opened only while styles are in use, so with styles off the handle stays at its
    // initial value.
    if (CVisualStyles::UseStyles())
        m_hTheme = CVisualStyles::Api().OpenThemeData(hWnd, pszClass);
}

CThemeData::~CThemeData() {
    // Closed through the same Api table.
    if (m_hTheme)
        CVisualStyles::Api().CloseThemeData(m_hTheme);
}
