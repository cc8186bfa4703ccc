/*
 * Builds a main frame window from one resource id, which supplies its icons, menu and accelerator
 * table, and lays out an optional status bar and one owned view inside it. Commands go first to
 * the view, then to the frame's own handlers, then to the application. Menu items are enabled and
 * checked against that same route whenever a menu opens, and the status bar shows each item's
 * prompt while a menu is tracked. The window placement is stored in user settings when the window
 * is destroyed, and it is restored on the first ActivateFrame once SetPlacementStore has given a
 * key. Closing goes through the active document, and destroying the main window ends the message
 * loop.
 */
#include "framework/frame.h"

#include "framework/app.h"
#include "framework/document.h"
#include "framework/strings.h"
#include "framework/view.h"
#include "platform/shell.h"
#include "platform/user_settings.h"

#include <algorithm>

namespace {

// A key a focused edit box uses to edit its text goes to the box, not to the
// window's keys: Del, Ins, Backspace and the characters, and Ctrl with the
// keys that cut, copy, paste, undo, select all or move by words. The
// function keys and Ctrl with any other letter (save, open, find) stay the
// window's.
bool KeyBelongsToEditBox(const MSG& msg) {
    // Only key-down messages with a target window are checked. Every other message returns false,
    // so the accelerators may still translate it.
    if (msg.message != WM_KEYDOWN || !msg.hwnd)
        return false;
    // The window must be of class Edit, in any case. A longer class name is cut to 15 characters
    // by the 16-character buffer, so it cannot compare equal.
    wchar_t cls[16] = {};
    if (!GetClassNameW(msg.hwnd, cls, 16) || lstrcmpiW(cls, L"Edit") != 0)
        return false;
    const WPARAM key = msg.wParam;
    // With Alt held, the key always stays with the window, for menu mnemonics and Alt
    // accelerators.
    if (GetKeyState(VK_MENU) < 0)
        return false;
    // Without Ctrl, every key except F1 to F24 goes to the box, Shift combinations included:
    // Delete and Shift+Home go to the box, while F5 stays with the window.
    if (GetKeyState(VK_CONTROL) >= 0)
        return key < VK_F1 || key > VK_F24;
    // With Ctrl, only the editing keys listed below go to the box. Ctrl+S or Ctrl+F return false,
    // so the window's accelerator table sees them.
    switch (key) {
    case 'A':
    case 'C':
    case 'V':
    case 'X':
    case 'Y':
    case 'Z':
    case VK_INSERT:
    case VK_DELETE:
    case VK_BACK:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
        return true;
    default:
        return false;
    }
}

constexpr wchar_t kFrameClass[] = L"TorvaneBrenlow.Frame";

// A menu item as a command surface: the answer lands on the item itself.
class CMenuItemUI : public CCmdUI {
public:
    // The base class records the state first, and the menu item is then changed by its position,
    // so items that share a command id are each updated where they sit.
    CMenuItemUI(HMENU hMenu, UINT pos, UINT id) : CCmdUI(id), m_hMenu(hMenu), m_nPos(pos) {}
    void Enable(bool bOn) override {
        CCmdUI::Enable(bOn);
        EnableMenuItem(m_hMenu, m_nPos, MF_BYPOSITION | (bOn ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int nCheck) override {
        CCmdUI::SetCheck(nCheck);
        CheckMenuItem(m_hMenu, m_nPos, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
    }

private:
    HMENU m_hMenu;
    UINT m_nPos;
};

// Updates one level of the menu only. Separators, submenu headers and id-0 items are skipped, and
// a submenu is updated when it opens, through WM_INITMENUPOPUP. An item whose information cannot
// be read is skipped.
void UpdateMenu(HMENU hMenu, CCmdTarget& route) {
    int count = GetMenuItemCount(hMenu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(hMenu, static_cast<UINT>(i), TRUE, &info))
            continue;
        if ((info.fType & MFT_SEPARATOR) || info.hSubMenu || info.wID == 0)
            continue;
        CMenuItemUI ui(hMenu, static_cast<UINT>(i), info.wID);
        route.UpdateCmdUI(ui);
    }
}

} // namespace

// The window is destroyed before its icons, so the icons are no longer set on a live window when
// they are freed.
CFrameWnd::~CFrameWnd() {
    DestroyWindow();
    if (m_hIconBig)
        DestroyIcon(m_hIconBig);
    if (m_hIconSmall)
        DestroyIcon(m_hIconSmall);
}

bool CFrameWnd::LoadFrame(UINT nIDResource, const std::wstring& title, DWORD dwStyle,
                          CWnd* pParentWnd) {
    HINSTANCE hInst = GetModuleHandleW(nullptr);
    // Both icons come from the same resource at the system's large and small icon sizes. A missing
    // icon leaves a null handle, which is then never sent.
    m_hIconBig =
        static_cast<HICON>(LoadImageW(hInst, MAKEINTRESOURCEW(nIDResource), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    m_hIconSmall = static_cast<HICON>(LoadImageW(hInst, MAKEINTRESOURCEW(nIDResource), IMAGE_ICON,
                                                 GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
    // A system colour index plus one, given as a brush, is the window-class convention for a
    // system-colour background.
    const wchar_t* cls = RegisterWndClass(kFrameClass, CS_DBLCLKS, nullptr, nullptr,
                                          reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    HMENU hMenu = LoadMenuW(hInst, MAKEINTRESOURCEW(nIDResource));
    m_accel.Load(nIDResource);
    // The menu handle travels in the id argument. If creation fails, no window owns the menu, so
    // it is destroyed here. The icons stay held until the destructor.
    if (!CreateEx(0, title.c_str(), dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  CW_USEDEFAULT, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                  reinterpret_cast<UINT_PTR>(hMenu), cls)) {
        if (hMenu)
            DestroyMenu(hMenu);
        return false;
    }
    if (m_hIconBig)
        SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIconBig));
    if (m_hIconSmall)
        SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIconSmall));
    return true;
}

// The previous view object, if any, is released when it is replaced, and the new view is laid out
// at once.
void CFrameWnd::SetView(std::unique_ptr<CView> view) {
    m_view = std::move(view);
    RecalcLayout();
}

CDocument* CFrameWnd::GetActiveDocument() const {
    return m_view ? m_view->GetDocument() : nullptr;
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    // Restoring is tried at most once per frame, and only when a placement key has been set. If it
    // fails, the plain ShowWindow below is used.
    if (!m_bPlacementTried && !m_strPlacementKey.empty()) {
        m_bPlacementTried = true;
        if (RestorePlacement(nCmdShow))
            return;
    }
    ShowWindow(nCmdShow);
    if (IsWindowVisible(m_hWnd))
        BringWindowToTop(m_hWnd);
}

void CFrameWnd::OnUpdateFrameTitle() {
    std::wstring appTitle = AfxGetApp() ? AfxGetApp()->GetAppTitle() : std::wstring();
    CDocument* doc = GetActiveDocument();
    // A document "Notes.txt" and the application title "Editor" give "Notes.txt - Editor". With no
    // application title, the caption is just "Notes.txt". With no document or an untitled one, it
    // is just "Editor".
    std::wstring caption = doc && !doc->GetTitle().empty()
                               ? doc->GetTitle() + (appTitle.empty() ? L"" : L" - " + appTitle)
                               : appTitle;
    // The caption is set only when it changes, so repeated calls cause no caption repaint.
    if (GetWindowText() != caption)
        SetWindowText(caption);
}

void CFrameWnd::RecalcLayout() {
    // Nothing is laid out before the window exists, which happens when SetView is called before
    // LoadFrame.
    if (!m_hWnd)
        return;
    RECT rc = GetClientRect();
    if (m_wndStatusBar.m_hWnd) {
        m_wndStatusBar.Reposition();
        // The status bar takes the bottom of the client area and the view gets the rest. A
        // 20-pixel-high client with a 24-pixel bar gives the view a height of 0, not a negative
        // height.
        rc.bottom -= m_wndStatusBar.GetHeight();
        if (rc.bottom < rc.top)
            rc.bottom = rc.top;
    }
    if (m_view && m_view->m_hWnd)
        m_view->MoveWindow(rc, true);
}

// The first handler that answers true ends the routing: view, then the frame's own handlers, then
// the application.
bool CFrameWnd::OnCmdMsg(unsigned id, CCmdUI* pCmdUI) {
    if (m_view && m_view->OnCmdMsg(id, pCmdUI))
        return true;
    if (DispatchOwn(id, pCmdUI))
        return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, pCmdUI);
}

void CFrameWnd::UpdateMenuStates(HMENU hMenu) {
    UpdateMenu(hMenu, *this);
}

// Items are updated against the caller's route. That route is also recorded in m_pPopupRoute, so
// submenus that open during tracking use the same route. The earlier route is saved and put back,
// so nested calls unwind correctly.
void CFrameWnd::TrackPopupMenu(HMENU hPopup, POINT ptScreen, CCmdTarget& route) {
    if (!hPopup || !m_hWnd)
        return;
    UpdateMenu(hPopup, route);
    CCmdTarget* saved = m_pPopupRoute;
    m_pPopupRoute = &route;
    // TPM_RETURNCMD returns the chosen id instead of posting WM_COMMAND. It returns 0 when the
    // menu is dismissed, and then nothing runs.
    UINT cmd =
        static_cast<UINT>(::TrackPopupMenu(hPopup, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD,
                                           ptScreen.x, ptScreen.y, 0, m_hWnd, nullptr));
    m_pPopupRoute = saved;
    if (cmd)
        RunRoutedCommand(route, cmd);
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    // Copy: a surface may unregister itself while it updates.
    auto surfaces = m_surfaces;
    for (CCommandSurface* surface : surfaces)
        surface->UpdateCommandStates(*this);
}

void CFrameWnd::AddCommandSurface(CCommandSurface* pSurface) {
    // Null pointers and surfaces already registered are ignored, so each surface is updated once
    // per idle pass.
    if (pSurface && std::find(m_surfaces.begin(), m_surfaces.end(), pSurface) == m_surfaces.end())
        m_surfaces.push_back(pSurface);
}

void CFrameWnd::RemoveCommandSurface(CCommandSurface* pSurface) {
    // Removes every copy of the pointer. An unregistered pointer changes nothing.
    m_surfaces.erase(std::remove(m_surfaces.begin(), m_surfaces.end(), pSurface), m_surfaces.end());
}

// ---------------------------------------------------------------- placement

void CFrameWnd::SetPlacementStore(const std::wstring& keyPath, const std::wstring& valueName) {
    // An empty key path turns both saving and restoring off.
    m_strPlacementKey = keyPath;
    m_strPlacementValue = valueName;
}

bool CFrameWnd::SavePlacement() const {
    if (m_strPlacementKey.empty() || !m_hWnd)
        return false;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    if (!GetWindowPlacement(m_hWnd, &wp))
        return false;
    const auto* raw = reinterpret_cast<const unsigned char*>(&wp);
    // The whole WINDOWPLACEMENT is stored as raw bytes and read back byte for byte by
    // RestorePlacement.
    return WriteUserBinary(m_strPlacementKey, m_strPlacementValue,
                           std::vector<unsigned char>(raw, raw + sizeof(wp)));
}

bool CFrameWnd::RestorePlacement(int nCmdShow) {
    if (m_strPlacementKey.empty() || !m_hWnd)
        return false;
    // The stored value is outside input: exactly one placement, or nothing.
    std::vector<unsigned char> bytes;
    WINDOWPLACEMENT wp{};
    // At most one placement's worth of bytes is read, and any other size is rejected.
    if (!ReadUserBinary(m_strPlacementKey, m_strPlacementValue, bytes, sizeof(wp)) ||
        bytes.size() != sizeof(wp))
        return false;
    memcpy(&wp, bytes.data(), sizeof(wp));
    if (wp.length != sizeof(wp))
        return false;
    // A placement on a monitor that is gone would hide the window.
    if (!MonitorFromRect(&wp.rcNormalPosition, MONITOR_DEFAULTTONULL))
        return false;
    // Normal positions narrower than 100 or shorter than 50 pixels are refused. An 80 x 600
    // rectangle returns false, and the window is shown at the default place.
    if (wp.rcNormalPosition.right - wp.rcNormalPosition.left < 100 ||
        wp.rcNormalPosition.bottom - wp.rcNormalPosition.top < 50)
        return false;
    // Flags left over from the saved session are not applied again.
    wp.flags = 0;
    // A window is never restored minimized or hidden.
    if (wp.showCmd == SW_SHOWMINIMIZED || wp.showCmd == SW_MINIMIZE || wp.showCmd == SW_HIDE)
        wp.showCmd = SW_SHOWNORMAL;
    // An explicit show command from the caller, such as SW_SHOWMAXIMIZED, wins. For plain show
    // commands the saved state is kept, so a window saved maximized reopens maximized.
    if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_SHOWDEFAULT)
        wp.showCmd = static_cast<UINT>(nCmdShow);
    if (!SetWindowPlacement(m_hWnd, &wp))
        return false;
    BringWindowToTop(m_hWnd);
    return true;
}

// ---------------------------------------------------------------- messages

bool CFrameWnd::PreTranslateMessage(MSG& msg) {
    // Returning false lets the message reach the edit box through normal translation and dispatch.
    if (KeyBelongsToEditBox(msg))
        return false;
    return m_accel.Translate(m_hWnd, msg);
}

LRESULT CFrameWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_INITMENUPOPUP:
        // A nonzero high word marks the window menu, which is left to the system. Other popups are
        // updated against the popup route while one is tracked, and against the frame otherwise.
        if (!HIWORD(lParam)) // not the system menu
            UpdateMenu(reinterpret_cast<HMENU>(wParam),
                       m_pPopupRoute ? *m_pPopupRoute : static_cast<CCmdTarget&>(*this));
        return 0;
    case WM_ENTERMENULOOP:
        // The current status text is saved so it can come back when the menu closes.
        m_strIdleMessage = GetMessageText();
        return Default();
    case WM_MENUSELECT: {
        UINT flags = HIWORD(wParam);
        // Flags of 0xFFFF with no menu mean the menu has closed. Popup headers, separators and
        // window-menu items clear the text, and any other item shows the prompt for its command
        // id.
        if (flags == 0xFFFF && lParam == 0)
            SetMessageText(m_strIdleMessage); // menu closed
        else if (flags & (MF_POPUP | MF_SEPARATOR | MF_SYSMENU))
            SetMessageText(std::wstring());
        else
            ShowCommandPrompt(LOWORD(wParam));
        return 0;
    }
    case WM_EXITMENULOOP:
        SetMessageText(m_strIdleMessage);
        return Default();
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_SYSCOLORCHANGE: {
        // The system tells only top-level windows; the controls inside keep
        // colour caches of their own, so every window below hears it too.
        LRESULT r = Default();
        // The message is packed into a MSG so the callback can read it through its LPARAM.
        MSG change{m_hWnd, msg, wParam, lParam, 0, {}};
        EnumChildWindows(
            m_hWnd,
            [](HWND child, LPARAM data) -> BOOL {
                const auto* m = reinterpret_cast<const MSG*>(data);
                ::SendMessageW(child, m->message, m->wParam, m->lParam);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&change));
        return r;
    }
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}

