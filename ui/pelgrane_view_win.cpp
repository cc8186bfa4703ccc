#include "ui/pelgrane_view.h"

#include "framework/app.h"
#include "framework/frame.h"
#include "framework/gdi.h"
#include "platform/shell.h"
#include "platform/user_settings.h"
#include "platform/web_address.h"
#include "res/resource.h"
#include "settings/settings.h"
#include "ui/main_frame.h"
#include "ui/maker_site.h"
#include "ui/pelgrane_doc.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

void OpenWithShell(const std::wstring& target) {
    OpenWebAddress(target);
}

struct ColumnSpec {
    const wchar_t* header;
    int width;
    int format;
};
constexpr ColumnSpec kColumns[] = {
    {L"", 25, LVCFMT_CENTER},     {L"URL", 150, LVCFMT_LEFT},     {L"Title", 80, LVCFMT_LEFT},
    {L"Size", 80, LVCFMT_CENTER}, {L"Status", 80, LVCFMT_CENTER},
};

// The header's check boxes at 96 DPI: bitmap IDB_CHECKBOXES holds three.
constexpr int kHeaderImageSize = 13;
// A stored width past this is not a width the user gave.
constexpr int kMaxColumnWidth = 4000;

// Header images: 0 none, 1 empty box, 2 ticked box.
constexpr int kHeaderNoImage = 0;
constexpr int kHeaderUnchecked = 1;
constexpr int kHeaderChecked = 2;

// Holds the list's drawing while a rebuild refills it: with drawing switched
// off neither the list nor a cell paints row by row, and the list repaints
// once, whole, when drawing is back.
class CListRedrawLock {
public:
    explicit CListRedrawLock(HWND hList) : m_hList(hList) {
        if (m_hList)
            ::SendMessageW(m_hList, WM_SETREDRAW, FALSE, 0);
    }
    ~CListRedrawLock() {
        if (!m_hList)
            return;
        ::SendMessageW(m_hList, WM_SETREDRAW, TRUE, 0);
        ::UpdateWindow(m_hList);
    }
    CListRedrawLock(const CListRedrawLock&) = delete;
    CListRedrawLock& operator=(const CListRedrawLock&) = delete;

private:
    HWND m_hList;
};

// Holds the repaint of single cells while rows are rewritten or refreshed:
// the cells that really changed are painted together afterwards, and nothing
// else is (switching drawing back on would repaint the whole list).
class CCellPaintHold {
public:
    explicit CCellPaintHold(CXListCtrl& list) : m_list(list) { m_list.HoldCellPaints(); }
    ~CCellPaintHold() { m_list.ReleaseCellPaints(); }
    CCellPaintHold(const CCellPaintHold&) = delete;
    CCellPaintHold& operator=(const CCellPaintHold&) = delete;

private:
    CXListCtrl& m_list;
};

} // namespace

CPelgraneView::CPelgraneView() : CFormView(IDD_PELGRANE_FORM), m_shellOpen(OpenWithShell) {
    OnCommand(ID_DOWNLOAD_START, &CPelgraneView::OnDownload);
    OnUpdateCommand(ID_DOWNLOAD_START, &CPelgraneView::OnUpdateDownload);
    OnCommand(ID_DOWNLOAD_STOP, &CPelgraneView::OnStop);
    OnUpdateCommand(ID_DOWNLOAD_STOP, &CPelgraneView::OnUpdateStop);
    OnCommand(ID_MOVIES_DELETE, &CPelgraneView::OnDeleteMovies);
    OnCommand(ID_MOVIES_OPEN_URL, &CPelgraneView::OnOpenUrl);
    OnCommand(ID_MOVIES_OPEN_FOLDER, &CPelgraneView::OnOpenOutputFolder);
    OnCommand(ID_OPTIONS_OPEN_FOLDER, &CPelgraneView::OnOpenOutputFolder);
    OnCommand(ID_LINK_HOME, &CPelgraneView::OnLinkHome);
    OnCommand(ID_LINK_PRODUCT, &CPelgraneView::OnLinkProduct);
    OnCommand(ID_LINK_CONTACT, &CPelgraneView::OnLinkContact);
    OnCommand(ID_MOVIES_ADD_DROPPED, &CPelgraneView::OnAddDropped);
    OnCommand(ID_EDIT_UNDO, &CPelgraneView::OnUndo);
    OnUpdateCommand(ID_EDIT_UNDO, &CPelgraneView::OnUpdateUndo);
    OnCommand(ID_EDIT_COPY, &CPelgraneView::OnCopyAddresses);
    OnCommand(ID_MOVIES_REMOVE_COMPLETED, &CPelgraneView::OnRemoveCompleted);
    OnCommand(ID_MOVIES_CHECK_FAILED, &CPelgraneView::OnCheckFailed);
    OnCommand(ID_MOVIES_OPEN_VIDEO, &CPelgraneView::OnOpenVideo);
    OnUpdateCommand(ID_MOVIES_OPEN_VIDEO, &CPelgraneView::OnUpdateSelectedMovie);
    OnCommand(ID_MOVIES_SHOW_IN_FOLDER, &CPelgraneView::OnShowInFolder);
    OnUpdateCommand(ID_MOVIES_SHOW_IN_FOLDER, &CPelgraneView::OnUpdateSelectedMovie);
    OnCommand(ID_MOVIES_FIND, &CPelgraneView::OnFind);
    m_dropTarget.SetHandlers([this] { return AcceptsDrops(); },
                             [this](CDroppedData data) { TakeDrop(std::move(data)); });
}

