/*
 * Builds the main window's ribbon and status bar and connects the four choice buttons on the
 * Download panel to the active document's settings. The constructor registers a command handler
 * and an update handler for each choice, and OnCreate builds the ribbon, the status panes and the
 * store for the window's placement. Each On handler writes the chosen item into the document. Its
 * OnUpdate twin writes the document's value back into the button only when that value differs from
 * the m_n...Shown cache, so a choice just made is not overwritten before the document has it.
 * UpdateClockPane writes the local time into the clock pane and keeps the pane at one width.
 */
#include "ui/main_frame.h"

#include "download/run_summary.h"
#include "framework/app.h"
#include "framework/strings.h"
#include "framework/view.h"
#include "res/resource.h"
#include "settings/number_setting.h"
#include "ui/pelgrane_doc.h"
#include "ui/speed_limit_dlg.h"

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

std::wstring FormatClock(const std::tm& local) {
    // The C runtime's own names are the English ones whatever the user's locale.
    wchar_t buffer[128] = {};
    // wcsftime returns 0 when the text does not fit in 128 characters, and an empty string is
    // returned then.
    if (std::wcsftime(buffer, 128, L"%H:%M:%S %A, %B %d, %Y", &local) == 0)
        return {};
    return buffer;
}

namespace {

// The speed limits offered on the ribbon; "Other..." follows them.
struct SpeedStep {
    const wchar_t* text;
    // Zero is the "Unlimited" step; all the other values are in bytes per second.
    std::uint32_t bytesPerSecond;
};
// 256 KB/s is 256 * 1024 = 262,144 bytes per second. OnUpdateSpeedLimit maps a document's limit
// back to a step only by exact equality.
constexpr SpeedStep kSpeedSteps[] = {{L"Unlimited", 0},
                                     {L"256 KB/s", 256 * 1024},
                                     {L"512 KB/s", 512 * 1024},
                                     {L"1 MB/s", 1024 * 1024},
                                     {L"2 MB/s", 2 * 1024 * 1024},
                                     {L"5 MB/s", 5 * 1024 * 1024},
                                     {L"10 MB/s", 10 * 1024 * 1024}};
// kOtherSpeed is 7, the index right after the seven steps, which is where InitializeRibbon puts
// "Other…".
constexpr int kOtherSpeed = static_cast<int>(std::size(kSpeedSteps));

// In the order of RunEndAction.
const wchar_t* const kWhenDone[] = {L"Do nothing", L"Close the program", L"Sleep", L"Shut down"};

} // namespace

CMainFrame::CMainFrame() {
    // Handlers are registered in the constructor, before any window exists, so they are in place
    // for the first update pass.
    OnCommand(ID_DOWNLOAD_AT_ONCE, &CMainFrame::OnAtOnce);
    OnUpdateCommand(ID_DOWNLOAD_AT_ONCE, &CMainFrame::OnUpdateAtOnce);
    OnCommand(ID_DOWNLOAD_CONNECTIONS, &CMainFrame::OnConnections);
    OnUpdateCommand(ID_DOWNLOAD_CONNECTIONS, &CMainFrame::OnUpdateConnections);
    OnCommand(ID_DOWNLOAD_SPEED_LIMIT, &CMainFrame::OnSpeedLimit);
    OnUpdateCommand(ID_DOWNLOAD_SPEED_LIMIT, &CMainFrame::OnUpdateSpeedLimit);
    OnCommand(ID_DOWNLOAD_WHEN_DONE, &CMainFrame::OnWhenDone);
    OnUpdateCommand(ID_DOWNLOAD_WHEN_DONE, &CMainFrame::OnUpdateWhenDone);
}