void CFrameWnd::ShowCommandPrompt(UINT nID) {
    // Only the prompt part of the string resource named by the command id is shown.
    SetMessageText(PromptPart(LoadResString(nID)));
}

void CFrameWnd::SetMessageText(const std::wstring& text) {
    m_wndStatusBar.SetMessageText(text);
}

std::wstring CFrameWnd::GetMessageText() const {
    return m_wndStatusBar.GetMessageText();
}

void CFrameWnd::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    // A minimized frame has no client area worth laying out.
    if (nType != SIZE_MINIMIZED)
        RecalcLayout();
}

void CFrameWnd::OnSetFocus(HWND) {
    // Focus is passed on to the view, so keys reach it when the frame is activated.
    if (m_view && m_view->m_hWnd)
        SetFocus(m_view->m_hWnd);
}

void CFrameWnd::OnClose() {
    CDocument* doc = GetActiveDocument();
    if (doc) {
        // When SaveModified returns false, the close is cancelled and the window stays open.
        if (!doc->SaveModified())
            return;
        // The document's close destroys this frame (and with the main window the
        // application ends).
        doc->OnCloseDocument();
        // If the document's close has already destroyed this frame, its handle is gone and nothing
        // is left to destroy.
        if (!m_hWnd)
            return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    // Saving here, while the handle still exists, is what lets GetWindowPlacement succeed.
    SavePlacement();
}

void CFrameWnd::PostNcDestroy() {
    CWinApp* app = AfxGetApp();
    // Only the main window ends the message loop, with the application's exit code, and the
    // application's pointer to it is cleared first.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(app->m_nExitCode);
    }
}

void CFrameWnd::OnDropFiles(HDROP hDrop) {
    // The paths are copied out before DragFinish frees the drop handle. Each path is then opened
    // in order.
    const std::vector<std::wstring> files = DroppedFiles(hDrop);
    DragFinish(hDrop);
    SetForegroundWindow(m_hWnd);
    CWinApp* app = AfxGetApp();
    for (const auto& path : files)
        if (app)
            app->OpenDocumentFile(path);
}