CPelgraneView::~CPelgraneView() {
    // The timer and the drop target belong to the window; end them while it exists.
    m_dropTarget.Revoke();
    DestroyWindow();
}

bool CPelgraneView::AcceptsDrops() const {
    HWND root = m_hWnd ? ::GetAncestor(m_hWnd, GA_ROOT) : nullptr;
    return root && ::IsWindowEnabled(root);
}

void CPelgraneView::TakeDrop(CDroppedData data) {
    if (!data.Empty() && m_hWnd && AcceptsDrops())
        QueueDrop(std::move(data));
}

void CPelgraneView::TakeDroppedFiles(HDROP drop) {
    CDroppedData data;
    data.files = DroppedFiles(drop);
    DragFinish(drop);
    TakeDrop(std::move(data));
}

void CPelgraneView::QueueDrop(CDroppedData data) {
    m_dropped.push_back(std::move(data));
    ::PostMessageW(::GetAncestor(m_hWnd, GA_ROOT), WM_COMMAND, ID_MOVIES_ADD_DROPPED, 0);
}

void CPelgraneView::OnAddDropped() {
    if (m_dropped.empty())
        return;
    const CDroppedData data = std::move(m_dropped.front());
    m_dropped.pop_front();
    if (CPelgraneDoc* doc = GetDocument())
        doc->AddDropped(data);
}

CPelgraneDoc* CPelgraneView::GetDocument() const {
    return static_cast<CPelgraneDoc*>(m_pDocument);
}

void CPelgraneView::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_MOVIE_LIST, m_listMovies);
}

void CPelgraneView::OnInitialUpdate() {
    {
        // The form's own initial update asks for an update, and the rebuild
        // below follows at once: building the rows for it too would build
        // them twice.
        RaisedFlag passing(m_bPassingUpdate);
        CFormView::OnInitialUpdate();
    }
    if (!m_bInitialized) {
        m_dropTarget.Register(m_hWnd);
        InitMovieList();
    }
    StretchList();
    SetTimer(kTimerId, kTimerPeriodMs);
    m_bInitialized = 1;
    Update(true);
}

void CPelgraneView::InitMovieList() {
    HWND list = m_listMovies.m_hWnd;
    if (!list)
        return;
    m_listMovies.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    m_listMovies.FitRowHeight();
    CreateFindBar();
    // Files dropped on the list are the list's (QueueDrop), so they do not
    // reach the frame.
    DragAcceptFiles(m_hWnd, TRUE);

    m_nDpi = WindowDpi(list);
    m_hBaseFont = reinterpret_cast<HFONT>(::SendMessageW(list, WM_GETFONT, 0, 0));
    m_nBaseFontDpi = m_nDpi;
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(kColumns[i].header);
        column.cx = MulDiv(kColumns[i].width, m_nDpi, 96);
        column.fmt = kColumns[i].format;
        column.iSubItem = i;
        ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    m_fittedWidths = GetColumnWidths();
    // A reader names each row by its movie: the title, or the address of a
    // movie whose page gave none.
    m_listMovies.SetAccessibleName(L"Movies");
    m_listMovies.SetRowNameColumns({colTitle, colUrl});
    if (m_strColumnKey.empty())
        if (CWinApp* app = AfxGetApp(); app && !app->GetRegistryKey().empty())
            SetColumnStore(app->GetProfileBranch() + L"\\Workspace", L"MovieListColumnWidths");
    LoadColumnWidths();

    HWND header = m_listMovies.GetHeaderCtrl().m_hWnd;
    if (!header)
        header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    MakeHeaderImages();
    const int items = Header_GetItemCount(header);
    for (int i = 0; i < items; ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT | HDI_IMAGE;
        Header_GetItem(header, i, &item);
        // The list view keeps its first column left-aligned whatever it is
        // given; the header item says how the column is meant to be aligned.
        if (i < static_cast<int>(std::size(kColumns)))
            item.fmt = (item.fmt & ~HDF_JUSTIFYMASK) |
                       (kColumns[i].format == LVCFMT_CENTER ? HDF_CENTER : HDF_LEFT);
        item.fmt |= HDF_IMAGE;
        item.iImage = i == colCheck ? kHeaderUnchecked : kHeaderNoImage;
        Header_SetItem(header, i, &item);
    }
    m_listMovies.EnableToolTips(true);
}