int CMainFrame::OnCreate(CREATESTRUCTW* pcs) {
    // A failure in the base frame aborts the creation of the window before the ribbon is built.
    if (CFrameWndEx::OnCreate(pcs) == -1)
        return -1;
    m_wndRibbonBar.Create(this);
    InitializeRibbon();

    if (!m_wndStatusBar.Create(this))
        return -1;
    // The blank text of pane 1 is also its first width text; ShowRunProgress widens the pane with
    // FitPaneToText once a summary arrives.
    const std::wstring pane1 = LoadResString(IDS_STATUS_PANE1);
    const std::wstring pane2 = LoadResString(IDS_STATUS_PANE2);
    // Shown only while the find text or the "Show" choice hides movies.
    m_wndStatusBar.AddElement(std::make_unique<CRibbonStatusBarPane>(ID_STATUSBAR_SHOWN, L""),
                              L"Shown", false);
    // Panes are added in their order on screen: the shown count, then the run's summary, then the
    // save failure. The clock goes last, as an extended element.
    m_wndStatusBar.AddElement(std::make_unique<CRibbonStatusBarPane>(ID_STATUSBAR_PANE1, pane1),
                              pane1);
    // Shown only while a background save has failed.
    m_wndStatusBar.AddElement(std::make_unique<CRibbonStatusBarPane>(ID_STATUSBAR_SAVE, L""),
                              L"Saving", false);
    // The clock pane starts with its 40-digit text, which also sets its width.
    m_wndStatusBar.AddExtendedElement(
        std::make_unique<CRibbonStatusBarPane>(ID_STATUSBAR_PANE2, pane2), pane2);

    // Without a registry key no placement store is set, so the window's placement is not kept.
    if (CWinApp* app = AfxGetApp(); app && !app->GetRegistryKey().empty())
        SetPlacementStore(app->GetProfileBranch() + L"\\Workspace", L"MainWindowPlacement");
    return 0;
}

void CMainFrame::InitializeRibbon() {
    // The same resource text names the main category and serves as the application button's
    // tooltip.
    const std::wstring file = LoadResString(IDS_RIBBON_FILE);

    m_PanelImages.SetImageSize(16, 16);
    m_PanelImages.Load(IDB_BUTTONS);

    m_MainButton.SetImage(IDB_MAIN);
    m_MainButton.SetText(L"\nf");
    m_MainButton.SetToolTipText(file);
    m_wndRibbonBar.SetApplicationButton(&m_MainButton, SIZE{45, 45});

    auto button = [](UINT id, const std::wstring& text, int small, int large) {
        return std::make_unique<CRibbonButton>(id, text, small, large);
    };
    CRibbonMainCategory* main =
        m_wndRibbonBar.AddMainCategory(file, IDB_SMALLICONS, IDB_LARGEICONS);
    main->Add(button(ID_MOVIES_ADD, L"Add", 0, 0));
    main->Add(button(ID_MOVIES_BATCH_ADD, L"Batch Add", 1, 1));
    main->Add(button(ID_EDIT_PASTE, L"Paste", 1, 1));
    // Acting on many movies and on what was fetched.
    main->Add(button(ID_EDIT_UNDO, L"Undo", 2, 2));
    main->Add(button(ID_MOVIES_OPEN_VIDEO, L"Open Video", 6, 6));
    main->Add(button(ID_MOVIES_SHOW_IN_FOLDER, L"Show in Folder", 5, 5));
    main->Add(button(ID_MOVIES_CHECK_FAILED, L"Check Failed", 3, 3));
    main->Add(button(ID_MOVIES_REMOVE_COMPLETED, L"Remove Completed", 4, 4));
    main->Add(button(ID_DOWNLOAD_START, L"Download", 8, 8));
    main->Add(button(ID_DOWNLOAD_STOP, L"Stop", 9, 9));
    main->Add(button(ID_FILE_CLOSE, L"Exit", 7, 7));
    main->AddToBottom(button(ID_APP_EXIT, L"Exit", 15, -1));

    CRibbonCategory* home = m_wndRibbonBar.AddCategory(L"Home", IDB_SMALLICONS, IDB_LARGEICONS);
    struct Entry {
        UINT id;
        std::wstring text;
        int image;
    };
    // The lambda captures home and m_PanelImages by reference and is used only inside this
    // function.
    auto panel = [&](const wchar_t* name, int icon, std::initializer_list<Entry> entries) {
        CRibbonPanel* p = home->AddPanel(name, &m_PanelImages, icon);
        for (const Entry& e : entries)
            p->Add(button(e.id, e.text, e.image, e.image));
        return p;
    };
    panel(L"Movies", 26,
          {{ID_MOVIES_ADD, L"Add", 0},
           {ID_MOVIES_BATCH_ADD, L"Batch Add", 1},
           {ID_MOVIES_DELETE, L"Delete", 4}});
    CRibbonPanel* download = panel(
        L"Download", 26, {{ID_DOWNLOAD_START, L"Download", 8}, {ID_DOWNLOAD_STOP, L"Stop", 9}});
    // The user's choices for a run follow its two commands.
    std::vector<std::wstring> counts;
    // One item for each value from min to max inclusive, so item i stands for min + i; OnAtOnce
    // and OnUpdateAtOnce depend on that offset.
    for (int n = kSimultaneousDownloads.min; n <= kSimultaneousDownloads.max; ++n)
        counts.push_back(std::to_wstring(n));
    m_pAtOnce = static_cast<CRibbonChoiceButton*>(download->Add(
        std::make_unique<CRibbonChoiceButton>(ID_DOWNLOAD_AT_ONCE, L"At once", counts, 14, 14)));
    std::vector<std::wstring> connections;
    for (int n = kConnectionsPerMovie.min; n <= kConnectionsPerMovie.max; ++n)
        connections.push_back(std::to_wstring(n));
    m_pConnections =
        static_cast<CRibbonChoiceButton*>(download->Add(std::make_unique<CRibbonChoiceButton>(
            ID_DOWNLOAD_CONNECTIONS, L"Connections", connections, 17, 17)));
    std::vector<std::wstring> speeds;
    for (const SpeedStep& step : kSpeedSteps)
        speeds.push_back(step.text);
    // "Other…" is added last, so its index is kOtherSpeed.
    speeds.push_back(L"Other\u2026");
    m_pSpeedLimit =
        static_cast<CRibbonChoiceButton*>(download->Add(std::make_unique<CRibbonChoiceButton>(
            ID_DOWNLOAD_SPEED_LIMIT, L"Speed limit", speeds, 18, 18)));
    // The items are in the order of kWhenDone, so OnWhenDone can cast the selected index straight
    // to RunEndAction.
    m_pWhenDone =
        static_cast<CRibbonChoiceButton*>(download->Add(std::make_unique<CRibbonChoiceButton>(
            ID_DOWNLOAD_WHEN_DONE, L"When done",
            std::vector<std::wstring>(std::begin(kWhenDone), std::end(kWhenDone)), 23, 23)));
    panel(L"Projects", 7,
          {{ID_FILE_NEW, LoadResString(IDS_RIBBON_NEW), 10},
           {ID_FILE_OPEN, LoadResString(IDS_RIBBON_OPEN), 11},
           {ID_FILE_SAVE, LoadResString(IDS_RIBBON_SAVE), 12},
           {ID_FILE_SAVE_AS, LoadResString(IDS_RIBBON_SAVEAS), 13}});
    panel(L"Options", 7,
          {{ID_OPTIONS_OUTPUT_FOLDER, L"Output", 16}, {ID_OPTIONS_OPEN_FOLDER, L"Open", 15}});
    panel(L"Help", 7, {{ID_APP_ABOUT, L"About", 19}});
    panel(L"Links", 7,
          {{ID_LINK_HOME, L"Home", 20},
           {ID_LINK_PRODUCT, L"Product", 21},
           {ID_LINK_CONTACT, L"Contact", 22}});
    panel(L"Exit", 26, {{ID_FILE_CLOSE, L"Exit", 7}});
    // The layout is worked out once, after every category and panel has been added.
    m_wndRibbonBar.RecalcLayout();
}

