// The view over the movie list: the find bar above the list, which movies
// are shown and in which order. Hidden movies keep their rows aside in the
// list control, so a find that widens again costs no new rows.
#include "framework/gdi.h"
#include "res/resource.h"
#include "ui/main_frame.h"
#include "ui/pelgrane_doc.h"
#include "ui/pelgrane_view.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// The bar's pieces at 96 DPI.
constexpr int kBarPad = 3;
constexpr int kFindWidth = 240;
constexpr int kShowWidth = 120;
constexpr int kLabelGap = 6;

// The combo's items are added in this order, so item i of the combo is kShowChoices[i]; SetShow
// and OnShowChanged map through the same index.
constexpr MovieShow kShowChoices[] = {MovieShow::All,    MovieShow::Active,  MovieShow::Completed,
                                      MovieShow::Failed, MovieShow::Stopped, MovieShow::Ready};

// The check column and any other index give None, which SortByColumn ignores.
MovieSortColumn SortColumnOf(int nColumn) {
    switch (nColumn) {
    case CPelgraneView::colUrl:
        return MovieSortColumn::Url;
    case CPelgraneView::colTitle:
        return MovieSortColumn::Title;
    case CPelgraneView::colSize:
        return MovieSortColumn::Size;
    case CPelgraneView::colStatus:
        return MovieSortColumn::Status;
    default:
        return MovieSortColumn::None;
    }
}

// None gives -1, which matches no header item, so ShowSortArrow clears every arrow.
int ColumnOf(MovieSortColumn column) {
    switch (column) {
    case MovieSortColumn::Url:
        return CPelgraneView::colUrl;
    case MovieSortColumn::Title:
        return CPelgraneView::colTitle;
    case MovieSortColumn::Size:
        return CPelgraneView::colSize;
    case MovieSortColumn::Status:
        return CPelgraneView::colStatus;
    case MovieSortColumn::None:
        break;
    }
    return -1;
}

// 65534 as "65,534".
std::wstring Grouped(std::size_t n) {
    // A comma goes before each digit that has a multiple of three digits after it, never before
    // the first. For "1234567" (7 digits), i = 1 leaves 6 and i = 4 leaves 3, giving "1,234,567".
    std::wstring digits = std::to_wstring(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i && (digits.size() - i) % 3 == 0)
            out += L',';
        out += digits[i];
    }
    return out;
}

} // namespace

// Escape calls m_onEscape, and Enter or Down calls m_onLeave. The key is swallowed even when no
// callback is set.
LRESULT CFindEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN && wParam == VK_ESCAPE) {
        if (m_onEscape)
            m_onEscape();
        return 0;
    }
    if (msg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_DOWN)) {
        if (m_onLeave)
            m_onLeave();
        return 0;
    }
    // The edit beeps at the characters of keys it does not take.
    if (msg == WM_CHAR && (wParam == VK_ESCAPE || wParam == VK_RETURN))
        return 0;
    // Asking for all keys keeps the dialog manager from taking Enter and Escape as default-button
    // and cancel keys before the edit sees them.
    if (msg == WM_GETDLGCODE)
        return Default() | DLGC_WANTALLKEYS;
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ------------------------------------------------------------------ find bar

void CPelgraneView::CreateFindBar() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // The view's font is applied to each child as it is made, when both exist. made returns the
    // handle unchanged.
    const HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
    auto made = [&](HWND h) {
        if (h && font)
            ::SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return h;
    };
    m_hFindLabel =
        made(CreateWindowExW(0, L"STATIC", L"&Find:", WS_CHILD | WS_VISIBLE | SS_RIGHT, 0, 0, 0, 0,
                             m_hWnd, reinterpret_cast<HMENU>(IDC_FIND_LABEL), instance, nullptr));
    // Created with zero size; LayoutFindBar places it.
    m_findEdit.CreateControl(L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                             RECT{}, this, IDC_FIND_TEXT, WS_EX_CLIENTEDGE);
    made(m_findEdit.m_hWnd);
    if (m_findEdit.m_hWnd)
        ::SendMessageW(m_findEdit.m_hWnd, EM_SETCUEBANNER, TRUE,
                       reinterpret_cast<LPARAM>(L"Title or address (Ctrl+F)"));
    m_findEdit.m_onEscape = [this] { OnFindEscape(); };
    m_findEdit.m_onLeave = [this] {
        if (m_listMovies.m_hWnd)
            ::SetFocus(m_listMovies.m_hWnd);
    };
    m_hShowLabel =
        made(CreateWindowExW(0, L"STATIC", L"&Show:", WS_CHILD | WS_VISIBLE | SS_RIGHT, 0, 0, 0, 0,
                             m_hWnd, reinterpret_cast<HMENU>(IDC_SHOW_LABEL), instance, nullptr));
    // The height of 200 is the drop-down's list height, not the closed box's.
    m_hShowCombo = made(CreateWindowExW(
        0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
        0, 0, 200, m_hWnd, reinterpret_cast<HMENU>(IDC_SHOW_STATUS), instance, nullptr));
    for (MovieShow show : kShowChoices)
        ::SendMessageW(m_hShowCombo, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(MovieShowName(show)));
    ::SendMessageW(m_hShowCombo, CB_SETCURSEL, 0, 0);
}

