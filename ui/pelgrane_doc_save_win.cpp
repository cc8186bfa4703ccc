// The project kept on disk while the user works: saves in the background
// after changes, before New and Open replace the list, and when Windows ends
// the session.
#include "ui/pelgrane_doc.h"

#include "platform/disk_file.h"

#include <windows.h>

namespace {

// The first name "<title>.torvane", "<title> (2).torvane", ... beside the
// default project that no file has; empty when all are taken.
std::wstring FreeProjectBeside(const std::wstring& defaultProject, const std::wstring& title) {
    const std::size_t slash = defaultProject.find_last_of(L"\\/");
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : defaultProject.substr(0, slash + 1);
    for (int n = 1; n <= 9999; ++n) {
        const std::wstring path =
            folder + title + (n == 1 ? std::wstring() : L" (" + std::to_wstring(n) + L")") +
            L".torvane";
        if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES &&
            GetLastError() == ERROR_FILE_NOT_FOUND)
            return path;
    }
    return {};
}

} // namespace

bool CPelgraneDoc::KeepBeforeReplacing() {
    // Pages being read into this list: it is not complete yet (New and Open
    // wait for the reading window; only a command sent from elsewhere
    // comes here now).
    if (m_bReading)
        return false;
    StopRunBeforeSave();
    return !m_bSaveAtClose || SaveProject();
}

bool CPelgraneDoc::OnNewDocument() {
    if (!CDocument::OnNewDocument())
        return false;
    MarkSaved(); // nothing to write until the new list changes
    // New in a running program: the default project holds a list already
    // (the one just kept, or one kept earlier), which the new one must never
    // replace when it is saved. It gets a file of its own beside it; at the
    // start, without a default project, the list is that project as always.
    // The file is made at once, so that it is the list's own from now on
    // (a save to an own file that is gone would ask for a name).
    if (m_bSaveAtClose && GetPathName().empty() && !m_strDefaultProject.empty() &&
        GetFileAttributesW(m_strDefaultProject.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (const std::wstring own = FreeProjectBeside(m_strDefaultProject, GetTitle());
            !own.empty() && DoSave(own))
            SetPathName(own);
    }
    return true;
}

bool CPelgraneDoc::OnOpenDocument(const std::wstring& path) {
    if (!CDocument::OnOpenDocument(path))
        return false;
    MarkSaved();
    return true;
}

bool CPelgraneDoc::OnSaveDocument(const std::wstring& path) {
    // Taken before the snapshot: a status that changes in between is then
    // written and still seen as new, which costs one more save, never one
    // change.
    const std::uint64_t digest = m_movies.StoredStateDigest();
    if (!CDocument::OnSaveDocument(path))
        return false;
    m_savedDigest = digest;
    return true;
}

CDocument::DocumentWriter CPelgraneDoc::TakeSnapshot() {
    auto entries = std::make_shared<const CYoutubeFileList::Entries>(m_movies.Snapshot());
    return [entries](const std::wstring& path) {
        SaveToFile(path, [&](CArchive& ar) { CYoutubeFileList::StoreEntries(ar, *entries); });
    };
}

void CPelgraneDoc::StopRunBeforeSave() {
    if (m_bDownloading.load())
        StopDownload();
}

std::wstring CPelgraneDoc::QuietSavePath() const {
    return GetPathName().empty() ? m_strDefaultProject : GetPathName();
}

void CPelgraneDoc::OnSaveTick(std::chrono::steady_clock::time_point now) {
    if (!m_bSaveAtClose)
        return; // not started yet, or closing
    const CBackgroundSave::Outcome outcome = BackgroundSave().LastOutcome();
    if (outcome.nSaves != m_nOutcomesSeen) {
        m_nOutcomesSeen = outcome.nSaves;
        if (outcome.bFailed) {
            m_savedDigest.reset();
            m_retryAt = now + kRetryAfter;
        }
    }
    const std::uint64_t digest = m_movies.StoredStateDigest();
    if (digest != m_nSeenDigest) {
        m_nSeenDigest = digest;
        m_lastChange = now;
    }
    if (m_savedDigest == digest) {
        m_bUnsaved = false;
        return;
    }
    if (!m_bUnsaved) {
        m_bUnsaved = true;
        m_firstUnsaved = now;
    }
    if (now < m_retryAt || BackgroundSave().Busy())
        return;
    if (now - m_lastChange < kQuietSpell && now - m_firstUnsaved < kLongestUnsaved)
        return;
    const std::wstring path = QuietSavePath();
    if (path.empty())
        return;
    // Counted as written from now on; a failure brings it back (above).
    m_savedDigest = digest;
    m_bUnsaved = false;
    SaveInBackground(path);
}

std::wstring CPelgraneDoc::SaveFailure() const {
    const CBackgroundSave::Outcome outcome = BackgroundSave().LastOutcome();
    if (!outcome.bFailed)
        return {};
    return L"Not saved: " +
           (outcome.strError.empty() ? std::wstring(L"the project could not be written.")
                                     : outcome.strError);
}

void CPelgraneDoc::OnEndSession() {
    StopRunBeforeSave();
    const std::wstring path = QuietSavePath();
    if (!m_bSaveAtClose || path.empty())
        return;
    const std::uint64_t digest = m_movies.StoredStateDigest();
    if (SaveQuietly(path))
        m_savedDigest = digest;
}
