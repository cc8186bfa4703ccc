/*
 * Implements the document's life cycle and the single-document template. OpenDocumentFile builds
 * the document, frame and view from the factories the first time (or after a close), then either
 * resets to a new document or loads a file through OnOpenDocument; the modified flag that
 * OnOpenDocument leaves behind tells the template whether a failed load left the contents
 * untouched or spoiled. Saves go DoFileSave, then DoSave, then OnSaveDocument, which takes a
 * writer from TakeSnapshot and runs it through the document's CBackgroundSave, so a save made now
 * never overlaps one written in the background. Teardown destroys frames before the document,
 * because their views still point at it.
 */
#include "framework/document.h"

#include "framework/app.h"
#include "framework/frame.h"
#include "framework/strings.h"
#include "framework/view.h"
#include "platform/disk_file.h"

#include <commdlg.h>

#include <algorithm>

namespace {

// Keeps what follows the last backslash, slash or colon: "C:\docs\a.txt" and "C:a.txt" both give
// "a.txt", a path with none of them comes back whole, and one ending in a separator gives an empty
// title.
std::wstring FileNameOf(const std::wstring& path) {
    auto slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

// ---------------------------------------------------------------- CDocument

CDocument::~CDocument() {
    // The views belong to the frame and may outlive the document, so each is told to drop its
    // pointer first.
    for (CView* view : m_views)
        view->DetachDocument();
}

void CDocument::SetPathName(const std::wstring& path) {
    m_strPathName = path;
    SetTitle(FileNameOf(path));
}

void CDocument::SetTitle(const std::wstring& title) {
    m_strTitle = title;
    // Only frames that exist and have a window get their caption redrawn; a view without a frame
    // is skipped.
    for (CView* view : m_views)
        if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->m_hWnd)
            frame->OnUpdateFrameTitle();
}

void CDocument::AddView(CView* pView) {
    // Null and repeated views are ignored, so each view is listed at most once and UpdateAllViews
    // reaches it once.
    if (pView && std::find(m_views.begin(), m_views.end(), pView) == m_views.end())
        m_views.push_back(pView);
}

void CDocument::RemoveView(CView* pView) {
    // Removes every occurrence; a view not in the list leaves it unchanged.
    m_views.erase(std::remove(m_views.begin(), m_views.end(), pView), m_views.end());
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, void* pHint) {
    // Walks a copy, so a view's OnUpdate may add or remove views without disturbing the loop.
    auto views = m_views;
    for (CView* view : views)
        if (view != pSender)
            view->OnUpdate(pSender, lHint, pHint);
}

void CDocument::Serialize(CArchive&) {}

bool CDocument::OnNewDocument() {
    DeleteContents();
    // The title is left alone; OpenDocumentFile sets it with SetDefaultTitle before calling this.
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::wstring& path) {
    std::unique_ptr<CDiskFile> file;
    try {
        file = std::make_unique<CDiskFile>(path, CDiskFile::Mode::ReadDenyWrite);
    } catch (const CException& e) {
        // Nothing was touched: the document stays as it was.
        ReportSaveLoadException(path, &e, false, kFailedToOpenDocument);
        return false;
    }
    // Contents are deleted only once the file is open, which is what keeps an unopenable file from
    // touching the document.
    DeleteContents();
    // Marked while loading: a load that fails part-way leaves it so, and the
    // template then knows the contents are spoiled.
    SetModifiedFlag(true);
    try {
        // A 0-byte file builds no archive: the document stays as DeleteContents left it and counts
        // as loaded.
        if (file->GetLength() > 0) {
            CArchive ar(*file, CArchive::load);
            Serialize(ar);
            // The archive is closed before the file it reads from; a raise from either lands in
            // the catch below with the flag still set.
            ar.Close();
        }
        file->Close();
    } catch (const CException& e) {
        // The file object is destroyed before the message box shows; the modified flag stays true,
        // marking the contents as spoiled for the template.
        file.reset();
        DeleteContents();
        ReportSaveLoadException(path, &e, false, kFailedToOpenDocument);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

CDocument::DocumentWriter CDocument::TakeSnapshot() {
    // The writer captures `this` and serializes when it is called, not when it is taken, so it
    // writes the document as it is at run time.
    return [this](const std::wstring& path) {
        SaveToFile(path, [this](CArchive& ar) { Serialize(ar); });
    };
}

void CDocument::SaveInBackground(const std::wstring& path) {
    // The writer and the path are copied into the job, which may run after this returns; a later
    // Post replaces it if it has not started.
    m_save.Post([write = TakeSnapshot(), path] { write(path); });
}

bool CDocument::SaveQuietly(const std::wstring& path) {
    const DocumentWriter write = TakeSnapshot();
    try {
        // Capturing by reference works because RunNow runs the job on this thread before
        // returning; a passed deadline and a raised failure both give false.
        return m_save.RunNow([&] { write(path); });
    } catch (const CException&) {
        return false; // kept in the writer's outcome for the window to show
    }
}

bool CDocument::OnSaveDocument(const std::wstring& path) {
    try {
        const DocumentWriter write = TakeSnapshot();
        // A false RunNow means a background save was still being written at the deadline; raising
        // it lets it be reported like any failed write, and the flag is cleared only after a write
        // that succeeded.
        if (!m_save.RunNow([&] { write(path); }))
            throw CException(L"An earlier save of " + path +
                             L" is still being written. It was not saved again.");
    } catch (const CException& e) {
        ReportSaveLoadException(path, &e, true, kFailedToSaveDocument);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument() {
    // Each frame that shows this document goes; its views go with it.
    std::vector<CFrameWnd*> frames;
    // Frames are gathered before any is destroyed, each once even when several views share it, so
    // none is destroyed twice and m_views is not walked while windows go.
    for (CView* view : m_views)
        if (CFrameWnd* frame = view->GetParentFrame();
            frame && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    for (CFrameWnd* frame : frames)
        frame->DestroyWindow();
    DeleteContents();
    // With m_bOpen false, the template's next OpenDocumentFile builds a fresh document, frame and
    // view.
    if (m_pTemplate)
        m_pTemplate->OnDocumentClosed();
}

bool CDocument::SaveModified() {
    if (!IsModified())
        return true;
    // Uses the full path when there is one, else the title: "Save changes to Untitled?".
    std::wstring name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    switch (AppMessageBox(L"Save changes to " + name + L"?", MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        // Yes returns the save's result, so a cancelled Save As or a failed write stops the close
        // or replace just as Cancel does; No returns true and the changes are dropped.
        return DoFileSave();
    default:
        return true;
    }
}

bool CDocument::DoFileSave() {
    // A read-only file, or one that is gone (no attributes), is saved through the
    // Save As dialog; so is a document without a path.
    DWORD attributes = GetFileAttributesW(m_strPathName.c_str());
    if (m_strPathName.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY))
        return DoSave(std::wstring());
    return DoSave(m_strPathName);
}

bool CDocument::DoSave(const std::wstring& path, bool bReplace) {
    std::wstring target = path;
    if (target.empty()) {
        // The proposal is the current path, else the title plus filterExt when the title has no
        // dot: title "Untitled" with ".txt" gives "Untitled.txt", while "a.b" stays as it is.
        std::wstring proposal = m_strPathName;
        if (proposal.empty() && m_pTemplate) {
            proposal = m_strTitle;
            std::wstring ext = m_pTemplate->GetDocString(CSingleDocTemplate::filterExt);
            if (!ext.empty() && proposal.find(L'.') == std::wstring::npos)
                proposal += ext;
        }
        // Without a template there is no dialog, so a save with no path returns false.
        if (!m_pTemplate || !m_pTemplate->DoPromptFileName(proposal, false))
            return false;
        target = proposal;
    }
    // A failed save leaves the folder as it was (a file the user agreed to
    // replace in the dialog included), so there is nothing to clean up here.
    if (!OnSaveDocument(target))
        return false;
    // With bReplace false a copy is written and the document keeps its path and title.
    if (bReplace)
        SetPathName(target);
    return true;
}

void CDocument::OnFileClose() {
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CDocument::ReportSaveLoadException(const std::wstring&, const CException* pError, bool,
                                        const wchar_t* fallback) {
    // The default ignores the path and the direction; only the error and the fallback text reach
    // the report.
    ReportLoadSaveError(pError, fallback);
}

// ---------------------------------------------------------------- CSingleDocTemplate

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, std::wstring strings,
                                       DocumentFactory makeDocument, FrameFactory makeFrame,
                                       ViewFactory makeView)
    : m_nIDResource(nIDResource), m_strings(std::move(strings)),
      m_makeDocument(std::move(makeDocument)), m_makeFrame(std::move(makeFrame)),
      m_makeView(std::move(makeView)) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    // Windows first (their views still point at the document), then the document.
    if (m_frame)
        m_frame->DestroyWindow();
    m_frame.reset();
    m_document.reset();
}

std::wstring CSingleDocTemplate::GetDocString(DocStringIndex index) const {
    return GetField(m_strings, static_cast<int>(index));
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDoc) {
    std::wstring name = GetDocString(docName);
    pDoc->SetTitle(name.empty() ? std::wstring(kUntitled) : name);
}

bool CSingleDocTemplate::CreateWindows() {
    m_frame = m_makeFrame();
    if (!m_frame)
        return false;
    // The first frame made becomes the application's main window before its window is created;
    // DiscardCreated takes that back if creation fails.
    if (CWinApp* app = AfxGetApp(); app && !app->m_pMainWnd)
        app->m_pMainWnd = m_frame.get();
    // The frame's window must exist before the view, which is created inside it with the document;
    // any false here leaves the partial set for the caller's DiscardCreated.
    if (!m_frame->LoadFrame(m_nIDResource, GetDocString(windowTitle)))
        return false;
    std::unique_ptr<CView> view = m_makeView();
    if (!view || !view->Create(m_frame.get(), m_document.get()))
        return false;
    m_frame->SetView(std::move(view));
    return true;
}

void CSingleDocTemplate::InitialUpdateFrame(bool bMakeVisible) {
    if (!m_frame || !m_frame->m_hWnd)
        return;
    if (CView* view = m_frame->GetActiveView())
        view->OnInitialUpdate();
    m_frame->OnUpdateFrameTitle();
    if (bMakeVisible && !IsWindowVisible(m_frame->m_hWnd))
        m_frame->ActivateFrame(SW_SHOW);
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const std::wstring& path, bool bMakeVisible) {
    bool created = false;
    // A new set is built when there is none or the last one was closed; the old frame object goes
    // first, since its views point at the document about to be replaced.
    if (!m_document || !m_bOpen) {
        m_frame.reset();
        m_document = m_makeDocument();
        if (!m_document)
            return nullptr;
        m_document->m_pTemplate = this;
        created = true;
        if (!CreateWindows()) {
            DiscardCreated();
            return nullptr;
        }
        m_bOpen = true;
    } else if (!m_document->KeepBeforeReplacing()) {
        return nullptr;
    }
    CDocument* doc = m_document.get();
    if (path.empty()) {
        SetDefaultTitle(doc);
        if (!doc->OnNewDocument()) {
            if (created)
                DiscardCreated();
            return nullptr;
        }
    } else {
        bool wasModified = doc->IsModified();
        if (!doc->OnOpenDocument(path)) {
            // A set built by this call is discarded whole; an existing document is told apart by
            // its flag: clear means the load never touched it, set means it was spoiled part-way.
            if (created) {
                DiscardCreated();
            } else if (!doc->IsModified()) {
                doc->SetModifiedFlag(wasModified); // untouched: it stays as it was
            } else {
                // Spoiled part-way: start over as a new document, and the
                // views show it instead of what they held before the load.
                SetDefaultTitle(doc);
                doc->OnNewDocument();
                doc->UpdateAllViews(nullptr);
            }
            return nullptr;
        }
        // The path and title are set only after a successful load; OnOpenDocument sets neither.
        doc->SetPathName(path);
    }
    // Runs after New and Open alike, so the view's OnInitialUpdate sees the replaced contents each
    // time.
    InitialUpdateFrame(bMakeVisible);
    return doc;
}

// Frame before document, for the same reason as the destructor; m_bOpen false makes the next
// OpenDocumentFile build again.
void CSingleDocTemplate::DiscardCreated() {
    CWinApp* app = AfxGetApp();
    if (app && m_frame && app->m_pMainWnd == m_frame.get())
        app->m_pMainWnd = nullptr; // no quit message for a frame that never ran
    if (m_frame)
        m_frame->DestroyWindow();
    m_frame.reset();
    m_document.reset();
    m_bOpen = false;
}

bool CSingleDocTemplate::DoPromptFileName(std::wstring& fileName, bool bOpen) {
    std::wstring name = GetDocString(filterName);
    std::wstring ext = GetDocString(filterExt);
    // "<name>\0*<ext>\0All Files (*.*)\0*.*\0\0"
    std::wstring filter;
    if (!name.empty() && !ext.empty()) {
        filter += name;
        filter.push_back(L'\0');
        filter += L"*" + ext;
        filter.push_back(L'\0');
    }
    filter += L"All Files (*.*)";
    filter.push_back(L'\0');
    filter += L"*.*";
    filter.push_back(L'\0');
    // This second null ends the filter list; c_str adds one more after it.
    filter.push_back(L'\0');

    std::wstring buffer = fileName;
    // The buffer holds the proposal and room for the answer: at least 32768 characters, never less
    // than the proposal plus its terminator, and nMaxFile is its full size.
    buffer.resize(std::max<std::size_t>(buffer.size() + 1, 32768), L'\0');
    // lpstrDefExt takes no dot, so ".txt" becomes "txt"; a lone "." or an extension without a
    // leading dot is passed as it is.
    std::wstring defExt = ext.size() > 1 && ext[0] == L'.' ? ext.substr(1) : ext;

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    CWinApp* app = AfxGetApp();
    ofn.hwndOwner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
    // OFN_NOCHANGEDIR keeps the process's current folder whatever folder the user browses to.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    BOOL ok;
    if (bOpen) {
        ofn.lpstrTitle = L"Open";
        ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
        ok = GetOpenFileNameW(&ofn);
    } else {
        ofn.lpstrTitle = L"Save As";
        ofn.Flags |= OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
        ok = GetSaveFileNameW(&ofn);
    }
    if (!ok)
        return false;
    // Copying through c_str stops at the first null, dropping the buffer's padding.
    fileName.assign(buffer.c_str());
    return !fileName.empty();
}