void CMainFrame::UpdateClockPane() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    std::wstring text;
    // If localtime_s fails, the clock pane shows empty text.
    if (localtime_s(&local, &now) == 0)
        text = FormatClock(local);
    m_wndStatusBar.SetPaneText(ID_STATUSBAR_PANE2, text);
    // From the first tick on the clock takes the room of its widest time
    // (the longest day and month names), not that of the placeholder's
    // forty digits, and keeps it whatever the time.
    static const std::wstring widestTime = [] {
        // These values are built only once, on the first call, because the string is a
        // function-local static. Wednesday and September have the longest English day and month
        // names.
        std::tm widest{};
        widest.tm_hour = 23;
        widest.tm_min = widest.tm_sec = 58;
        widest.tm_wday = 3; // Wednesday
        widest.tm_mon = 8;  // September
        widest.tm_mday = 28;
        widest.tm_year = 2028 - 1900;
        return FormatClock(widest);
    }();
    m_wndStatusBar.SetPaneWidthText(ID_STATUSBAR_PANE2, widestTime);
    m_wndStatusBar.Invalidate(true);
}

// GetCurSel gives -1 when nothing is selected, and then the document is left alone; item 2 means
// min + 2.
void CMainFrame::OnAtOnce() {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    if (doc && m_pAtOnce && m_pAtOnce->GetCurSel() >= 0)
        doc->SetSimultaneousDownloads(kSimultaneousDownloads.min + m_pAtOnce->GetCurSel());
}

