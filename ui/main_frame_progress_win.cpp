#include "framework/app.h"
#include "framework/strings.h"
#include "res/resource.h"
#include "ui/download_request.h"
#include "ui/main_frame.h"
#include "ui/pelgrane_doc.h"

ITaskbarProgress& CMainFrame::Taskbar() {
    if (!m_taskbar)
        m_taskbar = CreateTaskbarProgress(m_hWnd);
    return *m_taskbar;
}

void CMainFrame::SetTaskbarProgress(std::unique_ptr<ITaskbarProgress> taskbar) {
    m_taskbar = std::move(taskbar);
    m_taskbarState = ITaskbarProgress::State::None;
    m_nTaskbarDone = m_nTaskbarTotal = 0;
}

void CMainFrame::ShowRunProgress(const std::wstring& summary, ITaskbarProgress::State state,
                                 std::uint64_t done, std::uint64_t total) {
    if (!m_hWnd)
        return; // the window, its status bar and its button are gone
    const std::wstring text = summary.empty() ? LoadResString(IDS_STATUS_PANE1) : summary;
    if (m_wndStatusBar.GetPaneText(ID_STATUSBAR_PANE1) != text) {
        m_wndStatusBar.SetPaneText(ID_STATUSBAR_PANE1, text);
        // The pane was made as wide as its blank text; the summary needs room.
        m_wndStatusBar.FitPaneToText(ID_STATUSBAR_PANE1);
        m_wndStatusBar.Invalidate(true);
    }
    ITaskbarProgress& taskbar = Taskbar();
    // A bar shown afresh needs its value even when the value is the old one.
    const bool fresh = m_taskbarState == ITaskbarProgress::State::None;
    if (state != m_taskbarState) {
        taskbar.SetState(state);
        m_taskbarState = state;
    }
    if (state != ITaskbarProgress::State::None &&
        (fresh || done != m_nTaskbarDone || total != m_nTaskbarTotal)) {
        taskbar.SetValue(done, total);
        m_nTaskbarDone = done;
        m_nTaskbarTotal = total;
    }
}

void CMainFrame::ShowSaveFailure(const std::wstring& text) {
    if (!m_hWnd || m_wndStatusBar.GetPaneText(ID_STATUSBAR_SAVE) == text)
        return;
    m_wndStatusBar.SetPaneText(ID_STATUSBAR_SAVE, text);
    if (CRibbonStatusBarPane* pane = m_wndStatusBar.FindElement(ID_STATUSBAR_SAVE))
        pane->SetVisible(!text.empty());
    m_wndStatusBar.FitPaneToText(ID_STATUSBAR_SAVE);
    m_wndStatusBar.Invalidate(true);
}

void CMainFrame::ClearRunProgress() {
    ShowRunProgress(std::wstring(), ITaskbarProgress::State::None, 0, 0);
}

void CMainFrame::OnDestroy() {
    m_taskbar.reset();
    m_taskbarState = ITaskbarProgress::State::None;
    CFrameWndEx::OnDestroy();
}

bool CMainFrame::TakeDownloadRequest(const std::wstring& path) {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    // A dialog of ours is open (the main window is held off), a run goes or
    // pages are read: the project in hand must not change under the user.
    if (!doc || doc->IsBusy() || !IsWindowEnabled(m_hWnd) || !m_strDownloadRequest.empty())
        return false;
    // Opened once the sender has its answer: a load error shown inside its
    // request would hold it up for as long as the message box stays.
    m_strDownloadRequest = path;
    PostMessage(kOpenForDownload);
    return true;
}

void CMainFrame::OpenForDownload() {
    const std::wstring path = std::move(m_strDownloadRequest);
    m_strDownloadRequest.clear();
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    CWinApp* app = AfxGetApp();
    if (!doc || !app || path.empty())
        return;
    // The project in hand is kept (saved) before another takes its place.
    if (!app->OpenDocumentFile(path))
        return; // the save's or the load's error was shown
    if (auto* opened = dynamic_cast<CPelgraneDoc*>(GetActiveDocument())) {
        opened->SetSaveWhenRunEnds();
        PostMessage(WM_COMMAND, ID_DOWNLOAD_START);
    }
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == TaskbarButtonCreatedMessage() && msg != 0) {
        Taskbar().ButtonCreated();
        return 0;
    }
    if (msg == WM_COPYDATA && lParam) {
        if (const auto path = DownloadRequestPath(*reinterpret_cast<const COPYDATASTRUCT*>(lParam)))
            return TakeDownloadRequest(*path) ? TRUE : FALSE;
    }
    if (msg == kOpenForDownload) {
        OpenForDownload();
        return 0;
    }
    // Windows ends the session: the process may be ended as soon as these are
    // answered, so the project is on disk first, a run stopped as Stop
    // stops it. A shut-down cancelled later finds the run stopped.
    if (msg == WM_QUERYENDSESSION || (msg == WM_ENDSESSION && wParam)) {
        if (auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument()))
            doc->OnEndSession();
        return msg == WM_QUERYENDSESSION ? TRUE : 0;
    }
    return CFrameWndEx::WindowProc(msg, wParam, lParam);
}