void CPelgraneView::MakeHeaderImages() {
    HWND list = m_listMovies.m_hWnd;
    HWND header =
        list ? reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0)) : nullptr;
    if (!header)
        return;
    const int size = MulDiv(kHeaderImageSize, m_nDpi, 96);
    ImageList images;
    images.h = ImageList_Create(size, size, ILC_COLOR24 | ILC_MASK, 3, 1);
    HBITMAP bitmap = LoadBitmapW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDB_CHECKBOXES));
    if (images.h && bitmap) {
        CBitmapHandle art(bitmap);
        if (size == kHeaderImageSize) {
            ImageList_AddMasked(images.h, bitmap, RGB(255, 0, 255));
        } else {
            // Pixel by pixel larger (the mask colour stays exact), three boxes.
            HDC screen = GetDC(nullptr);
            HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
            CBitmapHandle scaled(CreateCompatibleBitmap(screen, size * 3, size));
            ReleaseDC(nullptr, screen);
            if (from && to && scaled) {
                HGDIOBJ oldFrom = SelectObject(from, bitmap);
                HGDIOBJ oldTo = SelectObject(to, scaled.Get());
                SetStretchBltMode(to, COLORONCOLOR);
                StretchBlt(to, 0, 0, size * 3, size, from, 0, 0, kHeaderImageSize * 3,
                           kHeaderImageSize, SRCCOPY);
                SelectObject(from, oldFrom);
                SelectObject(to, oldTo);
                ImageList_AddMasked(images.h, scaled.Get(), RGB(255, 0, 255));
            }
            if (from)
                DeleteDC(from);
            if (to)
                DeleteDC(to);
        }
    }
    Header_SetImageList(header, images.h);
    std::swap(m_headerImages.h, images.h); // the old list goes with `images`
    ::InvalidateRect(header, nullptr, TRUE);
}

std::vector<int> CPelgraneView::GetColumnWidths96() const {
    std::vector<int> widths;
    HWND list = m_listMovies.m_hWnd;
    if (!list)
        return widths;
    for (int i = 0; i < m_listMovies.GetColumnCount(); ++i)
        widths.push_back(
            MulDiv(static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0)), 96, m_nDpi));
    return widths;
}

void CPelgraneView::ApplyColumnWidths(const std::vector<int>& widths96) {
    HWND list = m_listMovies.m_hWnd;
    if (!list)
        return;
    for (int i = 0; i < static_cast<int>(widths96.size()) && i < m_listMovies.GetColumnCount(); ++i)
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, i,
                       MAKELPARAM(MulDiv(widths96[static_cast<std::size_t>(i)], m_nDpi, 96), 0));
}

