#include "platform/shell.h"

#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/web_address.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {

// The user's classes branch (HKCU\Software\Classes).
struct ClassesHive {
    CRegKey::Root root;

    bool Write(const std::wstring& subKey, const wchar_t* name, const std::wstring& value) const {
        CRegKey key;
        return key.Create(L"Software\\Classes\\" + subKey, root) &&
               key.SetString(name ? name : L"", value);
    }
    std::wstring ReadDefault(const std::wstring& subKey) const {
        CRegKey key;
        std::wstring value;
        if (!key.Open(L"Software\\Classes\\" + subKey, false, root) ||
            !key.QueryString(L"", value, 64 * 1024))
            return {};
        return value;
    }
};

std::wstring OpenCommand(const std::wstring& program) {
    return program + L" \"%1\"";
}

// Writes the progid, its commands and (when free or already ours) the extension
// into one classes branch; returns how many entries failed.
int WriteFileType(const ClassesHive& hive, const CShellFileType& type,
                  const std::wstring& program) {
    int failures = 0;
    auto put = [&](const std::wstring& key, const wchar_t* name, const std::wstring& v) {
        if (!hive.Write(key, name, v))
            ++failures;
    };
    const std::wstring& id = type.progId;
    put(id, nullptr, type.displayName);
    put(id + L"\\DefaultIcon", nullptr, program + L"," + std::to_wstring(type.iconIndex));
    put(id + L"\\shell\\open\\command", nullptr, OpenCommand(program));
    put(id + L"\\shell\\print\\command", nullptr, program + L" /p \"%1\"");
    put(id + L"\\shell\\printto\\command", nullptr, program + L" /pt \"%1\" \"%2\" \"%3\" \"%4\"");
    if (!type.extension.empty()) {
        // Another program's association is left alone.
        std::wstring current = hive.ReadDefault(type.extension);
        if (current.empty() || current == id) {
            put(type.extension, nullptr, id);
            put(type.extension + L"\\ShellNew", L"NullFile", L"");
        }
    }
    return failures;
}

} // namespace

std::wstring QueryShellOpenCommand(const std::wstring& extension) {
    // Commands are short, but a path may be long: one retry with the size asked for.
    std::wstring command(MAX_PATH * 2, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD size = static_cast<DWORD>(command.size());
        HRESULT hr = AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, extension.c_str(),
                                       L"open", command.data(), &size);
        if (hr == S_OK) {
            command.resize(size > 0 ? size - 1 : 0);
            if (auto end = command.find(L'\0'); end != std::wstring::npos)
                command.resize(end);
            return command;
        }
        if (hr != E_POINTER || size <= command.size() || size > 32768)
            return {};
        command.assign(size, L'\0');
    }
    return {};
}

int RegisterShellFileType(const CShellFileType& type) {
    if (type.progId.empty())
        return 1;
    // Quoted whole: where the path holds a space and the volume keeps no
    // short names, an unquoted path would run whatever program another user
    // put at its first word. Only the user's own classes are written; the
    // machine's belong to every user of it.
    const std::wstring program = L"\"" + type.programPath + L"\"";
    return WriteFileType(ClassesHive{CRegKey::CurrentUser}, type, program);
}

// ---------------------------------------------------------------- opening

bool OpenWebAddress(const std::wstring& address) {
    CWebAddress parsed;
    if (!ParseWebAddress(address, parsed))
        return false;
    // The scheme's own class: the shell looks up the browser registered for
    // http or https, never a file, share or program of that name.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_FLAG_NO_UI;
    info.lpClass = parsed.bSecure ? L"https" : L"http";
    info.lpVerb = L"open";
    info.lpFile = address.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

bool OpenFolderWindow(const std::wstring& folder) {
    // A full local or network path ("X:\..." or "\\server\share\..."),
    // not a device or a name the shell would search for.
    const bool bDrive = folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\';
    const bool bShare = folder.size() > 2 && folder[0] == L'\\' && folder[1] == L'\\' &&
                        folder[2] != L'?' && folder[2] != L'.';
    if (!(bDrive || bShare) || folder.find_first_of(L"\"*?<>|") != std::wstring::npos)
        return false;
    for (wchar_t c : folder)
        if (c < 0x20)
            return false;
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

bool OpenFileWithShell(const std::wstring& path, DWORD& error) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No "open with" guess and no message of the shell's own: the caller
    // says what went wrong in its own words.
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info))
        return true;
    error = GetLastError();
    return false;
}

