#include "ui/pelgrane_doc.h"

#include "download/wininet_transfer.h"
#include "framework/app.h"
#include "framework/frame.h"
#include "platform/codepage.h"
#include "platform/disk_file.h"
#include "platform/shell.h"
#include "res/resource.h"
#include "settings/settings.h"
#include "site/extract.h"
#include "ui/dlg_add.h"
#include "ui/page_reading.h"
#include "ui/reading_dlg.h"

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <stdexcept>

CPelgraneDoc::CPelgraneDoc() {
    OnCommand(ID_MOVIES_ADD, &CPelgraneDoc::OnAddMovie);
    OnCommand(ID_MOVIES_BATCH_ADD, &CPelgraneDoc::OnBatchAdd);
    OnCommand(ID_EDIT_PASTE, &CPelgraneDoc::OnPaste);
    OnCommand(ID_OPTIONS_OUTPUT_FOLDER, &CPelgraneDoc::OnOutputFolder);
    OnCommand(ID_FILE_SAVE, &CDocument::OnFileSave);
    OnCommand(ID_FILE_SAVE_AS, &CDocument::OnFileSaveAs);
    OnCommand(ID_FILE_CLOSE, &CDocument::OnFileClose);
    m_pInternetTransfer = std::make_shared<CWinInetTransfer>();
    m_run.SetTransfer(m_pInternetTransfer);
    m_run.SetOutputFolder([] { return ResolveOutputFolder(ProgramOutputFolder()); });
}

CPelgraneDoc::~CPelgraneDoc() = default;

void CPelgraneDoc::SetSite(std::shared_ptr<IWatchPageReader> reader, LinkHarvester harvester,
                           std::wstring siteRoot) {
    m_movies.SetPageReader(reader.get());
    m_reader = std::move(reader);
    m_getWatchLinks = std::move(harvester);
    m_strSiteRoot = std::move(siteRoot);
}

void CPelgraneDoc::SetSite(IWatchPageReader* reader, LinkHarvester harvester,
                           std::wstring siteRoot) {
    // Shared without being owned.
    SetSite(std::shared_ptr<IWatchPageReader>(std::shared_ptr<void>(), reader),
            std::move(harvester), std::move(siteRoot));
}

void CPelgraneDoc::Serialize(CArchive& ar) {
    m_movies.Serialize(ar);
}

void CPelgraneDoc::DeleteContents() {
    // Movies of the list that goes never come back into another.
    m_undo.clear();
    m_movies.RemoveAll();
}

bool CPelgraneDoc::SaveProject() {
    if (m_bNobodyToAsk) {
        const std::wstring path = QuietSavePath();
        return path.empty() || DoSave(path);
    }
    if (!GetPathName().empty())
        return DoFileSave();
    if (!m_strDefaultProject.empty())
        return DoSave(m_strDefaultProject);
    return true;
}

void CPelgraneDoc::SaveAtClose() {
    // Whatever the outcome (saved, failed and reported, or cancelled in the
    // Save As dialog), the program closes afterwards.
    if (m_bSaveAtClose)
        SaveProject();
}

void CPelgraneDoc::OnCloseDocument() {
    m_bClosing = true; // no hand-over is taken from here on
    StopRunBeforeSave();
    SaveAtClose();
    m_bSaveAtClose = false; // one save per close, even if the close is re-entered
    CDocument::OnCloseDocument();
}

bool CPelgraneDoc::SaveModified() {
    if (m_bReading) {
        m_bCloseWhenRead = true;
        return false;
    }
    return CDocument::SaveModified();
}

void CPelgraneDoc::RemoveMovie(const std::wstring& url) {
    RemoveMovies({url});
}

void CPelgraneDoc::RemoveMovies(const std::vector<std::wstring>& urls) {
    RememberRemoval(m_movies.RemoveByUrls(urls));
    m_run.EndRemovedMovies();
}

std::size_t CPelgraneDoc::RemoveCompleted(const std::function<bool(const CYoutubeFile&)>& shown) {
    auto removed = m_movies.RemoveIf([&](const CYoutubeFile& movie) {
        return movie.m_nStatus.load() == Completed && (!shown || shown(movie));
    });
    const std::size_t count = removed.size();
    RememberRemoval(std::move(removed));
    if (count)
        UpdateAllViews(nullptr);
    return count;
}

