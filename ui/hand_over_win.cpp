// The receiving copy's side of the hand-over (platform/hand_over.h): a
// project handed over by a copy started later is opened and downloaded here
// only while this copy is free, checked at the moment it is carried out,
// and nothing in it waits for a person: the sender hears every reason.
#include "framework/app.h"
#include "res/resource.h"
#include "ui/main_frame.h"
#include "ui/pelgrane_doc.h"

namespace {

std::wstring Quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

// Nobody may be there to answer while a hand-over is carried out: messages
// are collected for the sender, and the document saves without a dialog.
class CNobodyToAsk {
public:
    CNobodyToAsk(CWinApp& app, CPelgraneDoc& doc) : m_app(app), m_doc(doc) {
        m_previous = m_app.SetMessageSink([this](const std::wstring& text, UINT nType) {
            if (!m_strMessages.empty())
                m_strMessages += L' ';
            m_strMessages += text;
            return NobodysAnswer(nType);
        });
        m_bWasQuiet = m_doc.NobodyToAsk();
        m_doc.SetNobodyToAsk(true);
    }
    ~CNobodyToAsk() {
        m_doc.SetNobodyToAsk(m_bWasQuiet);
        m_app.SetMessageSink(std::move(m_previous));
    }
    CNobodyToAsk(const CNobodyToAsk&) = delete;
    CNobodyToAsk& operator=(const CNobodyToAsk&) = delete;
    const std::wstring& Messages() const { return m_strMessages; }

private:
    CWinApp& m_app;
    CPelgraneDoc& m_doc;
    CWinApp::MessageSink m_previous;
    bool m_bWasQuiet = false;
    std::wstring m_strMessages;
};

// A menu is open or the window is being moved: the user is in the middle
// of something.
bool InModalLoop() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetCurrentThreadId(), &info) &&
           (info.flags & (GUI_INMENUMODE | GUI_INMOVESIZE | GUI_POPUPMENUMODE |
                          GUI_SYSTEMMENUMODE)) != 0;
}

} // namespace

void CMainFrame::ListenForHandOvers() {
    if (m_handOver || !m_hWnd)
        return;
    const HWND hWnd = m_hWnd;
    m_handOver = std::make_unique<CHandOverServer>(
        [hWnd] { ::PostMessageW(hWnd, kHandOverWaiting, 0, 0); });
}

void CMainFrame::TakeHandOvers() {
    if (!m_handOver)
        return;
    for (auto& request : m_handOver->Take())
        CarryOutHandOver(std::move(request));
}

void CMainFrame::CarryOutHandOver(std::unique_ptr<CHandOverRequest> request) {
    const std::wstring name = Quoted(request->Path());
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    CWinApp* app = AfxGetApp();
    // Checked now rather than when the request came in: the user may have
    // started a run, begun reading pages or opened a dialog (the main
    // window is then held off) since.
    if (!doc || !app || doc->IsBusy() || !IsWindowEnabled(m_hWnd) || InModalLoop()) {
        request->Refuse(EDownloadExit::Busy,
                        name + L" was not downloaded: Torvane Brenlow is already running and busy "
                               L"(downloading, reading pages or showing a dialog). Try again "
                               L"once it is free.");
        return;
    }
    CNobodyToAsk quiet(*app, *doc);
    // The project in hand is kept (saved) before another takes its place.
    if (!app->OpenDocumentFile(request->Path())) {
        request->Refuse(EDownloadExit::NotStarted,
                        name + L" was not downloaded: " +
                            (quiet.Messages().empty() ? std::wstring(L"it could not be opened.")
                                                      : quiet.Messages()));
        return;
    }
    auto* opened = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    if (!opened)
        return; // the request, dropped, tells the sender nothing ran
    // The sender gone meanwhile: nobody would hear how the run ends.
    if (!request->Accept())
        return;
    std::shared_ptr<CHandOverRequest> taken(std::move(request));
    opened->SetSaveWhenRunEnds();
    opened->SetRunOutcome([taken](EDownloadExit code, const std::wstring& reason) {
        taken->Report(code, reason);
    });
    const std::size_t before = quiet.Messages().size();
    SendMessage(WM_COMMAND, ID_DOWNLOAD_START);
    // The run could not start (an error shown quietly): said as it was.
    if (quiet.Messages().size() != before)
        opened->ReportRunOutcome(EDownloadExit::Busy,
                                 name + L" was not downloaded: " + quiet.Messages().substr(before));
}