bool ShowFileInFolder(const std::wstring& path) {
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(path.c_str());
    if (!item)
        return false;
    const HRESULT hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
    return SUCCEEDED(hr);
}

// ---------------------------------------------------------------- OLE

COleInit::COleInit() : m_bOk(SUCCEEDED(OleInitialize(nullptr))) {}

COleInit::~COleInit() {
    if (m_bOk)
        OleUninitialize();
}

namespace {

// The text in a global memory block, read no further than the block's size
// nor past `maxChars`: up to its first zero, wide or ANSI. `cut` is set when
// the block held more.
std::wstring TextOfGlobal(HGLOBAL global, bool bWide, bool& cut) {
    std::wstring text;
    if (!global)
        return text;
    const SIZE_T size = GlobalSize(global);
    const void* data = GlobalLock(global);
    if (!data)
        return text;
    if (bWide) {
        const auto* wide = static_cast<const wchar_t*>(data);
        const std::size_t units = size / sizeof(wchar_t);
        const std::size_t n = wcsnlen(wide, std::min<std::size_t>(units, kMaxPastedChars));
        cut = cut || (n == kMaxPastedChars && n < units && wide[n] != L'\0');
        text.assign(wide, n);
    } else {
        const auto* narrow = static_cast<const char*>(data);
        const std::size_t n = strnlen(narrow, std::min<std::size_t>(size, kMaxPastedChars));
        cut = cut || (n == kMaxPastedChars && n < size && narrow[n] != '\0');
        AppendAnsiAsWide(text, narrow, n, AnsiSource::System);
    }
    GlobalUnlock(global);
    return text;
}

CLIPFORMAT UrlFormat(bool bWide) {
    static const CLIPFORMAT wide =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"UniformResourceLocatorW"));
    static const CLIPFORMAT narrow =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"UniformResourceLocator"));
    return bWide ? wide : narrow;
}

FORMATETC Format(CLIPFORMAT format) {
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool Offers(IDataObject* data, CLIPFORMAT format) {
    FORMATETC fe = Format(format);
    return format != 0 && data->QueryGetData(&fe) == S_OK;
}

// The data of one format, released when the object goes.
class CMedium {
public:
    CMedium(IDataObject* data, CLIPFORMAT format) {
        FORMATETC fe = Format(format);
        m_bHeld = format != 0 && SUCCEEDED(data->GetData(&fe, &m_medium)) &&
                  m_medium.tymed == TYMED_HGLOBAL;
        if (!m_bHeld && m_medium.tymed != TYMED_NULL)
            ReleaseStgMedium(&m_medium);
    }
    ~CMedium() {
        if (m_bHeld)
            ReleaseStgMedium(&m_medium);
    }
    CMedium(const CMedium&) = delete;
    CMedium& operator=(const CMedium&) = delete;
    HGLOBAL Global() const { return m_bHeld ? m_medium.hGlobal : nullptr; }

private:
    STGMEDIUM m_medium{};
    bool m_bHeld = false;
};

std::wstring TextOfFormat(IDataObject* data, CLIPFORMAT wide, CLIPFORMAT narrow, bool& cut) {
    if (Offers(data, wide))
        return TextOfGlobal(CMedium(data, wide).Global(), true, cut);
    if (Offers(data, narrow))
        return TextOfGlobal(CMedium(data, narrow).Global(), false, cut);
    return {};
}

// The clipboard, open for the life of the object.
class CClipboardOpen {
public:
    explicit CClipboardOpen(HWND owner) {
        // Another program may hold the clipboard for a moment.
        for (int attempt = 0; attempt < 10 && !m_bOpen; ++attempt) {
            m_bOpen = OpenClipboard(owner) != FALSE;
            if (!m_bOpen)
                Sleep(20);
        }
    }
    ~CClipboardOpen() {
        if (m_bOpen)
            CloseClipboard();
    }
    CClipboardOpen(const CClipboardOpen&) = delete;
    CClipboardOpen& operator=(const CClipboardOpen&) = delete;
    bool IsOpen() const { return m_bOpen; }

private:
    bool m_bOpen = false;
};

} // namespace

