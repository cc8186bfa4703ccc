#include "ui/pelgrane_doc.h"

#include "framework/app.h"
#include "framework/frame.h"
#include "platform/errors.h"
#include "platform/power.h"
#include "download/wininet_transfer.h"
#include "settings/run_settings.h"
#include "settings/number_setting.h"
#include "settings/settings.h"

#include <utility>

void CPelgraneDoc::StartDownload() {
    TakeRunSettings();        // the user may have changed them elsewhere
    m_bRunEndWaiting = false; // the end of the run before is no longer news
    m_run.OnDownload();
}

void CPelgraneDoc::StopDownload() {
    m_bRunEndWaiting = false;
    m_run.StopDownload();
    ReportRunOutcome(EDownloadExit::Interrupted,
                     L"\"" + GetTitle() + L"\" was not downloaded to the end: its run was stopped first (by Stop, the "
                         L"program closing or Windows ending the session).");
    UpdateAllViews(nullptr);
}

IOutputFolderSystem& CPelgraneDoc::GetOutputFolderSystem() const {
    return m_pOutputFolder ? *m_pOutputFolder : ProgramOutputFolder();
}

std::wstring CPelgraneDoc::GetOutputFolder() const {
    return ::GetOutputFolder(GetOutputFolderSystem());
}

void CPelgraneDoc::OnOutputFolder() {
    ChooseOutputFolder(GetOutputFolderSystem());
}

namespace {

// What the user reads when the system refused the action.
const wchar_t* RefusedText(RunEndAction action) {
    return action == RunEndAction::Sleep
               ? L"The downloads have ended, but the computer could not be put to sleep."
               : L"The downloads have ended, but the computer could not be shut down.";
}

} // namespace

void CPelgraneDoc::ReportRunOutcome(EDownloadExit code, const std::wstring& reason) {
    if (RunOutcome report = std::exchange(m_runOutcome, nullptr))
        report(code, reason);
}

void CPelgraneDoc::OnRunEnded() {
    CWinApp* app = AfxGetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    if (m_runOutcome) {
        const CRunFigures figures = m_run.Figures();
        std::wstring reason;
        if (figures.nFailed > 0)
            reason = L"\"" + GetTitle() + L"\": " + std::to_wstring(figures.nFailed) + L" of " +
                     std::to_wstring(figures.nTotal) + L" movies failed.";
        // Whoever waits hears of the run once its statuses are on disk.
        const std::wstring path = QuietSavePath();
        if ((m_bSaveWhenRunEnds || m_bNobodyToAsk) && m_bSaveAtClose && !path.empty() &&
            !SaveQuietly(path))
            reason += (reason.empty() ? L"" : L" ") + SaveFailure();
        m_bSaveWhenRunEnds = false;
        ReportRunOutcome(figures.nFailed == 0 ? EDownloadExit::Completed : EDownloadExit::SomeFailed,
                         reason);
        return;
    }
    // A dialog of ours (or a message box, a common dialog) holds the main
    // window off while it is open.
    const bool dialogOpen = main && main->m_hWnd && !IsWindowEnabled(main->m_hWnd);
    if (m_bCloseWaiting) {
        if (dialogOpen)
            return;
        m_bCloseWaiting = false;
        if (main)
            main->PostMessage(WM_CLOSE);
        return;
    }
    m_bRunEndWaiting = dialogOpen;
    if (dialogOpen)
        return;
    const RunEndAction action = m_runEndAction;
    // Whatever follows, the statuses of this run are on disk first.
    if (action != RunEndAction::Nothing || m_bSaveWhenRunEnds)
        SaveProject();
    m_bSaveWhenRunEnds = false;
    if (action == RunEndAction::Nothing)
        return;
    m_runEndAction = RunEndAction::Nothing;
    CRunEndDlg countdown(action, m_nRunEndCountdown);
    if (countdown.DoModal() != IDOK)
        return;
    std::unique_ptr<ISystemPower> system;
    ISystemPower* power = m_pPower;
    if (!power) {
        system = CreateSystemPower();
        power = system.get();
    }
    switch (action) {
    case RunEndAction::Close:
        // A dialog opened while the countdown ran (a message of another
        // copy, say): the close waits until it is closed.
        if (main && main->m_hWnd && !IsWindowEnabled(main->m_hWnd))
            m_bCloseWaiting = true;
        else if (main)
            main->PostMessage(WM_CLOSE);
        break;
    case RunEndAction::Sleep:
        if (!power->Sleep())
            AppMessageBox(RefusedText(action), MB_OK | MB_ICONEXCLAMATION);
        break;
    case RunEndAction::ShutDown:
        if (!power->ShutDown())
            AppMessageBox(RefusedText(action), MB_OK | MB_ICONEXCLAMATION);
        break;
    case RunEndAction::Nothing:
        break;
    }
}

void CPelgraneDoc::TakeRunSettings() {
    const CRunSettings settings = ReadRunSettings(m_strSettingsKey);
    m_run.SetMaxWorkers(settings.simultaneousDownloads);
    m_run.SetConnectionsPerMovie(settings.connectionsPerMovie);
    m_run.SetSpeedLimit(settings.speedLimit);
    if (m_pInternetTransfer)
        m_pInternetTransfer->SetReadLimits(settings.transferLimits);
    m_bSettingsRead = true;
}

std::int32_t CPelgraneDoc::GetSimultaneousDownloads() {
    if (!m_bSettingsRead)
        TakeRunSettings();
    return m_run.m_nMaxWorkers.load();
}

std::uint32_t CPelgraneDoc::GetSpeedLimit() {
    if (!m_bSettingsRead)
        TakeRunSettings();
    return m_run.SpeedLimit();
}

void CPelgraneDoc::SetSpeedLimit(std::uint32_t bytesPerSecond) {
    const std::int32_t limit = kSpeedLimit.Clamp(bytesPerSecond);
    if (!m_bSettingsRead)
        TakeRunSettings();
    // As with the number at once: taken at once, by a run going on too.
    WriteNumberSetting(kSpeedLimit, limit, m_strSettingsKey);
    m_run.SetSpeedLimit(static_cast<std::uint32_t>(limit));
}

void CPelgraneDoc::SetSimultaneousDownloads(std::int32_t count) {
    // Not stored is not lost: the run takes it all the same, and so does the
    // program until it ends.
    if (!m_bSettingsRead)
        TakeRunSettings();
    WriteNumberSetting(kSimultaneousDownloads, count, m_strSettingsKey);
    m_run.SetMaxWorkers(count);
}

std::int32_t CPelgraneDoc::GetConnectionsPerMovie() {
    if (!m_bSettingsRead)
        TakeRunSettings();
    return m_run.ConnectionsPerMovie();
}

void CPelgraneDoc::SetConnectionsPerMovie(std::int32_t count) {
    // As with the number at once: taken at once, by a run going on too.
    if (!m_bSettingsRead)
        TakeRunSettings();
    WriteNumberSetting(kConnectionsPerMovie, count, m_strSettingsKey);
    m_run.SetConnectionsPerMovie(count);
}
