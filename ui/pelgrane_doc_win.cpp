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

#include <cwchar>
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
    m_movies.RemoveByUrl(url);
}

void CPelgraneDoc::RemoveMovies(const std::vector<std::wstring>& urls) {
    m_movies.RemoveByUrls(urls);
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

std::wstring ReadTextFile(const std::wstring& path) {
    CDiskFile file(path, CDiskFile::Mode::ReadDenyWrite);
    if (file.GetLength() > kMaxTextFileBytes)
        throw CException(L"\"" + path +
                         L"\" is larger than 16 MB, more than a list of addresses can be. It was "
                         L"not read.");
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = file.Read(bytes.data() + got, bytes.size() - got);
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return TextFileAsWide(bytes.data(), bytes.size());
}

} // namespace

void CPelgraneDoc::OnPaste() {
    std::wstring text;
    CWinApp* app = AfxGetApp();
    ReadClipboardText(app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr, text);
    AddFromText(text);
}

void CPelgraneDoc::AddFromText(const std::wstring& text) {
    std::vector<std::wstring> addresses = WatchAddressesInText(text, m_strSiteRoot);
    if (addresses.empty())
        throw CException(kNoWatchAddress);
    if (!m_reader)
        throw std::logic_error("CPelgraneDoc: no watch-page reader");
    CPageReading reading(m_reader, std::move(addresses), Room());
    AddWhatIsRead(reading);
}

void CPelgraneDoc::AddDropped(const CDroppedData& data) {
    std::wstring text;
    bool bOpened = false, bTextFile = false;
    for (const std::wstring& path : data.files) {
        if (HasExtension(path, L".torvane")) {
            // The project opens into this same document, as Open opens it.
            if (CWinApp* app = AfxGetApp())
                app->OpenDocumentFile(path);
            bOpened = true;
        } else if (HasExtension(path, L".txt")) {
            text += ReadTextFile(path);
            text += L'\n';
            bTextFile = true;
        }
    }
    if (bTextFile)
        AddFromText(text);
    else if (!bOpened)
        AddFromText(data.url.empty() ? data.text : data.url);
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
