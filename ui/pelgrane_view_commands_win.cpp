// The list's commands on many movies and on what was fetched: Undo, Remove
// completed, Check failed, Copy, Open video, Show in folder.
#include "ui/pelgrane_view.h"

#include "download/video_file.h"
#include "download/wininet_request.h"
#include "framework/app.h"
#include "platform/disk_file.h"
#include "platform/web_address.h"
#include "settings/output_folder.h"
#include "ui/pelgrane_doc.h"

#include <unordered_set>

namespace {

// A key of the list's commands typed in an edit box of the main window (a
// box of the ribbon, say) belongs to that box.
bool ForwardToEdit(UINT msg) {
    // Only the window with keyboard focus is tested, and it counts as an edit box when its class
    // name equals "Edit" in any letter case. The command's message then goes to that box instead
    // of the list, and true tells the caller to do nothing more.
    HWND focus = ::GetFocus();
    wchar_t name[16] = {};
    if (!focus || !::GetClassNameW(focus, name, 16) || _wcsicmp(name, L"Edit") != 0)
        return false;
    ::SendMessageW(focus, msg, 0, 0);
    return true;
}

// Rows selected one by one cost a message each; past this many restored
// movies only the first is selected (all of them when the list is nothing
// else).
constexpr std::size_t kMaxRowsSelectedOneByOne = 1000;

} // namespace

// Returns Missing when the path cannot be opened. It returns Video only for a plain file that lies
// in its folder and whose final name, when one is found, is a video name. Anything else is
// Refused. Opening with attribute access and every share mode still succeeds while another program
// holds the file.
CVideoCheck CheckVideoFile(const std::wstring& path) {
    // The name itself, not what a link there points to.
    HANDLE file = ::CreateFileW(LongPathForm(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return CVideoCheck::Missing;
    // A short alias ("LONGNA~1.FLV") may stand for a name of another type.
    const std::wstring final = FinalPathOf(file);
    // When the final path has no backslash, find_last_of gives npos and npos + 1 wraps to 0, so
    // the whole final path is tested as the name. An empty final path skips the name test.
    const bool plain = IsPlainFile(file) && LiesInItsFolder(file, path) &&
                       (final.empty() || IsVideoName(final.substr(final.find_last_of(L'\\') + 1)));
    ::CloseHandle(file);
    return plain ? CVideoCheck::Video : CVideoCheck::Refused;
}

// Rows the list reports beyond m_rows are skipped, so a moment where the list's numbering runs
// ahead of m_rows yields fewer movies, not a bad index.
std::vector<MoviePtr> CPelgraneView::SelectedMovies() const {
    std::vector<MoviePtr> movies;
    for (int row : m_listMovies.GetSelectedRows())
        if (row >= 0 && row < static_cast<int>(m_rows.size()))
            movies.push_back(m_rows[row].movie);
    return movies;
}

bool CPelgraneView::IsShown(const CYoutubeFile&) const {
    // Every movie of the list has its row.
    return true;
}

// Clears selection and focus on every row (index -1), then selects the wanted rows. For example,
// if Undo restores 1500 movies, more than the limit, the loop stops at the first of them. That row
// alone is selected and focused, unless the 1500 are every row, in which case one message selects
// them all.
void CPelgraneView::SelectMovies(const std::vector<MoviePtr>& movies) {
    HWND list = m_listMovies.m_hWnd;
    if (!list || movies.empty())
        return;
    // A set of raw pointers makes each row's test constant time. A movie passed twice counts once,
    // which also holds for the all-rows comparison below.
    std::unordered_set<const CYoutubeFile*> wanted;
    wanted.reserve(movies.size());
    for (const MoviePtr& movie : movies)
        wanted.insert(movie.get());
    LVITEMW none{};
    none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    const bool all = wanted.size() == m_rows.size();
    const bool oneByOne = wanted.size() <= kMaxRowsSelectedOneByOne;
    int first = -1;
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        if (!wanted.count(m_rows[row].movie.get()))
            continue;
        if (first < 0)
            first = row;
        if (!oneByOne)
            break;
        LVITEMW item{};
        item.stateMask = item.state = LVIS_SELECTED;
        ::SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
    // None of the movies has a shown row (they may all be aside), so nothing is focused or
    // scrolled to.
    if (first < 0)
        return;
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_FOCUSED | LVIS_SELECTED;
    ::SendMessageW(list, LVM_SETITEMSTATE, first, reinterpret_cast<LPARAM>(&item));
    if (all && !oneByOne) {
        LVITEMW every{};
        every.stateMask = every.state = LVIS_SELECTED;
        ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&every));
    }
    ::SendMessageW(list, LVM_ENSUREVISIBLE, first, FALSE);
}

// In an edit box Ctrl+Z undoes its text. Otherwise the movies the document's undo brings back are
// returned and selected.
void CPelgraneView::OnUndo() {
    if (ForwardToEdit(EM_UNDO))
        return;
    if (CPelgraneDoc* doc = GetDocument())
        SelectMovies(doc->Undo());
}

void CPelgraneView::OnUpdateUndo(CCmdUI* pCmdUI) {
    const CPelgraneDoc* doc = GetDocument();
    pCmdUI->Enable(doc && doc->CanUndo());
}

// The document removes completed movies for which the predicate holds; IsShown answers true for
// each one.
void CPelgraneView::OnRemoveCompleted() {
    if (CPelgraneDoc* doc = GetDocument())
        doc->RemoveCompleted([this](const CYoutubeFile& movie) { return IsShown(movie); });
}