void CPelgraneView::OnDpiChanged(int dpi) {
    if (dpi <= 0 || dpi == m_nDpi || !m_listMovies.m_hWnd)
        return;
    // Widths the user gave stay what they were on the old screen; fitted
    // ones are fitted again.
    const std::vector<int> widths = GetColumnWidths96();
    const bool fitted = !ColumnWidthsAreUsers();
    m_nDpi = dpi;
    // The text at the new DPI, so rows and the header grow with it (and the
    // rows' check boxes, which take the rows' height).
    HFONT font = m_hBaseFont;
    LOGFONTW lf{};
    if (m_hBaseFont && dpi != m_nBaseFontDpi && GetObjectW(m_hBaseFont, sizeof lf, &lf)) {
        lf.lfHeight = MulDiv(lf.lfHeight, dpi, m_nBaseFontDpi);
        lf.lfWidth = MulDiv(lf.lfWidth, dpi, m_nBaseFontDpi);
        CFontHandle scaled(CreateFontIndirectW(&lf));
        if (scaled)
            font = scaled.Get();
        ::SendMessageW(m_listMovies.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        m_scaledFont = std::move(scaled); // the one it replaced is no longer used
    } else if (font) {
        ::SendMessageW(m_listMovies.m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        m_scaledFont = CFontHandle();
    }
    ApplyColumnWidths(widths);
    if (fitted) {
        m_fittedWidths = GetColumnWidths();
        FitColumnsToWindow();
    }
    MakeHeaderImages();
}

void CPelgraneView::SetColumnStore(std::wstring keyPath, std::wstring valueName) {
    m_strColumnKey = std::move(keyPath);
    m_strColumnValue = std::move(valueName);
}

bool CPelgraneView::LoadColumnWidths() {
    if (m_strColumnKey.empty() || !m_listMovies.m_hWnd)
        return false;
    // A stored value is outside input: one width per column, each a width
    // a person could give, or nothing.
    constexpr std::size_t kBytes = std::size(kColumns) * sizeof(std::int32_t);
    std::vector<unsigned char> bytes;
    if (!ReadUserBinary(m_strColumnKey, m_strColumnValue, bytes, kBytes) || bytes.size() != kBytes)
        return false;
    std::vector<int> widths(std::size(kColumns));
    for (std::size_t i = 0; i < widths.size(); ++i) {
        std::int32_t width = 0;
        std::memcpy(&width, bytes.data() + i * sizeof width, sizeof width);
        if (width < 0 || width > kMaxColumnWidth)
            return false;
        widths[i] = width;
    }
    ApplyColumnWidths(widths);
    m_bUserWidths = true;
    return true;
}

bool CPelgraneView::SaveColumnWidths() const {
    const std::vector<int> widths = GetColumnWidths96();
    if (m_strColumnKey.empty() || widths.size() != std::size(kColumns) || !ColumnWidthsAreUsers())
        return false;
    std::vector<unsigned char> bytes(widths.size() * sizeof(std::int32_t));
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::int32_t width = widths[i];
        std::memcpy(bytes.data() + i * sizeof width, &width, sizeof width);
    }
    return WriteUserBinary(m_strColumnKey, m_strColumnValue, bytes);
}

void CPelgraneView::OnDestroy() {
    // The list is still there: its widths are kept for the next start.
    SaveColumnWidths();
    CFormView::OnDestroy();
}

void CPelgraneView::OnContextMenu(HWND hWnd, POINT ptScreen) {
    if (ptScreen.x != -1 || ptScreen.y != -1) {
        CFormView::OnContextMenu(hWnd, ptScreen);
        return;
    }
    // From the keys (Shift+F10, the menu key): at the focused row, below its
    // address, or at the list's top corner when no row is focused or shown.
    POINT at{0, 0};
    HWND list = m_listMovies.m_hWnd;
    if (!list)
        return;
    const int row = m_listMovies.GetFocusedRow();
    RECT cell{}, client = m_listMovies.GetClientRect(), shown{};
    if (row >= 0 && m_listMovies.GetCellRect(row, colUrl, cell) &&
        IntersectRect(&shown, &cell, &client))
        at = {shown.left, shown.bottom};
    ::ClientToScreen(list, &at);
    ShowContextMenu(at);
}

void CPelgraneView::OnUpdate(CView*, LPARAM, void*) {
    Update(false);
}

void CPelgraneView::Update(bool bRebuild) {
    if (!m_bInitialized || (m_bPassingUpdate && !bRebuild))
        return;
    CPelgraneDoc* doc = GetDocument();
    if (!doc)
        return;
    m_bRunning = doc->m_bDownloading.load();
    if (!m_listMovies.m_hWnd)
        return;
    CYoutubeFileList& movies = doc->m_movies;
    const bool changed = bRebuild || GetListedCount() != static_cast<int>(movies.GetCount());
    if (!changed) {
        {
            CCellPaintHold hold(m_listMovies);
            for (int row = 0; row < static_cast<int>(m_rows.size()); ++row)
                ShowMovieRow(row, m_rows[row].movie);
        }
        if (ViewOutdated())
            ApplyView();
        return;
    }
    // Rows follow the collection with every row shown; the view is chosen
    // again afterwards.
    LeaveView();
    if (!bRebuild && MergeRows(movies)) {
        RenumberRows();
        ApplyView();
        return;
    }
    {
        CListRedrawLock lock(m_listMovies.m_hWnd);
        RaisedFlag changing(m_bChangingRows);
        m_listMovies.DeleteAllRows();
        m_rows.clear();
        m_aside.clear();
        m_bArranged = false;
        std::vector<MoviePtr> all;
        all.reserve(movies.GetCount());
        movies.Walk([&](const MoviePtr& movie) {
            all.push_back(movie);
            return true;
        });
        // Every row at once, then each filled from its record.
        std::vector<int> places(all.size());
        for (std::size_t i = 0; i < places.size(); ++i)
            places[i] = static_cast<int>(i);
        ShowNewRows(places, all);
    }
    RenumberRows();
    ApplyView();
}

void CPelgraneView::ShowNewRows(const std::vector<int>& places,
                                const std::vector<MoviePtr>& added) {
    RaisedFlag changing(m_bChangingRows);
    const std::vector<int> taken =
        m_listMovies.InsertRows(places, m_listMovies.m_clrWindowText, m_listMovies.m_clrWindow);
    // Our rows follow the list's: the new ones where they were taken.
    std::vector<RowState> merged;
    merged.reserve(m_rows.size() + taken.size());
    std::size_t old = 0, next = 0;
    for (int i = 0; i < static_cast<int>(m_rows.size() + taken.size()); ++i) {
        if (next < taken.size() && taken[next] == i) {
            merged.push_back(RowState{});
            ++next;
        } else {
            merged.push_back(std::move(m_rows[old++]));
        }
    }
    m_rows = std::move(merged);
    CCellPaintHold hold(m_listMovies);
    for (std::size_t i = 0, j = 0; i < places.size() && j < taken.size(); ++i)
        if (places[i] == taken[j])
            ShowMovieRow(taken[j++], added[i]);
}

bool CPelgraneView::MergeRows(const CYoutubeFileList& movies) {
    // Movies added (an Add, a Batch Add, a paste) join the collection at the
    // heads of its chains and leave the order of the others as it was, so
    // only their rows are new: each goes in where the walk meets it. Rows
    // whose movies left the collection go first. Anything else (another
    // order) is left to a rebuild.
    DropRemovedRows();
    std::unordered_set<const CYoutubeFile*> shown;
    shown.reserve(m_rows.size());
    for (const RowState& row : m_rows)
        shown.insert(row.movie.get());
    std::vector<int> places;
    std::vector<MoviePtr> added;
    std::size_t row = 0;
    int place = 0;
    bool inOrder = true;
    movies.Walk([&](const MoviePtr& movie) {
        if (row < m_rows.size() && m_rows[row].movie == movie) {
            ++row;
        } else if (shown.count(movie.get())) {
            inOrder = false;
            return false;
        } else {
            places.push_back(place);
            added.push_back(movie);
        }
        ++place;
        return true;
    });
    if (!inOrder || row != m_rows.size())
        return false;
    ShowNewRows(places, added);
    return true;
}

int CPelgraneView::ShowMovieRow(int nRow, const MoviePtr& movie) {
    if (!movie)
        return -1;
    if (nRow == kAppendRow) {
        RaisedFlag changing(m_bChangingRows);
        nRow = m_listMovies.InsertRow(kAppendRow, m_listMovies.m_clrWindowText,
                                      m_listMovies.m_clrWindow);
        if (nRow < 0)
            return nRow;
        // Rows are only ever appended at the end here, so the list's index is
        // the next one of ours.
        m_rows.insert(m_rows.begin() + std::min<std::size_t>(nRow, m_rows.size()), RowState{});
    }
    if (nRow < 0 || nRow >= static_cast<int>(m_rows.size()))
        return -1;
    CYoutubeFile& m = *movie;
    if (m.m_nStatus.load() != Downloading && m_listMovies.IsCellProgressShown(nRow, colStatus))
        m_listMovies.HideCellProgress(nRow, colStatus);
    m_listMovies.SetCellTip(nRow, colUrl, m.m_strTitle);
    m_listMovies.SetCellText(nRow, colUrl, m.m_strUrl);
    m_listMovies.SetCellTip(nRow, colTitle, m.m_strUrl);
    m_listMovies.SetCellText(nRow, colTitle, m.m_strTitle);
    m_listMovies.SetCellTip(nRow, colSize, m.m_strTitle);
    m_listMovies.SetCellText(nRow, colSize, m.GetSizeText());
    m_listMovies.SetCellText(nRow, colStatus, m.GetStatusText());
    if (m_listMovies.GetCellCheck(nRow, colCheck) != m.m_bChecked.load())
        m_listMovies.SetCellCheck(nRow, colCheck, m.m_bChecked.load());
    m_listMovies.SetRowAppData(nRow, reinterpret_cast<std::uintptr_t>(movie.get()));
    if (m_rows[nRow].movie != movie)
        m_rows[nRow].bKeyMade = false;
    m_rows[nRow].movie = movie;
    m_rows[nRow].id = m_listMovies.GetRowId(nRow);
    RememberShown(nRow);
    return nRow;
}

void CPelgraneView::RememberShown(int nRow) {
    RowState& state = m_rows[nRow];
    state.nStatus = state.movie->m_nStatus.load();
    state.nSize = state.movie->GetSize();
    state.bChecked = m_listMovies.GetCellCheck(nRow, colCheck);
}

CYoutubeFile* CPelgraneView::GetRowMovie(int nRow) const {
    if (nRow < 0 || nRow >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[nRow].movie.get();
}

void CPelgraneView::RefreshRunRows() {
    if (!m_listMovies.m_hWnd)
        return;
    {
        CCellPaintHold hold(m_listMovies);
        for (int row = 0; row < static_cast<int>(m_rows.size()); ++row)
            RefreshRow(row, false);
    }
    // Movies whose status moved them into or out of the view (or along a
    // sorted column) take their places; the row the user looks at stays.
    if (ViewOutdated())
        ApplyView();
}

void CPelgraneView::RefreshRow(int row, bool bForce) {
    RowState& state = m_rows[row];
    CYoutubeFile& m = *state.movie;
    const std::int32_t status = m.m_nStatus.load();
    if (status == Downloading) {
        if (m.GetSize() == 0) {
            // Keeps what it showed until the size arrives; a row back from
            // aside shows at least that the movie is downloading.
            if (bForce && state.nStatus != status)
                ShowMovieRow(row, state.movie);
            return;
        }
        if (!m_listMovies.IsCellProgressShown(row, colStatus)) {
            m_listMovies.ShowCellProgress(row, colStatus);
            ShowMovieRow(row, state.movie);
        }
        m_listMovies.SetCellProgress(row, colStatus, m.m_nProgress.load());
        return;
    }
    // A row whose record still shows what it showed at the last write
    // (status, size, check mark; the texts never change) stays as it is.
    if (state.nStatus == status && state.nSize == m.GetSize() &&
        state.bChecked == m.m_bChecked.load() &&
        !(bForce && m_listMovies.IsCellProgressShown(row, colStatus)))
        return;
    if (m_listMovies.IsCellProgressShown(row, colStatus))
        m_listMovies.HideCellProgress(row, colStatus);
    ShowMovieRow(row, state.movie);
}

void CPelgraneView::StretchList() {
    if (!m_listMovies.m_hWnd)
        return;
    LayoutFindBar();
    RECT rc = GetClientRect();
    rc.top = std::min<LONG>(rc.top + FindBarHeight(), rc.bottom);
    m_listMovies.MoveWindow(rc, true);
    FitColumnsToWindow();
}

void CPelgraneView::OnSize(UINT nType, int cx, int cy) {
    CFormView::OnSize(nType, cx, cy);
    StretchList();
}

std::vector<int> CPelgraneView::GetColumnWidths() const {
    std::vector<int> widths;
    for (int i = 0; m_listMovies.m_hWnd && i < m_listMovies.GetColumnCount(); ++i)
        widths.push_back(
            static_cast<int>(::SendMessageW(m_listMovies.m_hWnd, LVM_GETCOLUMNWIDTH, i, 0)));
    return widths;
}

bool CPelgraneView::ColumnWidthsAreUsers() const {
    return m_bUserWidths || GetColumnWidths() != m_fittedWidths;
}

void CPelgraneView::FitColumnsToWindow() {
    HWND list = m_listMovies.m_hWnd;
    if (!list || ColumnWidthsAreUsers() || m_fittedWidths.size() != std::size(kColumns))
        return;
    RECT client{};
    ::GetClientRect(list, &client);
    // Room is kept for the vertical scroll bar a long list shows.
    const int room = client.right - GetSystemMetricsForDpi(SM_CXVSCROLL, m_nDpi);
    std::vector<int> widths;
    int text = room;
    for (const ColumnSpec& column : kColumns)
        widths.push_back(MulDiv(column.width, m_nDpi, 96));
    for (int c : {colCheck, colSize, colStatus})
        text -= widths[static_cast<std::size_t>(c)];
    const int url = widths[colUrl], title = widths[colTitle];
    if (text > url + title) {
        // Titles run longer than addresses: the title gets the larger share.
        widths[colUrl] = std::max(url, text * 2 / 5);
        widths[colTitle] = text - widths[colUrl];
    }
    if (widths == m_fittedWidths)
        return;
    for (std::size_t i = 0; i < widths.size(); ++i)
        ::SendMessageW(list, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(widths[i], 0));
    m_fittedWidths = GetColumnWidths();
}

void CPelgraneView::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kTimerId) {
        if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
            frame->UpdateClockPane();
    }
    bool bEnded = false;
    if (m_bRunning) {
        // Taken before the refresh, so the tick that first sees the run ended
        // still shows the final statuses once.
        if (CPelgraneDoc* doc = GetDocument())
            m_bRunning = doc->m_bDownloading.load();
        bEnded = !m_bRunning;
        RefreshRunRows();
    }
    ShowRunProgress();
    if (CPelgraneDoc* doc = GetDocument()) {
        doc->OnSaveTick();
        if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
            frame->ShowSaveFailure(doc->SaveFailure());
    }
    Default();
    // Only a run that ended by itself: Stop clears m_bRunning at once, so no
    // tick sees a stopped run end.
    if (CPelgraneDoc* doc = GetDocument(); doc && (bEnded || doc->RunEndWaiting()))
        doc->OnRunEnded();
}

