#pragma once
// The main window: the ribbon (application button and menu, the Home
// category), the movie list view, and the ribbon status bar whose right pane
// is a clock that the view's timer keeps current.
#include "framework/frame_ex.h"
#include "framework/ribbon/ribbon.h"
#include "framework/ribbon/ribbon_statusbar.h"
#include "platform/hand_over.h"
#include "platform/taskbar.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class CMainFrame : public CFrameWndEx {
public:
    CMainFrame();
    // Writes the local time into the clock pane and repaints the status bar.
    void UpdateClockPane();

    // A download run while it goes: its summary in pane 120 (empty: the
    // pane's blank text) and its progress on the taskbar button. Only
    // changes reach the taskbar.
    void ShowRunProgress(const std::wstring& summary, ITaskbarProgress::State state,
                         std::uint64_t done, std::uint64_t total);
    // The run is over: the blank pane and no progress on the button.
    void ClearRunProgress();
    // A background save failed: its text in the status bar's save pane,
    // after the run's summary (empty: the pane is hidden).
    void ShowSaveFailure(const std::wstring& text);
    // How many movies the list shows of how many ("1,204 of 65,534 shown"),
    // in a pane of its own before the run's summary; empty hides the pane.
    void ShowShownCount(const std::wstring& text);
    // From now on, projects handed over by copies started later
    // ("/download") are taken while this copy is free.
    void ListenForHandOvers();
    // Replaces the taskbar button's progress (tests give a recorder); the
    // shell's own is made at first use otherwise.
    void SetTaskbarProgress(std::unique_ptr<ITaskbarProgress> taskbar);

    CRibbonBar m_wndRibbonBar;
    CRibbonApplicationButton m_MainButton;
    // "At once" on the Download panel: how many movies download at the same
    // time, the document's setting.
    CRibbonChoiceButton* m_pAtOnce = nullptr;
    // "Connections": over how many connections one movie downloads.
    CRibbonChoiceButton* m_pConnections = nullptr;
    // "Speed limit": steps, and "Other..." for a limit typed in.
    CRibbonChoiceButton* m_pSpeedLimit = nullptr;
    // "When done": what the end of the next run does.
    CRibbonChoiceButton* m_pWhenDone = nullptr;
    CImageStrip m_PanelImages;
    // The ribbon status bar takes the place of the plain frame's status bar.
    CRibbonStatusBar m_wndStatusBar;

protected:
    int OnCreate(CREATESTRUCTW* pcs) override;
    // Lets go of the taskbar button's progress while the window and COM are
    // still there: the frame object itself outlives the program's COM.
    void OnDestroy() override;
    // Files dropped on the ribbon or the status bar go where a drop on the
    // list goes (CPelgraneView::TakeDrop).
    void OnDropFiles(HDROP hDrop) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // A copy started later hands over a project to download (see
    // platform/hand_over.h): carried out only while this copy is free, as
    // checked when it is carried out.
    static constexpr UINT kHandOverWaiting = WM_APP + 20;
    void TakeHandOvers();
    void CarryOutHandOver(std::unique_ptr<CHandOverRequest> request);

    void InitializeRibbon();
    // The choice made on "At once" goes to the document; the button shows
    // the document's number whenever the commands' states are updated.
    void OnAtOnce();
    void OnUpdateAtOnce(CCmdUI* pCmdUI);
    void OnConnections();
    void OnUpdateConnections(CCmdUI* pCmdUI);
    void OnSpeedLimit();
    void OnUpdateSpeedLimit(CCmdUI* pCmdUI);
    void OnWhenDone();
    void OnUpdateWhenDone(CCmdUI* pCmdUI);
    ITaskbarProgress& Taskbar();

    std::unique_ptr<ITaskbarProgress> m_taskbar;
    int m_nAtOnceShown = 0; // the document's number the button last took
    int m_nConnectionsShown = 0;
    std::int64_t m_nSpeedLimitShown = -1; // the limit the button last took; -1: none
    int m_nWhenDoneShown = -1;
    // What the taskbar shows now.
    ITaskbarProgress::State m_taskbarState = ITaskbarProgress::State::None;
    std::uint64_t m_nTaskbarDone = 0, m_nTaskbarTotal = 0;
    std::unique_ptr<CHandOverServer> m_handOver;
};

// "%H:%M:%S %A, %B %d, %Y" with English day and month names.
std::wstring FormatClock(const std::tm& local);