// Zero before the bar exists, so StretchList gives the list the whole client area. At 96 DPI with
// a 22-pixel combo: max(22, 21) + 2 * 3 = 28.
int CPelgraneView::FindBarHeight() const {
    if (!m_findEdit.m_hWnd)
        return 0;
    // The combo box sets the height: the edit box takes the same.
    RECT combo{};
    ::GetWindowRect(m_hShowCombo, &combo);
    return std::max<int>(combo.bottom - combo.top, MulDiv(21, m_nDpi, 96)) +
           2 * MulDiv(kBarPad, m_nDpi, 96);
}

// Places, left to right, the Find label, the edit, the Show label and the combo. Label widths come
// from their own text measured in their own font.
void CPelgraneView::LayoutFindBar() {
    if (!m_findEdit.m_hWnd)
        return;
    auto scaled = [&](int v) { return MulDiv(v, m_nDpi, 96); };
    const int bar = FindBarHeight();
    const int pad = scaled(kBarPad);
    const int inner = bar - 2 * pad;
    // One screen DC serves both measurements and is released before any window moves.
    HDC dc = ::GetDC(m_hWnd);
    auto textWidth = [&](HWND label) {
        wchar_t text[32] = {};
        ::GetWindowTextW(label, text, 32);
        HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
        SIZE size{};
        ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        ::SelectObject(dc, old);
        return size.cx;
    };
    const int findLabel = textWidth(m_hFindLabel);
    const int showLabel = textWidth(m_hShowLabel);
    ::ReleaseDC(m_hWnd, dc);
    // Labels sit on the text's line: vertically in the middle of the bar.
    int x = pad;
    const int labelTop = pad + (inner - scaled(13)) / 2;
    ::MoveWindow(m_hFindLabel, x, labelTop, findLabel, scaled(15), TRUE);
    x += findLabel + scaled(kLabelGap) / 2;
    ::MoveWindow(m_findEdit.m_hWnd, x, pad, scaled(kFindWidth), inner, TRUE);
    // Half a gap separates a label from its box; two gaps separate the edit from the next label.
    x += scaled(kFindWidth) + scaled(kLabelGap) * 2;
    ::MoveWindow(m_hShowLabel, x, labelTop, showLabel, scaled(15), TRUE);
    x += showLabel + scaled(kLabelGap) / 2;
    ::MoveWindow(m_hShowCombo, x, pad, scaled(kShowWidth), scaled(200), TRUE);
}

