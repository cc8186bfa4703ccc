#include "ui/pelgrane_doc.h"

#include "platform/errors.h"
#include "settings/number_setting.h"
#include "settings/settings.h"

// Two runs never overlap: refusing, rather than waiting, keeps the window
// answering while the old download ends.
inline constexpr wchar_t kLastDownloadStillEnding[] =
    L"The last download is still ending. Try Download again in a moment.";

void CPelgraneDoc::StartDownload() {
    m_bSettingsRead = false; // the user may have changed it elsewhere
    GetSimultaneousDownloads();
    if (!m_run.OnDownload())
        throw CException(kLastDownloadStillEnding);
}

void CPelgraneDoc::StopDownload() {
    m_run.StopDownload();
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

std::int32_t CPelgraneDoc::GetSimultaneousDownloads() {
    if (!m_bSettingsRead) {
        m_run.SetMaxWorkers(ReadNumberSetting(kSimultaneousDownloads, m_strSettingsKey));
        m_bSettingsRead = true;
    }
    return m_run.m_nMaxWorkers.load();
}

void CPelgraneDoc::SetSimultaneousDownloads(std::int32_t count) {
    // Not stored is not lost: the run takes it all the same, and so does the
    // program until it ends.
    WriteNumberSetting(kSimultaneousDownloads, count, m_strSettingsKey);
    m_run.SetMaxWorkers(count);
    m_bSettingsRead = true;
}