void CMainFrame::OnUpdateAtOnce(CCmdUI* pCmdUI) {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    // The button is enabled or disabled before the early return, so it is greyed out whenever no
    // document is active.
    pCmdUI->Enable(doc != nullptr);
    if (!doc || !m_pAtOnce)
        return;
    // Only a change of the document's number is shown: a choice just made
    // stays while its command is on its way to the document.
    const int count = doc->GetSimultaneousDownloads();
    // m_nAtOnceShown starts at 0, so the first update selects the document's number.
    if (count != m_nAtOnceShown) {
        m_nAtOnceShown = count;
        m_pAtOnce->SetCurSel(count - kSimultaneousDownloads.min);
        m_wndRibbonBar.OnLabelsChanged();
    }
}

void CMainFrame::OnConnections() {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    if (doc && m_pConnections && m_pConnections->GetCurSel() >= 0)
        doc->SetConnectionsPerMovie(kConnectionsPerMovie.min + m_pConnections->GetCurSel());
}

void CMainFrame::OnUpdateConnections(CCmdUI* pCmdUI) {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    pCmdUI->Enable(doc != nullptr);
    if (!doc || !m_pConnections)
        return;
    // As with the number at once: only a change of the document's number.
    const int count = doc->GetConnectionsPerMovie();
    if (count != m_nConnectionsShown) {
        m_nConnectionsShown = count;
        m_pConnections->SetCurSel(count - kConnectionsPerMovie.min);
        m_wndRibbonBar.OnLabelsChanged();
    }
}

// Choice 3 sets 1 MB/s, that is 1,048,576 bytes per second. Choice kOtherSpeed opens the dialog
// instead, seeded with the limit in force.
void CMainFrame::OnSpeedLimit() {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    const int choice = m_pSpeedLimit ? m_pSpeedLimit->GetCurSel() : -1;
    if (!doc || choice < 0)
        return;
    if (choice < kOtherSpeed) {
        doc->SetSpeedLimit(kSpeedSteps[choice].bytesPerSecond);
    } else {
        CSpeedLimitDlg dlg(doc->GetSpeedLimit());
        if (dlg.DoModal() == IDOK)
            doc->SetSpeedLimit(dlg.BytesPerSecond());
    }
    // Shown afresh from the document: a cancelled "Other..." goes back to
    // the limit in force.
    m_nSpeedLimitShown = -1;
}

void CMainFrame::OnUpdateSpeedLimit(CCmdUI* pCmdUI) {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    pCmdUI->Enable(doc != nullptr);
    if (!doc || !m_pSpeedLimit)
        return;
    const std::uint32_t limit = doc->GetSpeedLimit();
    // The cache is a signed 64-bit value, so -1 never equals any 32-bit limit; resetting the cache
    // to -1 forces the next update to refresh the button.
    if (limit == m_nSpeedLimitShown)
        return;
    m_nSpeedLimitShown = limit;
    const auto step = std::find_if(std::begin(kSpeedSteps), std::end(kSpeedSteps),
                                   [&](const SpeedStep& s) { return s.bytesPerSecond == limit; });
    if (step != std::end(kSpeedSteps))
        m_pSpeedLimit->SetCurSel(static_cast<int>(step - std::begin(kSpeedSteps)));
    else
        m_pSpeedLimit->SetCurSel(kOtherSpeed, FormatSpeed(limit));
    m_wndRibbonBar.OnLabelsChanged();
}

void CMainFrame::OnWhenDone() {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    const int choice = m_pWhenDone ? m_pWhenDone->GetCurSel() : -1;
    // The range check keeps the cast to RunEndAction within the names that kWhenDone lists.
    if (doc && choice >= 0 && choice < static_cast<int>(std::size(kWhenDone)))
        doc->SetRunEndAction(static_cast<RunEndAction>(choice));
}

void CMainFrame::OnUpdateWhenDone(CCmdUI* pCmdUI) {
    auto* doc = dynamic_cast<CPelgraneDoc*>(GetActiveDocument());
    pCmdUI->Enable(doc != nullptr);
    if (!doc || !m_pWhenDone)
        return;
    // Back to "Do nothing" once the end of a run has offered the action.
    const int action = static_cast<int>(doc->GetRunEndAction());
    // m_nWhenDoneShown starts at -1, so the first update always sets the button.
    if (action != m_nWhenDoneShown) {
        m_nWhenDoneShown = action;
        m_pWhenDone->SetCurSel(action);
        m_wndRibbonBar.OnLabelsChanged();
    }
}