LRESULT CPelgraneView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_XLISTCTRL_CHECKBOX_CLICKED) {
        if (static_cast<int>(lParam) == colCheck)
            CheckMarkToRecord(static_cast<int>(wParam), true);
        return 0;
    }
    if (msg == WM_XLISTCTRL_CHECKBOXES_TOGGLED) {
        const auto* rows = reinterpret_cast<const std::vector<int>*>(lParam);
        if (static_cast<int>(wParam) == colCheck && rows)
            for (int row : *rows)
                CheckMarkToRecord(row, true);
        return 0;
    }
    if (msg == WM_NOTIFY && lParam) {
        // The list reports every row it adds or drops. Neither the list
        // control nor the view takes anything from these, and offering each
        // to the control first would cost a trip through its hook per row;
        // answering the report of a whole clear spares one report per row.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->hwndFrom == m_listMovies.m_hWnd && m_listMovies.m_hWnd) {
            if (hdr->code == LVN_INSERTITEM || hdr->code == LVN_DELETEITEM)
                return 0;
            if (hdr->code == LVN_DELETEALLITEMS)
                return TRUE;
        }
    }
    if (msg == WM_COMMAND && lParam && m_findEdit.m_hWnd &&
        reinterpret_cast<HWND>(lParam) == m_findEdit.m_hWnd) {
        if (HIWORD(wParam) == EN_CHANGE)
            OnFindChanged();
        return 0;
    }
    if (msg == WM_COMMAND && lParam && reinterpret_cast<HWND>(lParam) == m_hShowCombo) {
        if (HIWORD(wParam) == CBN_SELCHANGE)
            OnShowChanged();
        return 0;
    }
    if (msg == WM_DPICHANGED_AFTERPARENT) {
        OnDpiChanged(WindowDpi(m_hWnd));
        return 0;
    }
    if (msg == WM_RBUTTONUP) {
        POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(m_hWnd, &pt);
        ShowContextMenu(pt);
        return 0;
    }
    if (msg == WM_DROPFILES) {
        TakeDroppedFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    return CFormView::WindowProc(msg, wParam, lParam);
}