void CPelgraneDoc::RememberRemoval(CYoutubeFileList::Removed removed) {
    if (removed.empty())
        return;
    if (m_undo.size() >= kUndoSteps)
        m_undo.erase(m_undo.begin());
    m_undo.push_back(std::move(removed));
}

std::vector<MoviePtr> CPelgraneDoc::Undo() {
    if (m_undo.empty())
        return {};
    const CYoutubeFileList::Removed& step = m_undo.back();
    std::vector<MoviePtr> back;
    back.reserve(step.size());
    for (const auto& removed : step) {
        CYoutubeFile& movie = *removed.movie;
        // The removal took it out of the run: it comes back un-queued, as
        // Stop leaves a movie, before a run could see it waiting. One that
        // was downloading was set Cancelled by the removal already.
        std::int32_t waiting = Waiting;
        movie.m_nStatus.compare_exchange_strong(waiting, movie.m_nPrevStatus);
        std::int32_t downloading = Downloading;
        movie.m_nStatus.compare_exchange_strong(downloading, Cancelled);
        back.push_back(removed.movie);
    }
    // A full list raises here and keeps the step for a later try.
    m_movies.Restore(step);
    m_undo.pop_back();
    UpdateAllViews(nullptr);
    return back;
}

bool CPelgraneDoc::AskAddress(bool bBatch, std::wstring& address) {
    CDlgAdd dlg(m_strSiteRoot);
    dlg.m_bBatch = bBatch ? 1 : 0;
    if (dlg.DoModal() != IDOK)
        return false;
    address = dlg.m_strAddress;
    return true;
}

void CPelgraneDoc::OnAddMovie() {
    std::wstring address;
    if (!AskAddress(false, address))
        return;
    ReadAndAdd(address, false);
}

void CPelgraneDoc::OnBatchAdd() {
    std::wstring address;
    if (!AskAddress(true, address))
        return;
    ReadAndAdd(address, true);
}

namespace {

bool HasExtension(const std::wstring& path, const wchar_t* extension) {
    const std::size_t n = std::wcslen(extension);
    return path.size() > n && _wcsicmp(path.c_str() + path.size() - n, extension) == 0;
}

// What the user reads when a text was longer than the program reads.
std::wstring CutNote(const wchar_t* what) {
    return std::wstring(L"Only the first 16 MB of ") + what +
           L" were read: a list of addresses is never that long. Addresses after that were "
           L"not added.";
}

// The texts of dropped text files, one after the other, no more than
// kMaxTextFileBytes of them together; `note` says when some were left.
std::wstring ReadTextFiles(const std::vector<std::wstring>& paths, std::wstring& note) {
    std::wstring text;
    std::uint64_t left = kMaxTextFileBytes;
    for (const std::wstring& path : paths) {
        CDiskFile file(path, CDiskFile::Mode::ReadDenyWrite);
        const std::uint64_t length = file.GetLength();
        if (length > left)
            note = CutNote(L"the dropped text files");
        std::string bytes(static_cast<std::size_t>(std::min(length, left)), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const std::size_t n = file.Read(bytes.data() + got, bytes.size() - got);
            if (n == 0)
                break;
            got += n;
        }
        bytes.resize(got);
        left -= got;
        text += TextFileAsWide(bytes.data(), bytes.size());
        text += L'\n';
        if (left == 0)
            break;
    }
    return text;
}

} // namespace

void CPelgraneDoc::OnPaste() {
    // The clipboard is read on the reading worker: a text of any size keeps
    // the window answering.
    AddFromSource([](std::wstring& note) {
        std::wstring text;
        bool bCut = false;
        ReadClipboardText(nullptr, text, bCut);
        if (bCut)
            note = CutNote(L"the text on the clipboard");
        return text;
    });
}

void CPelgraneDoc::AddFromText(const std::wstring& text) {
    AddFromSource([text](std::wstring&) { return text; });
}