bool OffersDroppableData(IDataObject* data) {
    return data && (Offers(data, CF_HDROP) || Offers(data, UrlFormat(true)) ||
                    Offers(data, UrlFormat(false)) || Offers(data, CF_UNICODETEXT) ||
                    Offers(data, CF_TEXT));
}

std::vector<std::wstring> DroppedFiles(HDROP drop) {
    std::vector<std::wstring> files;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        const UINT got = DragQueryFileW(drop, i, path.data(), length + 1);
        path.resize(got <= length ? got : 0);
        if (!path.empty())
            files.push_back(std::move(path));
    }
    return files;
}

CDroppedData ReadDroppedData(IDataObject* data) {
    CDroppedData dropped;
    if (!data)
        return dropped;
    if (Offers(data, CF_HDROP)) {
        CMedium medium(data, CF_HDROP);
        if (const HGLOBAL global = medium.Global())
            dropped.files = DroppedFiles(static_cast<HDROP>(global));
    }
    bool ignored = false; // an address that long is no address anyway
    dropped.url = TextOfFormat(data, UrlFormat(true), UrlFormat(false), ignored);
    dropped.text = TextOfFormat(data, CF_UNICODETEXT, CF_TEXT, dropped.bTextCut);
    return dropped;
}

bool ReadClipboardText(HWND owner, std::wstring& text, bool& cut) {
    text.clear();
    cut = false;
    CClipboardOpen clipboard(owner);
    if (!clipboard.IsOpen())
        return false;
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data)
        return false;
    text = TextOfGlobal(static_cast<HGLOBAL>(data), true, cut);
    return true;
}

bool WriteClipboardText(HWND owner, const std::wstring& text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!global)
        return false;
    void* to = GlobalLock(global);
    if (!to) {
        GlobalFree(global);
        return false;
    }
    std::memcpy(to, text.c_str(), bytes);
    GlobalUnlock(global);
    CClipboardOpen clipboard(owner);
    // Once the clipboard has it, the clipboard owns it.
    if (clipboard.IsOpen() && EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, global))
        return true;
    GlobalFree(global);
    return false;
}

namespace {

// Takes what the handlers accept; everything else shows the no-drop cursor.
class DropTarget final : public IDropTarget {
public:
    DropTarget(CDropTarget::Accepts accepts, CDropTarget::Drop drop)
        : m_accepts(std::move(accepts)), m_drop(std::move(drop)) {}
    // The window's object is going: later calls take nothing.
    void Detach() {
        m_accepts = nullptr;
        m_drop = nullptr;
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *ppv = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        m_bOffered = OffersDroppableData(data);
        return Answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        return Answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        m_bOffered = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        m_bOffered = OffersDroppableData(data);
        const HRESULT hr = Answer(effect);
        if (effect && *effect != DROPEFFECT_NONE && m_drop)
            m_drop(ReadDroppedData(data));
        m_bOffered = false;
        return hr;
    }

private:
    HRESULT Answer(DWORD* effect) const {
        if (!effect)
            return E_INVALIDARG;
        // A copy: the source keeps what it dragged.
        const bool bTake =
            m_bOffered && m_drop && (!m_accepts || m_accepts()) && (*effect & DROPEFFECT_COPY);
        *effect = bTake ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    ULONG m_refs = 1;
    CDropTarget::Accepts m_accepts;
    CDropTarget::Drop m_drop;
    bool m_bOffered = false;
};

} // namespace

void CDropTarget::SetHandlers(Accepts accepts, Drop drop) {
    m_accepts = std::move(accepts);
    m_drop = std::move(drop);
}

bool CDropTarget::Register(HWND hWnd) {
    Revoke();
    auto* target = new DropTarget(m_accepts, m_drop); // one reference, ours
    if (FAILED(RegisterDragDrop(hWnd, target))) {
        target->Release();
        return false;
    }
    m_hWnd = hWnd;
    m_pTarget = target;
    return true;
}

void CDropTarget::Revoke() {
    if (!m_pTarget)
        return;
    auto* target = static_cast<DropTarget*>(m_pTarget);
    if (m_hWnd && IsWindow(m_hWnd))
        RevokeDragDrop(m_hWnd);
    target->Detach();
    target->Release();
    m_pTarget = nullptr;
    m_hWnd = nullptr;
}

IDropTarget* CDropTarget::Get() const {
    return static_cast<DropTarget*>(m_pTarget);
}