bool CPelgraneView::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT& result) {
    auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr->idFrom != IDC_MOVIE_LIST)
        return CFormView::OnNotify(wParam, lParam, result);
    switch (hdr->code) {
    case LVN_ITEMCHANGED: {
        auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
        // A row that became selected or focused; deselection and text or
        // data changes carry an empty new state.
        if (change->uNewState != 0)
            CheckMarkToRecord(change->iItem, false);
        result = 0;
        return true;
    }
    case LVN_COLUMNCLICK:
        HeaderCheckToRecords(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
        SortByColumn(reinterpret_cast<const NMLISTVIEW*>(lParam)->iSubItem);
        result = 0;
        return true;
    case NM_RCLICK: {
        POINT pt{};
        GetCursorPos(&pt);
        ShowContextMenu(pt);
        result = 0;
        return true;
    }
    case NM_DBLCLK:
        OnOpenUrl();
        result = 0;
        return true;
    case NM_RETURN:
        OnOpenVideo();
        result = 0;
        return true;
    default:
        return CFormView::OnNotify(wParam, lParam, result);
    }
}

void CPelgraneView::CheckMarkToRecord(int nRow, bool bClicked) {
    if (nRow == -1 && !m_bChangingRows) {
        // A state given to every row at once (select all).
        for (int row = 0; row < static_cast<int>(m_rows.size()); ++row)
            CheckMarkToRecord(row, bClicked);
        return;
    }
    CYoutubeFile* movie = GetRowMovie(nRow);
    // While rows are inserted or deleted the list's numbering and ours may
    // differ for a moment; a row is only trusted when both name one record.
    if (!movie || m_bChangingRows ||
        m_listMovies.GetRowAppData(nRow) != reinterpret_cast<std::uintptr_t>(movie))
        return;
    const int check = m_listMovies.GetCellCheck(nRow, colCheck);
    // A row selected still shows the mark the view last wrote; the record may
    // have changed since (a worker clears a completed movie's mark), and the
    // next tick shows it. Only a box the user changed is the user's word:
    // otherwise a finished movie would be queued again.
    if (!bClicked && check == m_rows[nRow].bChecked)
        return;
    movie->m_bChecked = check == 1 ? 1 : 0;
    m_rows[nRow].bChecked = check;
}