void CPelgraneDoc::AddFromSource(TextSource source) {
    if (!m_reader)
        throw std::logic_error("CPelgraneDoc: no watch-page reader");
    // Written on the worker, read here once it has ended (or been let go).
    struct Note {
        std::mutex mutex;
        std::wstring text;
    };
    auto note = std::make_shared<Note>();
    CPageReading reading(
        m_reader,
        CPageReading::AddressSource([source = std::move(source), note, root = m_strSiteRoot] {
            std::wstring cut;
            const std::wstring text = source(cut);
            {
                std::lock_guard lock(note->mutex);
                note->text = cut;
            }
            std::vector<std::wstring> addresses = WatchAddressesInText(text, root);
            if (addresses.empty())
                throw CException(cut.empty() ? std::wstring(kNoWatchAddress)
                                             : cut + L"\n\n" + kNoWatchAddress);
            return addresses;
        }),
        Room());
    AddWhatIsRead(reading);
    std::wstring cut;
    {
        std::lock_guard lock(note->mutex);
        cut = note->text;
    }
    if (!cut.empty() && !reading.IsCancelled())
        AppMessageBox(cut, MB_OK | MB_ICONINFORMATION);
}

void CPelgraneDoc::AddDropped(const CDroppedData& data) {
    std::vector<std::wstring> textFiles;
    bool bOpened = false;
    for (const std::wstring& path : data.files) {
        if (HasExtension(path, L".torvane")) {
            // The project opens into this same document, as Open opens it.
            if (CWinApp* app = AfxGetApp())
                app->OpenDocumentFile(path);
            bOpened = true;
        } else if (HasExtension(path, L".txt")) {
            textFiles.push_back(path);
        }
    }
    if (!textFiles.empty())
        AddFromSource([textFiles](std::wstring& note) { return ReadTextFiles(textFiles, note); });
    else if (!bOpened)
        AddFromSource([text = data.url.empty() ? data.text : data.url,
                       bCut = data.url.empty() && data.bTextCut](std::wstring& note) {
            if (bCut)
                note = CutNote(L"the dropped text");
            return text;
        });
}

std::size_t CPelgraneDoc::Room() const {
    const std::size_t count = m_movies.GetCount();
    return count < CYoutubeFileList::kMaxMovies ? CYoutubeFileList::kMaxMovies - count : 0;
}

void CPelgraneDoc::ReadAndAdd(const std::wstring& address, bool bBatch) {
    // A Batch Add without a harvester finds no links and reads nothing.
    if (bBatch && !m_getWatchLinks)
        return UpdateAllViews(nullptr);
    if (!m_reader)
        throw std::logic_error("CPelgraneDoc: no watch-page reader");
    CPageReading reading(m_reader, bBatch ? m_getWatchLinks : nullptr, address, Room());
    AddWhatIsRead(reading);
}

void CPelgraneDoc::AddWhatIsRead(CPageReading& reading) {
    {
        // The window answers while the pages are read, so a close may come:
        // this document must stay until the command is over (see SaveModified).
        // A read within a read (a command sent from elsewhere rather than
        // posted) leaves the outer one's mark standing when it ends.
        struct Reset {
            bool& flag;
            bool before;
            ~Reset() { flag = before; }
        } reset{m_bReading, m_bReading};
        if (!m_bReading)
            m_bCloseWhenRead = false;
        m_bReading = true;
        WaitForPageReading(reading);
    }
    const std::vector<MoviePtr> movies = reading.TakeMovies();
    const std::exception_ptr error = reading.Error();
    // A Batch Add whose page of links could not be read adds nothing and has
    // nothing to refresh; the error reaches the command dispatcher, which
    // shows it. So does a failed Add, which read no page before its own.
    if (error && (movies.empty() || !reading.LinksRead()))
        std::rethrow_exception(error);
    // A cancelled Add read nothing to keep.
    if (!reading.IsCancelled() || !movies.empty()) {
        try {
            for (const MoviePtr& movie : movies)
                m_movies.InsertMovie(movie);
        } catch (...) {
            UpdateAllViews(nullptr);
            throw;
        }
        // The movies read before a failure or a Cancel stay; the list shows
        // them now rather than at some later refresh. The error goes on to be
        // reported.
        UpdateAllViews(nullptr);
        if (error)
            std::rethrow_exception(error);
    }
    // The close asked for meanwhile, now that the project holds the pages. (A
    // close that came with an error is left to the user, who reads the error.)
    if (m_bCloseWhenRead)
        if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd)
            app->m_pMainWnd->PostMessage(WM_CLOSE);
}