std::wstring CPelgraneView::GetFindText() const {
    if (!m_findEdit.m_hWnd)
        return {};
    const int length = ::GetWindowTextLengthW(m_findEdit.m_hWnd);
    // One more character for the terminator. The text is then cut to what GetWindowTextW copied,
    // so a text that got shorter between the two calls leaves no trailing nulls.
    std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = ::GetWindowTextW(m_findEdit.m_hWnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

void CPelgraneView::SetFindText(const std::wstring& text) {
    if (m_findEdit.m_hWnd)
        ::SetWindowTextW(m_findEdit.m_hWnd, text.c_str()); // EN_CHANGE applies it
}

// Focuses the box and selects its whole text, so typing replaces the query.
void CPelgraneView::OnFind() {
    if (!m_findEdit.m_hWnd)
        return;
    ::SetFocus(m_findEdit.m_hWnd);
    ::SendMessageW(m_findEdit.m_hWnd, EM_SETSEL, 0, -1);
}

// The first Escape clears the text, and EN_CHANGE then applies the wider view. A second Escape on
// the empty box moves focus to the list.
void CPelgraneView::OnFindEscape() {
    if (!GetFindText().empty()) {
        SetFindText(L"");
        return;
    }
    if (m_listMovies.m_hWnd)
        ::SetFocus(m_listMovies.m_hWnd);
}

// Compares the normalised query, so edits that normalise to the same query do nothing. "cat" to
// "cats" is narrowing; "cats" to "cat", "cat" to "dog" and "" to "a" are not.
void CPelgraneView::OnFindChanged() {
    const std::wstring query = FindQuery(GetFindText());
    if (query == m_strQuery)
        return;
    // A longer text finds no movie the shorter one hid.
    const bool narrowing = !m_strQuery.empty() && query.size() > m_strQuery.size() &&
                           query.compare(0, m_strQuery.size(), m_strQuery) == 0;
    m_strQuery = query;
    ApplyView(narrowing);
}

// The combo is set even when the choice is unchanged, so a call from code keeps it in step; the
// view is applied again only on a change.
void CPelgraneView::SetShow(MovieShow show) {
    for (int i = 0; i < static_cast<int>(std::size(kShowChoices)); ++i)
        if (kShowChoices[i] == show && m_hShowCombo)
            ::SendMessageW(m_hShowCombo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    if (show == m_show)
        return;
    m_show = show;
    ApplyView();
}

void CPelgraneView::OnShowChanged() {
    // CB_ERR (-1) when nothing is selected fails the range test below.
    const LRESULT i = ::SendMessageW(m_hShowCombo, CB_GETCURSEL, 0, 0);
    if (i >= 0 && i < static_cast<LRESULT>(std::size(kShowChoices)))
        SetShow(kShowChoices[i]);
}

// ------------------------------------------------------------------ the rows shown

std::vector<MoviePtr> CPelgraneView::GetShownMovies() const {
    std::vector<MoviePtr> movies;
    movies.reserve(m_rows.size());
    for (const RowState& row : m_rows)
        movies.push_back(row.movie);
    return movies;
}

bool CPelgraneView::IsViewActive() const {
    return !m_strQuery.empty() || m_show != MovieShow::All || m_sortColumn != MovieSortColumn::None;
}

// Empty when no row is aside, so the pane clears. 3 shown and 1197 aside give "3 of 1,200 shown".
std::wstring CPelgraneView::ShownCountText() const {
    if (m_aside.empty())
        return {};
    return Grouped(m_rows.size()) + L" of " + Grouped(m_rows.size() + m_aside.size()) + L" shown";
}

void CPelgraneView::ShowShownCount() {
    if (auto* frame = dynamic_cast<CMainFrame*>(GetParentFrame()))
        frame->ShowShownCount(ShownCountText());
}

// The status filter is tested first, so no find key is built for a row it rejects. The key is
// built once and cached through bKeyMade, which ShowMovieRow clears when the row gets another
// movie.
bool CPelgraneView::Passes(RowState& state, const std::wstring& query) {
    if (!ShowsStatus(m_show, state.nViewStatus))
        return false;
    if (query.empty())
        return true;
    if (!state.bKeyMade) {
        state.key = MakeFindKey(state.movie->m_strTitle, state.movie->m_strUrl);
        state.bKeyMade = true;
    }
    return FindKeyMatches(state.key, query);
}

// c below zero puts a before b. Size and Status compare the nViewSize and nViewStatus snapshots
// taken in ApplyViewAs, so live changes during a sort cannot upset it.
bool CPelgraneView::SortsBefore(const RowState& a, const RowState& b) const {
    int c = 0;
    switch (m_sortColumn) {
    case MovieSortColumn::Size:
        c = CompareSizeForSort(a.nViewSize, b.nViewSize);
        break;
    case MovieSortColumn::Status:
        c = CompareStatusForSort(a.nViewStatus, b.nViewStatus);
        break;
    case MovieSortColumn::Title:
        // Title and URL compare the cached keys, which ApplyViewAs builds for every candidate
        // before it sorts by these columns.
        c = CompareTextForSort(a.key.Title(), b.key.Title());
        break;
    case MovieSortColumn::Url:
        c = CompareTextForSort(a.key.Url(), b.key.Url());
        break;
    case MovieSortColumn::None:
        break;
    }
    if (m_bSortDescending)
        c = -c;
    // Equal keys keep the collection's order, whichever way the sort goes.
    return c != 0 ? c < 0 : a.nOrder < b.nOrder;
}

bool CPelgraneView::ViewOutdated() const {
    const bool byStatus = m_sortColumn == MovieSortColumn::Status;
    const bool bySize = m_sortColumn == MovieSortColumn::Size;
    const bool filtered = m_show != MovieShow::All;
    if (!byStatus && !bySize && !filtered)
        return false;
    // Only a change that moves a row counts: a status that takes a shown
    // movie out of the choice or an aside one into it, or a change of the
    // column sorted by.
    for (const RowState& row : m_rows) {
        const std::int32_t status = row.movie->m_nStatus.load();
        // With Failed shown, a shown row snapshot as Failed that is now Completed no longer
        // passes, so the view is outdated. Under a Status sort any change of status counts.
        if (status != row.nViewStatus && (byStatus || !ShowsStatus(m_show, status)))
            return true;
        if (bySize && row.movie->GetSize() != row.nViewSize)
            return true;
    }
    if (!filtered)
        return false;
    for (const RowState& row : m_aside) {
        const std::int32_t status = row.movie->m_nStatus.load();
        // A row aside whose key was never built is counted as matching the query.
        if (status != row.nViewStatus && ShowsStatus(m_show, status) &&
            (m_strQuery.empty() || !row.bKeyMade || FindKeyMatches(row.key, m_strQuery)))
            return true;
    }
    return false;
}

// Each row's nOrder becomes its index. It is called when m_rows holds every row in collection
// order, and the slot ordering in ApplyViewAs needs these values to be unique.
void CPelgraneView::RenumberRows() {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        m_rows[i].nOrder = static_cast<int>(i);
}

// ApplyViewAs(false) passes every row and puts them all back in collection order with none aside.
void CPelgraneView::LeaveView() {
    if (!m_bArranged && m_aside.empty())
        return;
    ApplyViewAs(false);
}

void CPelgraneView::ApplyView(bool bNarrowing) {
    // Only a list that keeps its rows itself can show some of them.
    if (!m_listMovies.m_hWnd || !m_listMovies.IsOwnerData())
        return;
    // No view wanted and none in place: only the count pane is refreshed.
    if (!IsViewActive() && !m_bArranged && m_aside.empty()) {
        ShowShownCount();
        return;
    }
    ApplyViewAs(true, bNarrowing);
}

// Moves every row into the scratch vector, shown rows first and then those aside, snapshots status
// and size, and filters and orders them. It splits them into m_rows and m_aside and has the list
// arrange its rows by id. Rows that come back from aside are then refreshed.
void CPelgraneView::ApplyViewAs(bool bUseView, bool bNarrowing) {
    const bool sorted = bUseView && m_sortColumn != MovieSortColumn::None;
    const std::size_t shownBefore = m_rows.size();
    // Work vectors kept between calls: fresh memory of this size costs more
    // than the work done in it.
    std::vector<RowState>& all = m_viewScratch;
    all.clear();
    all.reserve(m_rows.size() + m_aside.size());
    for (RowState& row : m_rows)
        all.push_back(std::move(row));
    for (RowState& row : m_aside)
        all.push_back(std::move(row));
    m_rows.clear();
    m_aside.clear();
    // Narrowing: only the rows shown can stay, and they are in order already.
    const std::size_t candidates = bNarrowing ? shownBefore : all.size();
    std::vector<int>& order = m_viewOrder;
    order.clear();
    order.reserve(candidates);
    for (std::size_t i = 0; i < candidates; ++i) {
        RowState& state = all[i];
        state.nViewStatus = state.movie->m_nStatus.load();
        state.nViewSize = state.movie->GetSize();
        if (!bUseView || Passes(state, m_strQuery))
            order.push_back(static_cast<int>(i));
    }
    if (sorted && !bNarrowing) {
        if (m_sortColumn == MovieSortColumn::Title || m_sortColumn == MovieSortColumn::Url)
            for (int i : order)
                if (RowState& state = all[static_cast<std::size_t>(i)]; !state.bKeyMade) {
                    state.key = MakeFindKey(state.movie->m_strTitle, state.movie->m_strUrl);
                    state.bKeyMade = true;
                }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return SortsBefore(all[static_cast<std::size_t>(a)], all[static_cast<std::size_t>(b)]);
        });
    } else if (!bNarrowing) {
        // The collection's order: each row's place is unique, so each finds
        // its slot at once.
        int last = -1;
        for (const RowState& state : all)
            last = std::max(last, state.nOrder);
        std::vector<int>& slot = m_viewSlot;
        slot.assign(static_cast<std::size_t>(last + 1), -1);
        for (int i : order)
            slot[static_cast<std::size_t>(all[static_cast<std::size_t>(i)].nOrder)] = i;
        order.clear();
        for (int i : slot)
            if (i >= 0)
                order.push_back(i);
    }
    // Marks the indices moved to m_rows; the untaken rest go aside with bAside set.
    std::vector<char>& taken = m_viewTaken;
    taken.assign(all.size(), 0);
    std::vector<XListRowId>& shownIds = m_shownIds;
    std::vector<XListRowId>& asideIds = m_asideIds;
    shownIds.clear();
    asideIds.clear();
    shownIds.reserve(order.size());
    asideIds.reserve(all.size() - order.size());
    m_rows.reserve(order.size());
    for (int i : order) {
        taken[static_cast<std::size_t>(i)] = 1;
        shownIds.push_back(all[static_cast<std::size_t>(i)].id);
        m_rows.push_back(std::move(all[static_cast<std::size_t>(i)]));
    }
    m_aside.reserve(all.size() - order.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!taken[i]) {
            all[i].bAside = true;
            asideIds.push_back(all[i].id);
            m_aside.push_back(std::move(all[i]));
        }
    {
        // The raised flag covers the list's rearrangement, during which CheckMarkToRecord ignores
        // item changes because the two numberings can differ.
        RaisedFlag changing(m_bChangingRows);
        m_listMovies.ArrangeRows(shownIds, asideIds);
    }
    // Clearing keeps the capacity for the next call.
    all.clear();
    // Rows back from aside show what their records hold now.
    m_listMovies.HoldCellPaints();
    for (int row = 0; row < static_cast<int>(m_rows.size()); ++row)
        if (m_rows[static_cast<std::size_t>(row)].bAside) {
            m_rows[static_cast<std::size_t>(row)].bAside = false;
            // Forced, so a row back from aside is rewritten even where its snapshot matches, and a
            // stale progress bar is removed.
            RefreshRow(row, true);
        }
    m_listMovies.ReleaseCellPaints();
    // Set only when a view was used and is active, so LeaveView and ApplyView know a later pass
    // has rows to restore.
    m_bArranged = bUseView && IsViewActive();
    ShowShownCount();
    ShowSortArrow();
}

// ------------------------------------------------------------------ sort

void CPelgraneView::SortByColumn(int nColumn) {
    const MovieSortColumn column = SortColumnOf(nColumn);
    if (column == MovieSortColumn::None)
        return;
    // A first click sorts up, the next down, the third gives the list's own order back.
    if (m_sortColumn != column) {
        m_sortColumn = column;
        m_bSortDescending = false;
    } else if (!m_bSortDescending) {
        m_bSortDescending = true;
    } else {
        m_sortColumn = MovieSortColumn::None;
        m_bSortDescending = false;
    }
    // ApplyView can return early without reaching ApplyViewAs, so the arrow is set here as well.
    ApplyView();
    ShowSortArrow();
}

void CPelgraneView::ShowSortArrow() {
    HWND header = m_listMovies.GetHeaderCtrl().m_hWnd;
    if (!header)
        return;
    const int sorted = ColumnOf(m_sortColumn);
    for (int i = 0; i < Header_GetItemCount(header); ++i) {
        HDITEMW item{};
        item.mask = HDI_FORMAT;
        if (!Header_GetItem(header, i, &item))
            continue;
        // Both arrow flags are cleared on every item and set again only on the sorted column.
        // Items whose format does not change are not written.
        int format = item.fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == sorted)
            format |= m_bSortDescending ? HDF_SORTDOWN : HDF_SORTUP;
        if (format == item.fmt)
            continue;
        item.fmt = format;
        Header_SetItem(header, i, &item);
    }
}
