/*
 * Runs the process's application object. A global pointer set by the constructor makes it
 * reachable from AfxGetApp and from the thread's message-filter hook. Run takes messages, offers
 * each first to the main frame through PreTranslateMessage, and calls OnIdle while the queue is
 * empty; idle work starts again only after messages that may change command states. Document
 * commands go through the single template. The reporting functions all end in DoMessageBox, which
 * a sink can replace.
 */
#include "framework/app.h"

#include "framework/dialog.h"
#include "framework/frame.h"

#include <shellapi.h>

namespace {
// Set by the constructor, and cleared by the destructor only while it still points at that object.
CWinApp* g_pApp = nullptr;
} // namespace

CWinApp* AfxGetApp() { return g_pApp; }

CWinApp::CWinApp(std::wstring appTitle) : m_strAppTitle(std::move(appTitle)) {
    g_pApp = this;
    // Hooks this thread only. If hooking fails the handle stays null, and the destructor then has
    // nothing to remove.
    m_hFilterHook = SetWindowsHookExW(WH_MSGFILTER, &CWinApp::MessageFilterHook, nullptr,
                                      GetCurrentThreadId());
}

CWinApp::~CWinApp() {
    // The frame's end must not post a quit message for a loop that is over.
    m_pMainWnd = nullptr;
    // The template is destroyed while the hook and the global pointer still exist.
    m_template.reset();
    if (m_hFilterHook)
        UnhookWindowsHookEx(m_hFilterHook);
    if (g_pApp == this)
        g_pApp = nullptr;
}

// ---------------------------------------------------------------- loop

namespace {
// Messages that change nothing a command state depends on do not restart idle work.
bool IsIdleMessage(const MSG& msg) {
    // Shared by all calls. A mouse move reported again at the same point does not restart idle
    // work.
    static POINT lastPos{-1, -1};
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE) {
        if (msg.pt.x == lastPos.x && msg.pt.y == lastPos.y)
            return false;
        lastPos = msg.pt;
        return true;
    }
    return msg.message != WM_PAINT && msg.message != 0x0118; // caret blink
}
} // namespace