void CPelgraneView::OnCheckFailed() {
    // The failed movies shown are checked and every other movie shown is
    // not, so Download tries the failed ones again (and whatever hidden
    // movie is still checked).
    m_listMovies.HoldCellPaints();
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        CYoutubeFile& movie = *m_rows[row].movie;
        if (!IsShown(movie))
            continue;
        // The status is read once, atomically, and decides the mark: 1 for Failed, 0 for any other
        // status.
        movie.m_bChecked = movie.m_nStatus.load() == Failed ? 1 : 0;
        // Rewrites the row so its check box matches the record. The paint hold around the loop
        // paints the changed cells together.
        ShowMovieRow(row, m_rows[row].movie);
    }
    m_listMovies.ReleaseCellPaints();
}

// Each selected movie's address is followed by CRLF, the last one included. For example, two rows
// give "a\r\nb\r\n". With no selection the clipboard keeps what it had.
void CPelgraneView::OnCopyAddresses() {
    if (ForwardToEdit(WM_COPY))
        return;
    const std::vector<MoviePtr> movies = SelectedMovies();
    if (movies.empty())
        return;
    std::wstring text;
    for (const MoviePtr& movie : movies)
        text += movie->GetUrl() + L"\r\n";
    WriteClipboardText(m_hWnd, text);
}

MoviePtr CPelgraneView::CurrentMovie() const {
    // The focused row when it is selected, else the first selected one.
    const int focused = m_listMovies.GetFocusedRow();
    if (focused >= 0 && focused < static_cast<int>(m_rows.size()) &&
        m_listMovies.IsRowSelected(focused))
        return m_rows[focused].movie;
    const std::vector<MoviePtr> selected = SelectedMovies();
    return selected.empty() ? nullptr : selected.front();
}

// Returns the path only when it lies in the resolved output folder and CheckVideoFile answers
// Video. Every other case shows a message and returns an empty string, which both callers take as
// a reason to stop.
std::wstring CPelgraneView::CheckedVideoPath(const CYoutubeFile& movie) {
    CPelgraneDoc* doc = GetDocument();
    if (!doc)
        return {};
    const std::wstring folder = ResolveOutputFolder(doc->GetOutputFolderSystem());
    const std::wstring path = MovieVideoPath(movie, folder);
    // The title quoted, or the address when the title is empty.
    const std::wstring name = L"\"" + TextForMessage(movie.m_strTitle.empty() ? movie.m_strUrl : movie.m_strTitle) + L"\"";
    if (!IsVideoInFolder(path, folder)) {
        AppMessageBox(L"The video of " + name + L" is not a video in the output folder (" +
                          TextForMessage(folder) + L") and is not opened:\n" + TextForMessage(path),
                      MB_OK | MB_ICONEXCLAMATION);
        return {};
    }
    switch (CheckVideoFile(path)) {
    case CVideoCheck::Video:
        return path;
    case CVideoCheck::Missing:
        AppMessageBox(L"The video of " + name + L" is no longer there:\n" + TextForMessage(path) +
                          L"\n\nIt was moved, renamed or deleted. Download the movie again to fetch it anew.",
                      MB_OK | MB_ICONEXCLAMATION);
        return {};
    // Refused falls through to the message after the switch.
    case CVideoCheck::Refused:
        break;
    }
    AppMessageBox(L"The video of " + name + L" is not an ordinary file in the output folder and is not opened:\n" +
                      TextForMessage(path),
                  MB_OK | MB_ICONEXCLAMATION);
    return {};
}

void CPelgraneView::OnOpenVideo() {
    const MoviePtr movie = CurrentMovie();
    if (!movie)
        return;
    if (movie->m_nStatus.load() != Completed) {
        AppMessageBox(L"\"" + TextForMessage(movie->m_strTitle.empty() ? movie->m_strUrl : movie->m_strTitle) +
                          L"\" has not been downloaded: only the video of a completed movie opens.",
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::wstring path = CheckedVideoPath(*movie);
    if (path.empty())
        return;
    DWORD error = 0;
    // A set m_openVideo replaces the shell. error is filled only by OpenFileWithShell, so the note
    // about .flv files can appear only on that path.
    if (m_openVideo ? m_openVideo(path) : OpenFileWithShell(path, error))
        return;
    AppMessageBox(L"No program could be started for the video:\n" + TextForMessage(path) +
                      (error == ERROR_NO_ASSOCIATION
                           ? L"\n\nWindows knows no program for .flv files."
                           : L""),
                  MB_OK | MB_ICONEXCLAMATION);
}

void CPelgraneView::OnShowInFolder() {
    const MoviePtr movie = CurrentMovie();
    if (!movie)
        return;
    // Unlike Open video, a movie that is not Completed still passes here when GetFilePath already
    // names a file.
    if (movie->m_nStatus.load() != Completed && movie->GetFilePath().empty()) {
        AppMessageBox(L"\"" + TextForMessage(movie->m_strTitle.empty() ? movie->m_strUrl : movie->m_strTitle) +
                          L"\" has no file yet: it has not been downloaded.",
                      MB_OK | MB_ICONINFORMATION);
        return;
    }
    const std::wstring path = CheckedVideoPath(*movie);
    if (path.empty())
        return;
    if (!(m_showInFolder ? m_showInFolder(path) : ShowFileInFolder(path)))
        AppMessageBox(L"The folder of the video could not be shown:\n" + TextForMessage(path),
                      MB_OK | MB_ICONEXCLAMATION);
}

// Shared by Open video and Show in folder: both are enabled when at least one row is selected.
void CPelgraneView::OnUpdateSelectedMovie(CCmdUI* pCmdUI) {
    // One question to the list, however long it is.
    pCmdUI->Enable(m_listMovies.m_hWnd &&
                   ::SendMessageW(m_listMovies.m_hWnd, LVM_GETSELECTEDCOUNT, 0, 0) > 0);
}