void CPelgraneView::HeaderCheckToRecords(int nColumn) {
    const int state = m_listMovies.GetHeaderCheck(nColumn);
    if (state <= kHeaderNoImage)
        return;
    const std::int32_t checked = state == kHeaderChecked ? 1 : 0;
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row) {
        m_rows[row].movie->m_bChecked = checked;
        m_rows[row].bChecked = m_listMovies.GetCellCheck(row, colCheck);
    }
}

void CPelgraneView::ShowContextMenu(POINT ptScreen) {
    CFrameWnd* frame = GetParentFrame();
    HMENU menu = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_POPUP_EDIT));
    if (!frame || !menu)
        return;
    // The view is the start of the route: its commands first, then its document's.
    frame->TrackPopupMenu(GetSubMenu(menu, 0), ptScreen, *this);
    DestroyMenu(menu);
}

void CPelgraneView::OnDeleteMovies() {
    CPelgraneDoc* doc = GetDocument();
    const std::vector<int> selected = m_listMovies.GetSelectedRows();
    if (!doc || selected.empty())
        return;
    // The addresses of the selected rows leave the collection together, in
    // one walk; the rows of every movie gone then leave the list together.
    // The rows' references keep the records alive until the rows are gone.
    std::vector<std::wstring> urls;
    urls.reserve(selected.size());
    for (int row : selected)
        if (const CYoutubeFile* movie = GetRowMovie(row))
            urls.push_back(movie->GetUrl());
    doc->RemoveMovies(urls);
    DropRemovedRows();
}