int CWinApp::Run() {
    MSG msg{};
    long idleCount = 0;
    bool idle = true;
    for (;;) {
        // OnIdle is called with a rising count until it returns false or a message arrives. It is
        // not called again until an idle-restarting message has been dispatched. The base OnIdle
        // returns false, so it runs once per wake.
        while (idle && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            if (!OnIdle(idleCount++))
                idle = false;
        // GetMessageW returns 0 for WM_QUIT, whose wParam is the exit code, and -1 on error.
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            m_nExitCode = static_cast<int>(msg.wParam);
            break;
        }
        // An error ends the loop with the exit code left as it was.
        if (got == -1)
            break;
        if (!PreTranslateMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (IsIdleMessage(msg)) {
            idle = true;
            idleCount = 0;
        }
    }
    return ExitInstance();
}

bool CWinApp::PumpWaitingMessages() {
    MSG msg{};
    // Unlike Run, this takes WM_QUIT off the queue and keeps its code without posting it again, so
    // the caller must stop pumping when false comes back.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            m_nExitCode = static_cast<int>(msg.wParam);
            return false;
        }
        if (!PreTranslateMessage(msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Runs once with count 0, so the base refreshes command states even when no message was
    // waiting.
    OnIdle(0);
    return true;
}

bool CWinApp::OnIdle(long lCount) {
    // Only the first call after a message does work, and false stops further calls.
    if (lCount == 0 && m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->OnIdleUpdateCmdUI();
    return false;
}

bool CWinApp::PreTranslateMessage(MSG& msg) {
    if (!m_pMainWnd || !m_pMainWnd->m_hWnd || !msg.hwnd)
        return false;
    // GA_ROOT of an owned pop-up is the pop-up itself, so messages of other top-level windows
    // never reach the main frame's accelerators.
    if (GetAncestor(msg.hwnd, GA_ROOT) != m_pMainWnd->m_hWnd)
        return false;
    return m_pMainWnd->PreTranslateMessage(msg);
}

bool CWinApp::ProcessMessageFilter(int, MSG&) { return false; }

LRESULT CALLBACK CWinApp::MessageFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    CWinApp* app = g_pApp;
    // Negative codes must be passed on untouched.
    if (code >= 0 && app && lParam) {
        MSG& msg = *reinterpret_cast<MSG*>(lParam);
        // Our own modal dialogs keep their keys (see dialog.h).
        HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
        // Our own modal dialogs are recognised by a property on their top-level window.
        bool ownModal = root && GetPropW(root, kOwnModalProperty);
        // Returning nonzero tells the system the message was handled.
        if (!ownModal && app->ProcessMessageFilter(code, msg))
            return 1;
    }
    return CallNextHookEx(app ? app->m_hFilterHook : nullptr, code, wParam, lParam);
}

int CWinApp::RunApplication() {
    // ExitInstance still runs after a failed start. The process ends with code 1 unless
    // ExitInstance or InitInstance set a nonzero code.
    if (!InitInstance()) {
        ExitInstance();
        return m_nExitCode ? m_nExitCode : 1;
    }
    return Run();
}

// ---------------------------------------------------------------- settings

std::wstring CWinApp::GetProfileBranch() const {
    // Key K and title T give Software\K\T; an empty key leaves an empty segment between the
    // slashes.
    return L"Software\\" + m_strRegistryKey + L"\\" + m_strAppTitle;
}

// ---------------------------------------------------------------- documents

void CWinApp::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> pTemplate) {
    m_template = std::move(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(const std::wstring& path) {
    return m_template ? m_template->OpenDocumentFile(path) : nullptr;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    // argv[0], the program name, is skipped.
    for (int i = 1; argv && i < argc; ++i)
        args.emplace_back(argv[i]);
    if (argv)
        LocalFree(argv);
    ParseCommandLineArgs(info, args);
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // An empty path asks the template for a new, untitled document.
        return m_template && m_template->OpenDocumentFile(std::wstring()) != nullptr;
    case CCommandLineInfo::FileOpen:
    case CCommandLineInfo::FilePrint:   // nothing to print on: the file opens
    case CCommandLineInfo::FilePrintTo:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
        return true;
    }
    // A shell command value not listed above fails.
    return false;
}

void CWinApp::OnFileNew() {
    if (m_template)
        m_template->OpenDocumentFile(std::wstring());
}

void CWinApp::OnFileOpen() {
    if (!m_template)
        return;
    std::wstring name;
    // A cancelled dialog opens nothing.
    if (m_template->DoPromptFileName(name, true))
        OpenDocumentFile(name);
}

void CWinApp::OnAppExit() {
    // The close is posted, so it happens after the current command has returned.
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        m_pMainWnd->PostMessage(WM_CLOSE);
}

// ---------------------------------------------------------------- messages

int CWinApp::DoMessageBox(const std::wstring& text, UINT nType) const {
    // A sink takes precedence even when there is a window to show a box over.
    if (m_messageSink)
        return m_messageSink(text, nType);
    HWND owner = nullptr;
    if (m_pMainWnd && m_pMainWnd->m_hWnd)
        owner = GetLastActivePopup(m_pMainWnd->m_hWnd);
    return MessageBoxW(owner, text.c_str(), m_strAppTitle.c_str(), nType);
}

int AppMessageBox(const std::wstring& text, UINT nType) {
    if (CWinApp* app = AfxGetApp())
        return app->DoMessageBox(text, nType);
    // Without an application object, the box gets an empty caption and no owner.
    return MessageBoxW(nullptr, text.c_str(), L"", nType);
}

int NobodysAnswer(UINT nType) {
    // MB_TYPEMASK keeps only the button set. For example, MB_YESNOCANCEL and MB_RETRYCANCEL both
    // fall to IDCANCEL.
    switch (nType & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

void ReportCommandError(const CException* pError) {
    const std::wstring& own = pError ? pError->GetErrorMessage() : std::wstring();
    // kCommandFailed is used when there is no error or its text is empty.
    AppMessageBox(own.empty() ? std::wstring(kCommandFailed) : own, MB_OK | MB_ICONSTOP);
}

void ReportLoadSaveError(const CException* pError, const wchar_t* fallback) {
    const std::wstring& own = pError ? pError->GetErrorMessage() : std::wstring();
    // A null fallback also falls back to kCommandFailed.
    AppMessageBox(own.empty() ? std::wstring(fallback ? fallback : kCommandFailed) : own,
                  MB_OK | MB_ICONEXCLAMATION);
}