void CPelgraneView::DropRemovedRows() {
    CPelgraneDoc* doc = GetDocument();
    if (!doc)
        return;
    // Other rows may show records of the same address, which the removal
    // took out of the collection too: they must not stay to be used.
    std::unordered_set<const CYoutubeFile*> present;
    present.reserve(doc->m_movies.GetCount());
    doc->m_movies.Walk([&](const MoviePtr& movie) {
        present.insert(movie.get());
        return true;
    });
    // Rows aside of movies gone go with them.
    const std::size_t aside = m_aside.size();
    m_aside.erase(
        std::remove_if(m_aside.begin(), m_aside.end(),
                       [&](const RowState& row) { return !present.count(row.movie.get()); }),
        m_aside.end());
    std::vector<int> gone;
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row)
        if (!present.count(m_rows[row].movie.get()))
            gone.push_back(row);
    if (m_aside.size() != aside) {
        std::vector<XListRowId> shownIds, asideIds;
        for (const RowState& row : m_rows)
            shownIds.push_back(row.id);
        for (const RowState& row : m_aside)
            asideIds.push_back(row.id);
        RaisedFlag changing(m_bChangingRows);
        m_listMovies.ArrangeRows(shownIds, asideIds);
    }
    if (gone.empty()) {
        ShowShownCount();
        return;
    }
    RaisedFlag changing(m_bChangingRows);
    m_listMovies.DeleteRows(gone);
    std::size_t kept = 0, next = 0;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (next < gone.size() && static_cast<std::size_t>(gone[next]) == row) {
            ++next;
            continue;
        }
        m_rows[kept++] = std::move(m_rows[row]);
    }
    m_rows.resize(kept);
    ShowShownCount();
}

void CPelgraneView::OnOpenUrl() {
    const std::vector<int> selected = m_listMovies.GetSelectedRows();
    if (selected.empty())
        return;
    if (CYoutubeFile* movie = GetRowMovie(selected.front()))
        OpenAddress(movie->GetUrl());
}

void CPelgraneView::OpenAddress(const std::wstring& address) {
    // A project or a paste can hold any text as an address: only a plain web
    // address reaches the browser, never a program, a share or a handler.
    if (!IsWebAddress(address)) {
        AppMessageBox(L"\"" + TextForMessage(address) +
                          L"\" is not a web address (http or https) and is not opened.",
                      MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (m_shellOpen)
        m_shellOpen(address);
}

void CPelgraneView::OnDownload() {
    CPelgraneDoc* doc = GetDocument();
    if (!doc)
        return;
    doc->StartDownload();
    m_bRunning = 1;
    m_runSummary.Reset();
    ShowRunProgress();
}

void CPelgraneView::OnStop() {
    if (CPelgraneDoc* doc = GetDocument())
        doc->StopDownload();
    m_bRunning = 0;
    ShowRunProgress();
}

void CPelgraneView::OnUpdateDownload(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_bRunning == 0);
}
void CPelgraneView::OnUpdateStop(CCmdUI* pCmdUI) {
    pCmdUI->Enable(m_bRunning != 0);
}

void CPelgraneView::OnOpenOutputFolder() {
    // Resolves (and creates) the folder, then opens it with the document's shell.
    if (CPelgraneDoc* doc = GetDocument())
        OpenOutputFolder(doc->GetOutputFolderSystem());
}

void CPelgraneView::OnLinkHome() {
    OpenAddress(kMakerSite);
}
void CPelgraneView::OnLinkProduct() {
    OpenAddress(kMakerProductPage);
}
void CPelgraneView::OnLinkContact() {
    OpenAddress(kMakerContactPage);
}
