#include "controls/xlist_ctrl.h"

#include "controls/cell_editors.h"

#include "framework/gdi.h"

#include <algorithm>
#include <memory>

namespace {

// Characters a tooltip request can take, terminator included.
constexpr int kTipBuffer = 80;

} // namespace

CXListCtrl::CXListCtrl() {
    LoadColors();
}

CXListCtrl::~CXListCtrl() {
    // The window may outlive the object (a subclassed dialog item): its items
    // must not keep pointers to records that go with us.
    if (m_hWnd)
        ReleaseAllRows();
    if (m_hToolTip)
        ::DestroyWindow(m_hToolTip);
}

void CXListCtrl::LoadColors() {
    const COLORREF oldText = m_clrWindowText, oldBack = m_clrWindow;
    const bool wasLoaded = m_penTick.Get() != nullptr;
    m_cr3DFace = GetSysColor(COLOR_BTNFACE);
    m_cr3DHighLight = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_cr3DShadow = GetSysColor(COLOR_BTNSHADOW);
    m_crActiveCaption = GetSysColor(COLOR_ACTIVECAPTION);
    m_clrBtnFace = GetSysColor(COLOR_BTNFACE);
    m_clrBtnShadow = GetSysColor(COLOR_BTNSHADOW);
    m_crBtnText = GetSysColor(COLOR_BTNTEXT);
    m_clrGrayText = GetSysColor(COLOR_GRAYTEXT);
    m_clrHighlight = GetSysColor(COLOR_HIGHLIGHT);
    m_clrHighlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    m_crInactiveCaption = GetSysColor(COLOR_INACTIVECAPTION);
    m_crInactiveCaptionText = GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    m_clrWindow = GetSysColor(COLOR_WINDOW);
    m_clrWindowText = GetSysColor(COLOR_WINDOWTEXT);
    if (!m_brBoxFrame)
        m_brBoxFrame.Reset(CreateSolidBrush(CXHeaderCtrl::kBoxFrame));
    if (!m_penTick)
        m_penTick.Reset(CreatePen(PS_SOLID, 1, CXHeaderCtrl::kTick));
    m_penTickDisabled.Reset(CreatePen(PS_SOLID, 1, m_clrGrayText));
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    m_bHighContrast = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                      (contrast.dwFlags & HCF_HIGHCONTRASTON);
    // Rows made in the old scheme would keep its colours (a light row in a
    // dark scheme); those an owner gave colours of its own keep them.
    if (wasLoaded && (oldText != m_clrWindowText || oldBack != m_clrWindow))
        m_rows.ReplaceColors(oldText, m_clrWindowText, oldBack, m_clrWindow);
}

// ------------------------------------------------------------------ binding

void CXListCtrl::PreSubclassWindow() {
    // Items the list already has carry no records.
    m_bOwnerData = (GetWindowLongW(m_hWnd, GWL_STYLE) & LVS_OWNERDATA) != 0;
    m_rows.Reset(static_cast<std::size_t>(std::max(View().ItemCount(), 0)));
    m_bShownKnown = false;
    m_nColumns = -1;
    HookHeader();
}

void CXListCtrl::HookHeader() {
    if (m_bHeaderHooked)
        return;
    HWND hHeader = View().Header();
    if (hHeader && m_wndHeader.SubclassWindow(hHeader))
        m_bHeaderHooked = 1;
}

void CXListCtrl::SetHeaderHooked(bool bHooked) {
    // The list asks its header for the column order with every text it
    // stores. While drawing is held (a bulk fill), the header's hook is
    // lifted, as nothing the header does then needs it and every question
    // through the hook costs a round trip to the window server here; the
    // header may have changed meanwhile, so what was read from it is
    // dropped, and it repaints in its own look.
    if (!bHooked) {
        m_wndHeader.SuspendSubclass();
    } else if (m_wndHeader.IsSubclassSuspended()) {
        m_wndHeader.ResumeSubclass();
        ++m_wndHeader.m_nItemVersion;
        if (m_wndHeader.m_hWnd)
            ::InvalidateRect(m_wndHeader.m_hWnd, nullptr, FALSE);
    }
}

void CXListCtrl::SetExtendedStyle(DWORD dwStyle) {
    View().SetExtendedStyle(dwStyle);
}

DWORD CXListCtrl::GetExtendedStyle() const {
    return View().ExtendedStyle();
}

// ------------------------------------------------------------------ rows

int CXListCtrl::GetItemCount() const {
    return m_hWnd ? static_cast<int>(m_rows.Count()) : 0;
}

int CXListCtrl::GetColumnCount() const {
    if (!m_wndHeader.m_hWnd)
        return 0;
    if (m_nColumns < 0)
        m_nColumns = m_wndHeader.GetItemCount();
    return m_nColumns;
}

bool CXListCtrl::IsRowSelected(int nItem) const {
    return m_hWnd && nItem >= 0 && nItem < GetItemCount() && View().IsSelected(nItem);
}

int CXListCtrl::GetFocusedRow() const {
    return m_hWnd ? View().NextItem(-1, LVNI_FOCUSED) : -1;
}

std::vector<int> CXListCtrl::GetSelectedRows() const {
    std::vector<int> rows;
    if (!m_hWnd)
        return rows;
    const XListView view = View();
    // Each step finds a later row, so the walk ends within the row count.
    int row = -1;
    for (int n = GetItemCount(); n > 0; --n) {
        row = view.NextItem(row, LVNI_SELECTED);
        if (row < 0)
            break;
        rows.push_back(row);
    }
    return rows;
}

template <class Moved>
void CXListCtrl::RowsMoved(const std::vector<int>& selected, int focused, Moved&& moved,
                           bool bInvalidate) {
    const XListView view = View();
    view.SetItemCount(GetItemCount(), bInvalidate);
    m_bShownKnown = false;
    // The list view keeps its rows' state by index: what was selected or
    // focused is taken off and given again where its rows are now.
    if (selected.empty() && focused < 0)
        return;
    constexpr UINT kState = LVIS_SELECTED | LVIS_FOCUSED;
    view.SetItemState(-1, 0, kState);
    for (int old : selected)
        if (const int now = moved(old); now >= 0)
            view.SetItemState(now, LVIS_SELECTED, LVIS_SELECTED);
    if (focused >= 0)
        if (const int now = moved(focused); now >= 0)
            view.SetItemState(now, LVIS_FOCUSED, LVIS_FOCUSED);
}

std::vector<int> CXListCtrl::InsertRows(const std::vector<int>& rows, COLORREF clrText,
                                        COLORREF clrBack) {
    std::vector<int> taken;
    if (!m_hWnd)
        return taken;
    if (!m_bOwnerData) {
        // Ascending final places, so each insert lands where it ends up.
        for (int row : rows)
            if (row >= 0 && row <= GetItemCount())
                if (const int got = InsertRow(row, clrText, clrBack); got >= 0)
                    taken.push_back(got);
        return taken;
    }
    const std::vector<int> selected = GetSelectedRows();
    const int focused = GetFocusedRow();
    taken = m_rows.InsertRows(rows, static_cast<std::size_t>(std::max(GetColumnCount(), 0)),
                              XListCell(m_clrWindowText, m_clrWindow), clrText, clrBack);
    if (!taken.empty())
        RowsMoved(selected, focused,
                  [&](int old) { return XListRows::IndexAfterInsert(taken, old); });
    return taken;
}

int CXListCtrl::DeleteRows(const std::vector<int>& rows) {
    if (!m_hWnd)
        return 0;
    if (!m_bOwnerData) {
        std::vector<int> last(rows);
        std::sort(last.rbegin(), last.rend());
        last.erase(std::unique(last.begin(), last.end()), last.end());
        int deleted = 0;
        for (int row : last)
            deleted += DeleteRow(row);
        return deleted;
    }
    const std::vector<int> selected = GetSelectedRows();
    const int focused = GetFocusedRow();
    for (int row : rows)
        if (const Row* gone = GetRow(row))
            ForgetEditorRows(gone);
    const std::vector<int> erased = m_rows.EraseRows(rows);
    if (erased.empty())
        return 0;
    RowsMoved(selected, focused, [&](int old) { return XListRows::IndexAfterErase(erased, old); });
    // The rows gone may have been the only unchecked ones. An empty list
    // keeps its header as it was: it has no rows to check.
    if (!m_rows.Empty())
        for (int c = 0; c < GetColumnCount(); ++c)
            SyncHeaderCheck(c);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return static_cast<int>(erased.size());
}

bool CXListCtrl::ArrangeRows(const std::vector<XListRowId>& shown,
                             const std::vector<XListRowId>& aside) {
    if (!m_hWnd || !m_bOwnerData)
        return false;
    const XListView view = View();
    const std::vector<int> selected = GetSelectedRows();
    const int focused = GetFocusedRow();
    const int count = GetItemCount();
    const int top = count > 0 ? std::clamp(view.TopIndex(), 0, count - 1) : 0;
    const int page = std::max(view.CountPerPage(), 1);
    RECT first{};
    const int rowHeight = count > 0 && view.GetItemRect(top, first) ? first.bottom - first.top : 0;
    // An editor open over a row that may leave ends without writing.
    ForgetEditorRows(nullptr);
    const std::vector<int> moved = m_rows.Arrange(shown, aside);
    auto now = [&](int old) {
        return old >= 0 && static_cast<std::size_t>(old) < moved.size() ? moved[old] : -1;
    };
    // The anchor: where the user looks, and how far below the top it stood.
    int anchorOld = -1;
    if (focused >= top && focused < top + page && now(focused) >= 0)
        anchorOld = focused;
    for (int i = top; anchorOld < 0 && i < count; ++i)
        if (now(i) >= 0)
            anchorOld = i;
    // The whole list is repainted below, once.
    RowsMoved(selected, focused, now, false);
    if (anchorOld >= 0 && rowHeight > 0) {
        const int wantTop = std::max(now(anchorOld) - (anchorOld - top), 0);
        const int topNow = view.TopIndex();
        if (wantTop != topNow)
            view.Scroll(0, (wantTop - topNow) * rowHeight);
    }
    for (int c = 0; c < GetColumnCount(); ++c)
        if (!m_rows.Empty())
            SyncHeaderCheck(c);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    m_access.Notify(m_hWnd, EVENT_OBJECT_REORDER, 0);
    return true;
}

void CXListCtrl::ResyncRows() {
    // The list reordered its items (a sort): each item's data tells which
    // row's records it carries.
    const XListView view = View();
    std::vector<std::uintptr_t> data(static_cast<std::size_t>(std::max(view.ItemCount(), 0)));
    for (std::size_t i = 0; i < data.size(); ++i) {
        LPARAM lParam = 0;
        if (view.GetItemData(static_cast<int>(i), lParam))
            data[i] = static_cast<std::uintptr_t>(lParam);
    }
    m_rows.Resync(data);
}

bool CXListCtrl::ValidCell(int nItem, int nSubItem) const {
    return m_hWnd && nItem >= 0 && nItem < GetItemCount() && nSubItem >= 0 &&
           nSubItem < GetColumnCount();
}

XListCell* CXListCtrl::GetCell(int nItem, int nSubItem) {
    if (!ValidCell(nItem, nSubItem))
        return nullptr;
    Row* row = GetRow(nItem);
    if (!row || static_cast<std::size_t>(nSubItem) >= row->cells.size())
        return nullptr;
    return &row->cells[static_cast<std::size_t>(nSubItem)];
}

const XListCell* CXListCtrl::GetCell(int nItem, int nSubItem) const {
    return const_cast<CXListCtrl*>(this)->GetCell(nItem, nSubItem);
}

int CXListCtrl::InsertRow(int nItem, COLORREF clrText, COLORREF clrBack) {
    if (nItem < 0 || !m_hWnd)
        return -1;
    if (m_bOwnerData) {
        const std::vector<int> taken =
            InsertRows({std::min(nItem, GetItemCount())}, clrText, clrBack);
        return taken.empty() ? -1 : taken.front();
    }
    // The records are taken over when the list has the item.
    Row* row = m_rows.PrepareRow(static_cast<std::size_t>(std::max(GetColumnCount(), 0)),
                                 XListCell(m_clrWindowText, m_clrWindow), clrText, clrBack);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = nItem;
    item.pszText = const_cast<wchar_t*>(L"");
    item.lParam = reinterpret_cast<LPARAM>(row);
    m_bOwnWrite = true;
    const int result = View().InsertItem(item);
    m_bOwnWrite = false;
    // The insert bypassed WindowProc, which would have taken them.
    if (m_rows.HasPendingRow())
        m_rows.InsertPending(result);
    m_rows.DropPending();
    return result;
}

void CXListCtrl::ReleaseAllRows() {
    // The items stay: their data must not point at records that are gone.
    // An owner-data list's items carry nothing.
    const XListView view = View();
    if (m_bOwnerData) {
        m_rows.ReleaseRecords();
        return;
    }
    for (int i = 0; i < static_cast<int>(m_rows.Count()); ++i) {
        if (!m_rows.Get(i))
            continue;
        m_bOwnWrite = true;
        view.ClearItemData(i);
        m_bOwnWrite = false;
    }
    m_rows.ReleaseRecords();
}

int CXListCtrl::DeleteRow(int nItem) {
    if (!m_hWnd || nItem < 0 || nItem >= GetItemCount())
        return 0;
    if (m_bOwnerData)
        return DeleteRows({nItem});
    // The records go with the item (see LVM_DELETEITEM in WindowProc).
    return View().DeleteItem(nItem) ? 1 : 0;
}

int CXListCtrl::DeleteAllRows() {
    if (!m_hWnd)
        return 0;
    return View().DeleteAllItems() ? 1 : 0;
}

// ------------------------------------------------------------------ cells

int CXListCtrl::SetCellText(int nItem, int nSubItem, const std::wstring& text) {
    if (!ValidCell(nItem, nSubItem))
        return 0;
    XListText* mirror = m_rows.MirroredText(nItem, nSubItem);
    // A text the cell already shows is not written again: that would only
    // cost a repaint the user cannot see.
    if (mirror ? *mirror == text : GetCellText(nItem, nSubItem) == text)
        return 1;
    if (m_bOwnerData) {
        // The list view asks for the text when it needs it (AnswerDispInfo).
        if (!mirror)
            return 0;
        *mirror = m_rows.SharedText(nItem, nSubItem, text);
        InvalidateCell(nItem, nSubItem);
        return 1;
    }
    m_bOwnWrite = true;
    const int result = View().SetItemText(nItem, nSubItem, text.c_str()) ? 1 : 0;
    m_bOwnWrite = false;
    if (result && mirror)
        *mirror = m_rows.SharedText(nItem, nSubItem, text);
    InvalidateCell(nItem, nSubItem);
    return result;
}

std::wstring CXListCtrl::GetCellText(int nItem, int nSubItem) const {
    if (!ValidCell(nItem, nSubItem))
        return {};
    if (const XListText* mirror = m_rows.MirroredText(nItem, nSubItem))
        return mirror->str();
    // The list reports how many characters it copied; a full buffer may mean
    // a longer text, so grow and ask again.
    std::wstring text(64, L'\0');
    for (;;) {
        int got = View().GetItemText(nItem, nSubItem, text.data(), static_cast<int>(text.size()));
        if (got < 0)
            got = 0;
        if (static_cast<std::size_t>(got) + 1 < text.size() || text.size() >= (1u << 20)) {
            text.resize(
                static_cast<std::size_t>(std::min<int>(got, static_cast<int>(text.size()))));
            return text;
        }
        text.assign(text.size() * 4, L'\0');
    }
}

const wchar_t* CXListCtrl::CellText(int nItem, int nSubItem, const Row* pRow, wchar_t* buffer,
                                    int cchBuffer, int& length) const {
    if (m_rows.TextsMirrored() && pRow && nSubItem >= 0 &&
        static_cast<std::size_t>(nSubItem) < pRow->texts.size()) {
        const XListText& text = pRow->texts[static_cast<std::size_t>(nSubItem)];
        length = static_cast<int>(text.size());
        return text.c_str();
    }
    buffer[0] = L'\0';
    const int got = View().GetItemText(nItem, nSubItem, buffer, cchBuffer);
    length = std::clamp(got, 0, cchBuffer - 1);
    return buffer;
}

void CXListCtrl::MirrorText(int nItem, int nSubItem, const void* pszText, bool bWide) {
    if (!m_rows.TextsMirrored())
        return;
    if (pszText == LPSTR_TEXTCALLBACKW) {
        m_rows.StopMirroring(); // the owner supplies it while drawing
        return;
    }
    XListText* slot = m_rows.MirroredText(nItem, nSubItem);
    if (!slot)
        return;
    std::wstring text;
    if (pszText && bWide) {
        text = static_cast<const wchar_t*>(pszText);
    } else if (pszText) {
        const char* ansi = static_cast<const char*>(pszText);
        int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
        text.assign(static_cast<std::size_t>(std::max(n - 1, 0)), L'\0');
        if (n > 1)
            MultiByteToWideChar(CP_ACP, 0, ansi, -1, text.data(), n);
    }
    *slot = m_rows.SharedText(nItem, nSubItem, text);
}

int CXListCtrl::SetCellTip(int nItem, int nSubItem, const std::wstring& text) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    if (!(cell->strTip == text))
        cell->strTip = m_rows.SharedText(nItem, nSubItem, text);
    return 1;
}

int CXListCtrl::SetRowAppData(int nItem, std::uintptr_t value) {
    XListCell* cell = GetCell(nItem, 0);
    if (!cell)
        return 0;
    cell->pAppData = value;
    return 1;
}

std::uintptr_t CXListCtrl::GetRowAppData(int nItem) const {
    const XListCell* cell = GetCell(nItem, 0);
    return cell ? cell->pAppData : 0;
}

int CXListCtrl::ShowCellProgress(int nItem, int nSubItem) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    cell->bProgress = 1;
    cell->nPercent = 0;
    cell->bProgressText = 1;
    cell->strProgressFormat = L"%d %%";
    InvalidateCell(nItem, nSubItem);
    return 1;
}

int CXListCtrl::IsCellProgressShown(int nItem, int nSubItem) const {
    const XListCell* cell = GetCell(nItem, nSubItem);
    return cell ? cell->bProgress : 0;
}

int CXListCtrl::SetCellProgress(int nItem, int nSubItem, int nPercent) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    // An unchanged bar is not drawn again (the run's tick sets it every time).
    if (cell->nPercent != nPercent) {
        cell->nPercent = nPercent;
        InvalidateCell(nItem, nSubItem);
        // A reader on the row hears the percent move.
        m_access.Notify(m_hWnd, EVENT_OBJECT_VALUECHANGE, AccCellNode(nItem, nSubItem));
    }
    return 1;
}

int CXListCtrl::HideCellProgress(int nItem, int nSubItem) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    cell->bProgress = 0;
    cell->nPercent = 0;
    InvalidateCell(nItem, nSubItem);
    return 1;
}

int CXListCtrl::SetCellCheck(int nItem, int nSubItem, int nCheck) {
    if (!GetCell(nItem, nSubItem))
        return 0;
    Row& row = *GetRow(nItem);
    if (row.cells[static_cast<std::size_t>(nSubItem)].nCheck != nCheck) {
        m_rows.SetCheck(row, nSubItem, nCheck);
        InvalidateCell(nItem, nSubItem);
    }
    SyncHeaderCheck(nSubItem);
    return 1;
}

int CXListCtrl::GetCellCheck(int nItem, int nSubItem) const {
    const XListCell* cell = GetCell(nItem, nSubItem);
    return cell ? cell->nCheck : -1;
}

int CXListCtrl::SetRowEnabled(int nItem, int bEnabled) {
    XListCell* cell = GetCell(nItem, 0);
    if (!cell)
        return 0;
    cell->bRowEnabled = bEnabled ? 1 : 0;
    RECT rc{};
    if (View().GetItemRect(nItem, rc)) {
        ::InvalidateRect(m_hWnd, &rc, TRUE);
        ::UpdateWindow(m_hWnd);
    }
    return 1;
}

int CXListCtrl::IsRowEnabled(int nItem) const {
    const XListCell* cell = GetCell(nItem, 0);
    return cell ? cell->bRowEnabled : -1;
}

int CXListCtrl::SetCellBold(int nItem, int nSubItem, int bBold) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    cell->bBoldText = bBold ? 1 : 0;
    InvalidateCell(nItem, nSubItem);
    return 1;
}

int CXListCtrl::SetCellImage(int nItem, int nSubItem, int nImage) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    cell->nImageIndex = nImage;
    InvalidateCell(nItem, nSubItem);
    return 1;
}

int CXListCtrl::SetCellColors(int nItem, int nSubItem, COLORREF clrText, COLORREF clrBack) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    cell->clrText = clrText;
    cell->clrBack = clrBack;
    InvalidateCell(nItem, nSubItem);
    return 1;
}

int CXListCtrl::SetComboCell(int nItem, int nSubItem, const std::vector<std::wstring>* pItems,
                             int nRows, int nInitial) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    cell->bComboCell = pItems ? 1 : 0;
    cell->pComboItems = pItems;
    cell->nComboRows = nRows;
    cell->nComboInitial = nInitial;
    return 1;
}

int CXListCtrl::SetEditCell(int nItem, int nSubItem, int bEdit) {
    XListCell* cell = GetCell(nItem, nSubItem);
    if (!cell)
        return 0;
    cell->bEditCell = bEdit ? 1 : 0;
    return 1;
}

// ------------------------------------------------------------------ header check

int CXListCtrl::GetHeaderCheck(int nSubItem) const {
    if (!m_wndHeader.m_hWnd || nSubItem < 0 || nSubItem >= GetColumnCount())
        return -1;
    // The header's images change only through its item messages, which the
    // header counts: the states read last stay good until the count moves.
    int state = m_rows.CachedHeaderCheck(nSubItem, m_wndHeader.m_nItemVersion,
                                         static_cast<std::size_t>(GetColumnCount()));
    if (state == -2) {
        if (!View().HeaderItemImage(nSubItem, state))
            return -1;
        m_rows.RememberHeaderCheck(nSubItem, state);
    }
    return state;
}

int CXListCtrl::SetHeaderCheck(int nSubItem, int nState) {
    const int current = GetHeaderCheck(nSubItem);
    if (current < 0)
        return 0;
    if (current == nState)
        return 1; // nothing to redraw
    View().SetHeaderItemImage(nSubItem, nState);
    // Known without asking, also while the header's hook is lifted and its
    // item changes go uncounted.
    if (GetHeaderCheck(nSubItem) >= 0)
        m_rows.RememberHeaderCheck(nSubItem, nState);
    return 1;
}

int CXListCtrl::CountCheckedRows(int nSubItem) const {
    if (nSubItem < 0 || nSubItem >= GetColumnCount())
        return 0;
    return m_rows.CountChecked(nSubItem);
}

void CXListCtrl::SyncHeaderCheck(int nSubItem) {
    const int state = GetHeaderCheck(nSubItem);
    if (state == 0 || state == -1)
        return;
    SetHeaderCheck(nSubItem, m_rows.HeaderStateFor(nSubItem));
}

void CXListCtrl::OnColumnClick(int nSubItem) {
    const int state = GetHeaderCheck(nSubItem);
    if (state <= 0)
        return;
    const int next = state == 1 ? 2 : 1;
    SetHeaderCheck(nSubItem, next);
    ::UpdateWindow(m_wndHeader.m_hWnd);
    HoldCellPaints();
    m_rows.CheckColumn(nSubItem, next - 1, [&](int nItem) { InvalidateCell(nItem, nSubItem); });
    ReleaseCellPaints();
}

// ------------------------------------------------------------------ geometry

int CXListCtrl::GetCellRect(int nItem, int nSubItem, RECT& rect) const {
    if (!ValidCell(nItem, nSubItem))
        return 0;
    const XListView view = View();
    RECT rc;
    if (!view.GetSubItemRect(nItem, nSubItem, rc))
        return 0;
    if (nSubItem == 0) {
        // The list reports the whole row for column 0: it ends where the next
        // column with a width begins.
        const int columns = GetColumnCount();
        int next = 0;
        for (int c = 1; c < columns && !next; ++c)
            if (view.ColumnWidth(c) > 0)
                next = c;
        if (!next && columns > 1)
            next = 1;
        if (next) {
            RECT nextRc;
            if (view.GetSubItemRect(nItem, next, nextRc))
                rc.right = nextRc.left;
        }
    }
    rect = rc;
    return 1;
}

bool CXListCtrl::MayBeShown(int nItem) const {
    return !m_bShownKnown || (nItem >= m_nShownTop - 1 && nItem <= m_nShownTop + m_nShownCount + 1);
}

void CXListCtrl::InvalidateCell(int nItem, int nSubItem) {
    // A hidden list (or one whose redrawing is switched off) and a cell
    // outside the visible client area cost no paint, and a row off the
    // screen not even a question to the list.
    if (!m_hWnd || !m_bRedraw || !IsWindowVisible(m_hWnd) || !MayBeShown(nItem))
        return;
    if (m_nPaintHolds > 0) {
        m_heldCells.emplace_back(nItem, nSubItem);
        return;
    }
    PaintCell(nItem, nSubItem, true);
}

void CXListCtrl::PaintCell(int nItem, int nSubItem, bool bNow) {
    RECT rc;
    if (!GetCellRect(nItem, nSubItem, rc))
        return;
    InflateRect(&rc, 2, 2);
    RECT client = GetClientRect(), visible;
    if (!IntersectRect(&visible, &rc, &client))
        return;
    ::InvalidateRect(m_hWnd, &rc, TRUE);
    if (bNow)
        ::UpdateWindow(m_hWnd);
}

void CXListCtrl::HoldCellPaints() {
    ++m_nPaintHolds;
}

void CXListCtrl::ReleaseCellPaints() {
    if (m_nPaintHolds <= 0 || --m_nPaintHolds > 0 || !m_hWnd)
        return;
    std::vector<std::pair<int, int>> cells;
    cells.swap(m_heldCells);
    if (cells.empty() || !m_bRedraw)
        return;
    // Which rows are shown is asked once for all the cells held; only those
    // among them are painted.
    const XListView view = View();
    const int top = view.TopIndex();
    const int last = top + view.CountPerPage();
    for (const auto& [row, column] : cells)
        if (row >= top && row <= last)
            PaintCell(row, column, false);
    ::UpdateWindow(m_hWnd);
}

void CXListCtrl::InvalidateRow(int nItem) {
    if (nItem < 0) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        return;
    }
    if (!MayBeShown(nItem))
        return;
    RECT rc{};
    if (View().GetItemRect(nItem, rc))
        ::InvalidateRect(m_hWnd, &rc, FALSE);
}

// ------------------------------------------------------------------ messages

void CXListCtrl::SendToParent(UINT msg, int nItem, int nSubItem) {
    HWND target = ::GetParent(m_hWnd);
    if (!target)
        target = ::GetWindow(m_hWnd, GW_OWNER);
    if (target && ::IsWindow(target))
        ::SendMessageW(target, msg, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nSubItem));
}

void CXListCtrl::FitRowHeight() {
    if (!m_hWnd)
        return;
    const auto held = reinterpret_cast<HIMAGELIST>(SendPastHook(LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    if (held && held != m_hRowHeightImages)
        return; // the owner's pictures
    m_nRowMargin = 0;
    TEXTMETRICW tm{};
    {
        HDC dc = ::GetDC(m_hWnd);
        if (!dc)
            return;
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
        const BOOL measured = ::GetTextMetricsW(dc, &tm);
        ::SelectObject(dc, old);
        ::ReleaseDC(m_hWnd, dc);
        if (!measured)
            return;
    }
    // The list view makes a row one pixel higher than its font's cell and
    // draws the grid line over the row's last pixel: the descent is cut.
    const int margin = MulDiv(4, WindowDpi(m_hWnd), 96);
    const int height = tm.tmHeight + tm.tmExternalLeading + margin;
    m_nRowMargin = margin;
    int cx = 0, cy = 0;
    if (held && ImageList_GetIconSize(held, &cx, &cy) && cy == height)
        return;
    HIMAGELIST images = ImageList_Create(1, height, ILC_COLOR, 0, 1);
    if (!images)
        return;
    auto old = reinterpret_cast<HIMAGELIST>(
        SendPastHook(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)));
    m_hRowHeightImages = images;
    if (old)
        ImageList_Destroy(old); // ours: the owner's are never replaced
}

LRESULT CXListCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (OnEditorMessage(msg))
        return 0;
    switch (msg) {
    case WM_SETFONT: {
        LRESULT r = Default();
        FitRowHeight();
        return r;
    }
    case WM_TIMER:
        if (OnEditorTimer(wParam))
            return 0;
        return Default();
    case WM_NCLBUTTONDOWN:
        if (m_pEdit)
            EndTextEdit(true);
        return Default();
    case LVM_DELETEITEM: {
        // Whoever deletes an item, its records go with it, once the list's
        // own notifications about the item are over.
        LRESULT r = Default();
        const int i = wParam < m_rows.Count() ? static_cast<int>(wParam) : -1;
        if (r && i >= 0) {
            ForgetEditorRows(m_rows.Get(i));
            m_rows.Erase(i);
            // The row gone may have been the only unchecked one. An empty
            // list keeps its header as it was: it has no rows to check.
            if (!m_rows.Empty())
                for (int c = 0; c < GetColumnCount(); ++c)
                    SyncHeaderCheck(c);
        }
        return r;
    }
    case LVM_DELETEALLITEMS: {
        LRESULT r = Default();
        if (r) {
            ForgetEditorRows(nullptr);
            m_rows.Clear();
        }
        return r;
    }
    case LVM_SETITEMSTATE:
        if (static_cast<int>(wParam) == -1 && m_bRedraw) {
            // A state for every row at once (select all): the list would
            // repaint row after row, a trip to the window server for each,
            // shown or not. With drawing held it repaints once afterwards.
            ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
            const LRESULT r = Default();
            ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
            ::InvalidateRect(m_hWnd, nullptr, TRUE);
            return r;
        }
        return Default();
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX: {
        LRESULT r = Default();
        ResyncRows();
        return r;
    }
    case LVM_INSERTITEMW:
    case LVM_INSERTITEMA:
    case LVM_SETITEMW:
    case LVM_SETITEMA: {
        const bool insert = msg == LVM_INSERTITEMW || msg == LVM_INSERTITEMA;
        if (m_bOwnWrite || !lParam) {
            LRESULT r = Default();
            if (insert)
                m_rows.InsertPending(static_cast<int>(r));
            return r;
        }
        // LVITEMA and LVITEMW share their layout up to the text pointer.
        auto* item = reinterpret_cast<LVITEMW*>(lParam);
        const bool wide = msg == LVM_INSERTITEMW || msg == LVM_SETITEMW;
        const bool setText =
            (msg == LVM_SETITEMW || msg == LVM_SETITEMA) && (item->mask & LVIF_TEXT);
        LRESULT r;
        if (item->mask & LVIF_PARAM) {
            // The item data is the row's records and nothing else: a value
            // given from outside would be taken for records. The caller's
            // item is left as it came.
            item->mask &= ~static_cast<UINT>(LVIF_PARAM);
            r = Default();
            item->mask |= LVIF_PARAM;
        } else {
            r = Default();
        }
        if (insert)
            m_rows.InsertBare(static_cast<int>(r));
        else if (r && setText)
            MirrorText(item->iItem, item->iSubItem, item->pszText, wide);
        return r;
    }
    case LVM_SETITEMTEXTW:
    case LVM_SETITEMTEXTA: {
        LRESULT r = Default();
        if (r && !m_bOwnWrite && lParam) {
            auto* item = reinterpret_cast<LVITEMW*>(lParam);
            MirrorText(static_cast<int>(wParam), item->iSubItem, item->pszText,
                       msg == LVM_SETITEMTEXTW);
        }
        return r;
    }
    case LVM_INSERTCOLUMNW:
    case LVM_INSERTCOLUMNA:
    case LVM_DELETECOLUMN:
        // Sub-item numbers of the rows' texts would move under the mirror
        // (an owner-data list has no texts but the mirror's).
        if (GetItemCount() > 0 && !m_bOwnerData)
            m_rows.StopMirroring();
        m_nColumns = -1;
        return Default();
    case WM_LBUTTONDOWN:
        RelayToolTip(msg, wParam, lParam);
        if (OnLButtonDown(wParam, lParam))
            return 0;
        return Default();
    case WM_RBUTTONDOWN:
        RelayToolTip(msg, wParam, lParam);
        if (OnRButtonDown(lParam))
            return 0;
        return Default();
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        RelayToolTip(msg, wParam, lParam);
        return Default();
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (OnCommandKey(msg, wParam))
            return 0;
        if (msg != WM_KEYDOWN)
            return Default();
        OnKeyDown(wParam);
        return 0;
    case WM_CHAR:
        if (wParam == L' ' && m_bSpaceTaken) {
            // The list would look for a row whose text starts with a blank.
            m_bSpaceTaken = false;
            return 0;
        }
        return Default();
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (m_access.Answer(m_hWnd, wParam, lParam, result))
            return result;
        return Default();
    }
    case WM_PAINT: {
        // A paint of the list asks the header for the column order and the
        // places of its items again and again, and each question through the
        // header's hook costs a round trip to the window server here. The
        // hook is lifted for the paint unless the header itself waits to be
        // painted: the list view may then paint it in the middle of its own
        // paint, and that must go through the hook.
        const bool lifted = m_wndHeader.m_hWnd &&
                            !::GetUpdateRect(m_wndHeader.m_hWnd, nullptr, FALSE) &&
                            m_wndHeader.SuspendSubclass();
        LRESULT r = Default();
        if (lifted)
            m_wndHeader.ResumeSubclass();
        return r;
    }
    case WM_ERASEBKGND:
        if (OnEraseBackground(reinterpret_cast<HDC>(wParam)))
            return 1;
        return Default();
    case WM_SETREDRAW:
        // While the owner fills the list with redrawing off, a changed cell
        // waits for the one repaint that follows.
        m_bRedraw = wParam != 0;
        SetHeaderHooked(m_bRedraw);
        return Default();
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // Selected rows change colours with the focus.
        LRESULT r = Default();
        if (msg == WM_SETFOCUS) {
            const int focused = GetFocusedRow();
            m_access.NotifyFocus(m_hWnd, focused >= 0 ? AccRowNode(focused) : 0);
        }
        const XListView view = View();
        const int top = view.TopIndex();
        const int last = std::min(top + view.CountPerPage(), GetItemCount() - 1);
        for (int i = std::max(top, 0); i <= last; ++i)
            if (view.IsSelected(i))
                InvalidateRow(i);
        return r;
    }
    case WM_SYSCOLORCHANGE: {
        LRESULT r = Default();
        LoadColors();
        if (m_wndHeader.m_hWnd)
            View().SendHeaderSysColorChange(wParam, lParam);
        return r;
    }
    case WM_DESTROY:
        SetHeaderHooked(true); // the header object must hear of its window's end
        RetireEditors(true);
        ReleaseAllRows();
        m_bHeaderHooked = 0;
        if (m_hToolTip) {
            ::DestroyWindow(m_hToolTip);
            m_hToolTip = nullptr;
            m_nToolId = -1;
        }
        return Default();
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && (hdr->code == TTN_NEEDTEXTW || hdr->code == TTN_NEEDTEXTA)) {
            if (hdr->idFrom == 0)
                return 0; // not one of our cell tools
            OnNeedToolText(*hdr);
            return Default();
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}

bool CXListCtrl::OnReflect(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (msg != WM_NOTIFY)
        return false;
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (!hdr || hdr->hwndFrom != m_hWnd)
        return false;
    switch (hdr->code) {
    case NM_CUSTOMDRAW:
        result = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
        return true; // the parent does not see it
    case LVN_ITEMCHANGED: {
        // The selection colours fill whole cells of every column; the list
        // itself repaints only part of a row whose selection changed.
        const auto& change = *reinterpret_cast<NMLISTVIEW*>(lParam);
        if ((change.uChanged & LVIF_STATE) &&
            ((change.uOldState ^ change.uNewState) & (LVIS_SELECTED | LVIS_FOCUSED)))
            InvalidateRow(change.iItem);
        if ((change.uChanged & LVIF_STATE) &&
            ((change.uOldState ^ change.uNewState) & LVIS_SELECTED))
            NotifySelection(change.iItem, (change.uNewState & LVIS_SELECTED) != 0);
        // A reader follows the focused row as the keys move it.
        if ((change.uChanged & LVIF_STATE) && (change.uNewState & LVIS_FOCUSED) &&
            !(change.uOldState & LVIS_FOCUSED) && change.iItem >= 0 && ::GetFocus() == m_hWnd)
            m_access.NotifyFocus(m_hWnd, AccRowNode(change.iItem));
        return false;
    }
    case LVN_COLUMNCLICK:
        OnColumnClick(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
        return false; // the parent sees it after us, with the new header state
    case LVN_GETDISPINFOW:
        if (!m_bOwnerData)
            return false;
        AnswerDispInfo(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
        result = 0;
        return true;
    case LVN_ODFINDITEMW:
    case LVN_ODFINDITEMA:
        // Typing in the list finds no row: keys never move the selection by
        // a row's text (the parent would answer row 0).
        result = -1;
        return m_bOwnerData;
    case LVN_ODSTATECHANGED:
        // A range of rows changed selection at once (a shift-click): their
        // selection colours fill whole rows, which the list does not repaint.
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        NotifySelection(-1, true);
        return false;
    default:
        return false;
    }
}

void CXListCtrl::AnswerDispInfo(NMLVDISPINFOW& info) const {
    LVITEMW& item = info.item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0)
        return;
    const XListText* text = m_rows.MirroredText(item.iItem, item.iSubItem);
    const std::size_t length =
        text ? std::min<std::size_t>(text->size(), static_cast<std::size_t>(item.cchTextMax - 1))
             : 0;
    if (length)
        std::copy_n(text->c_str(), length, item.pszText);
    item.pszText[length] = L'\0';
}

bool CXListCtrl::OnLButtonDown(WPARAM, LPARAM lParam) {
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const LVHITTESTINFO ht = View().SubItemHitTest(pt);
    if (ht.iItem < 0 || !(ht.flags & LVHT_ONITEM)) {
        CancelComboByClick();
        return false;
    }
    Row* row = GetRow(ht.iItem);
    if (!row || row->cells.empty() || !row->cells[0].bRowEnabled)
        return true; // swallowed: the selection stays as it is
    const int columns = std::min<int>(GetColumnCount(), static_cast<int>(row->cells.size()));
    int column = -1;
    for (int c = 0; c < columns && column < 0; ++c) {
        RECT rc;
        if (GetCellRect(ht.iItem, c, rc) && PtInRect(&rc, pt))
            column = c;
    }
    if (column < 0) {
        CancelComboByClick();
        return false;
    }
    XListCell& cell = row->cells[static_cast<std::size_t>(column)];
    if (cell.nCheck >= 0) {
        // The owner hears of the toggle before the list's own click handling
        // selects the row and reports the change of selection.
        UserSetCheck(ht.iItem, column, cell.nCheck == 0 ? 1 : 0, true);
        SyncHeaderCheck(column);
    } else if (cell.bComboCell || cell.bEditCell) {
        // The list selects the row first; the editor then opens over it and
        // keeps the focus the list's click handling would otherwise take.
        const bool combo = cell.bComboCell != 0;
        Default();
        if (combo)
            StartComboEdit(ht.iItem, column);
        else
            StartTextEdit(ht.iItem, column);
        return true;
    }
    return false;
}

bool CXListCtrl::OnRButtonDown(LPARAM lParam) {
    const LVHITTESTINFO ht = View().SubItemHitTest(
        {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
    if (ht.iItem < 0 || !(ht.flags & LVHT_ONITEM))
        return false;
    Row* row = GetRow(ht.iItem);
    return !row || row->cells.empty() || !row->cells[0].bRowEnabled;
}

void CXListCtrl::OnKeyDown(WPARAM key) {
    const XListView view = View();
    const int before = view.FirstSelected();
    Default();
    // The row the key moved to is the focused one: with Shift the selection
    // reaches from its anchor to there, and its first row is not where the
    // key went (taking that one sent the focus back up on every Shift+Down).
    int after = view.NextItem(-1, LVNI_FOCUSED);
    if (after < 0)
        after = view.FirstSelected();
    if (after < 0)
        return;
    auto enabled = [this](int i) { return IsRowEnabled(i) == 1; };
    if (enabled(after)) {
        view.EnsureVisible(after, false);
        return;
    }
    const int count = GetItemCount();
    int target = -1;
    if (key == VK_DOWN || key == VK_NEXT) {
        for (int i = after + 1; i < count && target < 0; ++i)
            if (enabled(i))
                target = i;
        for (int i = count - 1; i >= 0 && target < 0; --i)
            if (enabled(i))
                target = i;
    } else if (key == VK_UP || key == VK_PRIOR) {
        for (int i = after - 1; i >= 0 && target < 0; --i)
            if (enabled(i))
                target = i;
        for (int i = 0; i < count && target < 0; ++i)
            if (enabled(i))
                target = i;
    }
    if (target < 0)
        target = before;
    if (target < 0)
        return; // no enabled row to go to, and none was selected before
    constexpr UINT kSelectedFocused = LVIS_SELECTED | LVIS_FOCUSED;
    // A disabled row refuses the selection, from keys as from clicks.
    if (target != after)
        view.SetItemState(after, 0, kSelectedFocused);
    view.SetItemState(target, kSelectedFocused, kSelectedFocused);
    view.EnsureVisible(target, false);
}

bool CXListCtrl::OnCommandKey(UINT msg, WPARAM key) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0,
               alt = GetKeyState(VK_MENU) < 0;
    // The menu key needs nothing here: the system itself sends
    // WM_CONTEXTMENU at (-1, -1) when it comes up, which goes on to the owner.
    if (msg == WM_SYSKEYDOWN) {
        // Shift+F10 is the keyboard's right click; taken here, it does not
        // go on to wake the main window's menu keys when F10 comes up.
        if (key != VK_F10 || !shift || ctrl)
            return false;
        AskForContextMenu();
        return true;
    }
    if (msg != WM_KEYDOWN)
        return false;
    m_bSpaceTaken = false;
    if (alt)
        return false;
    if (key == VK_SPACE && !shift) {
        const bool done = ctrl ? ClickHeaderCheck() : ToggleSelectedChecks() >= 0;
        m_bSpaceTaken = done;
        return done;
    }
    if (key == 'A' && ctrl && !shift) {
        if (!(GetWindowLongW(m_hWnd, GWL_STYLE) & LVS_SINGLESEL))
            View().SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        return true;
    }
    return false;
}

void CXListCtrl::AskForContextMenu() {
    // What a key asks for: the owner shows the menu at the focused row.
    HWND target = ::GetParent(m_hWnd);
    if (!target)
        target = ::GetWindow(m_hWnd, GW_OWNER);
    if (target && ::IsWindow(target))
        ::SendMessageW(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd),
                       static_cast<LPARAM>(-1));
}

void CXListCtrl::UserSetCheck(int nItem, int nSubItem, int nCheck, bool bTell) {
    Row* row = GetRow(nItem);
    if (!row || nSubItem < 0 || static_cast<std::size_t>(nSubItem) >= row->cells.size())
        return;
    XListCell& cell = row->cells[static_cast<std::size_t>(nSubItem)];
    m_rows.SetCheck(*row, nSubItem, nCheck);
    m_rows.MarkChanged(&cell);
    InvalidateCell(nItem, nSubItem);
    if (!bTell)
        return;
    m_access.Notify(m_hWnd, EVENT_OBJECT_STATECHANGE, AccRowNode(nItem));
    m_access.Notify(m_hWnd, EVENT_OBJECT_STATECHANGE, AccCellNode(nItem, nSubItem));
    SendToParent(WM_XLISTCTRL_CHECKBOX_CLICKED, nItem, nSubItem);
}

int CXListCtrl::ToggleSelectedChecks() {
    if (!m_hWnd)
        return -1;
    std::vector<int> rows = GetSelectedRows();
    const int focused = GetFocusedRow();
    if (rows.empty() && focused >= 0)
        rows.push_back(focused);
    if (rows.empty())
        return -1;
    // Every box takes the state opposite to the focused row's, so a mixed
    // selection ends all alike, as the row the user looks at says.
    const int lead =
        std::find(rows.begin(), rows.end(), focused) != rows.end() ? focused : rows.front();
    int column = CheckColumnOf(lead);
    for (std::size_t i = 0; column < 0 && i < rows.size(); ++i)
        column = CheckColumnOf(rows[i]);
    if (column < 0)
        return -1;
    const XListCell* leadCell = GetCell(lead, column);
    const int next = leadCell && leadCell->nCheck == 1 ? 0 : 1;
    std::vector<int> changing;
    for (int row : rows) {
        const XListCell* cell = GetCell(row, column);
        if (cell && cell->nCheck >= 0 && cell->nCheck != next && IsRowEnabled(row) == 1)
            changing.push_back(row);
    }
    // A few boxes are told one by one, as their clicks would be. Many are
    // told in one message: one each would cost the owner's window a trip
    // through its hook per row (seconds for every row of a big list).
    constexpr std::size_t kToldOneByOne = 64;
    const bool each = changing.size() <= kToldOneByOne;
    HoldCellPaints();
    for (int row : changing)
        UserSetCheck(row, column, next, each);
    ReleaseCellPaints();
    if (!each) {
        HWND target = ::GetParent(m_hWnd);
        if (!target)
            target = ::GetWindow(m_hWnd, GW_OWNER);
        if (target && ::IsWindow(target))
            ::SendMessageW(target, WM_XLISTCTRL_CHECKBOXES_TOGGLED, static_cast<WPARAM>(column),
                           reinterpret_cast<LPARAM>(&changing));
        m_access.Notify(m_hWnd, EVENT_OBJECT_REORDER, 0);
    }
    SyncHeaderCheck(column);
    return static_cast<int>(changing.size());
}

bool CXListCtrl::ClickHeaderCheck() {
    for (int c = 0; c < GetColumnCount(); ++c)
        if (GetHeaderCheck(c) > 0) {
            m_wndHeader.ClickItem(c);
            return true;
        }
    return false;
}

bool CXListCtrl::OnEraseBackground(HDC hDC) {
    const int count = GetItemCount();
    RECT clip;
    if (count == 0 || !hDC || GetClipBox(hDC, &clip) == ERROR)
        return false;
    const XListView view = View();
    const int top = view.TopIndex();
    const int last = std::min(top + view.CountPerPage(), count - 1);
    RECT rcTop{}, rcLast{};
    if (!view.GetItemRect(top, rcTop) || !view.GetItemRect(last, rcLast))
        return false;
    FillSolidRect(hDC, {clip.left, clip.top, clip.right, std::min(rcTop.top, clip.bottom)},
                  m_clrWindow);
    FillSolidRect(hDC, {clip.left, std::max(rcLast.bottom, clip.top), clip.right, clip.bottom},
                  m_clrWindow);
    FillSolidRect(hDC,
                  {std::max(rcTop.right, clip.left), std::max(rcTop.top, clip.top), clip.right,
                   std::min(rcLast.bottom, clip.bottom)},
                  m_clrWindow);
    return true;
}

// ------------------------------------------------------------------ tooltips

void CXListCtrl::EnableToolTips(bool bEnable) {
    if (!bEnable) {
        if (m_hToolTip)
            ::DestroyWindow(m_hToolTip);
        m_hToolTip = nullptr;
        m_nToolId = -1;
        return;
    }
    if (m_hToolTip || !m_hWnd)
        return;
    m_hToolTip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (m_hToolTip)
        ::SendMessageW(m_hToolTip, TTM_SETMAXTIPWIDTH, 0, 600);
}

INT_PTR CXListCtrl::OnToolHitTest(POINT point, TOOLINFOW* pTI) const {
    const LVHITTESTINFO ht = View().SubItemHitTest(point);
    if (ht.iItem < 0 || ht.iSubItem < 0 || !(ht.flags & LVHT_ONITEM))
        return -1;
    const INT_PTR id = static_cast<INT_PTR>(ht.iItem) * 1000 + ht.iSubItem + 1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = static_cast<UINT_PTR>(id);
        pTI->rect = GetClientRect();
        pTI->lpszText = LPSTR_TEXTCALLBACKW;
    }
    return id;
}

void CXListCtrl::RelayToolTip(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!m_hToolTip)
        return;
    POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    const INT_PTR id = OnToolHitTest(pt, &ti);
    if (id != m_nToolId) {
        if (m_nToolId != -1) {
            TOOLINFOW old{};
            old.cbSize = sizeof old;
            old.hwnd = m_hWnd;
            old.uId = static_cast<UINT_PTR>(m_nToolId);
            ::SendMessageW(m_hToolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&old));
        }
        m_nToolId = id;
        if (id != -1)
            ::SendMessageW(m_hToolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    MSG m{};
    m.hwnd = m_hWnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<DWORD>(GetMessageTime());
    DWORD pos = GetMessagePos();
    m.pt = {static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    ::SendMessageW(m_hToolTip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

void CXListCtrl::OnNeedToolText(NMHDR& hdr) {
    DWORD pos = GetMessagePos();
    POINT pt{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
    ScreenToClient(m_hWnd, &pt);
    const LVHITTESTINFO ht = View().SubItemHitTest(pt);
    if (ht.iItem < 0 || !(ht.flags & LVHT_ONITEM))
        return;
    const XListCell* cell = GetCell(ht.iItem, ht.iSubItem);
    if (!cell || cell->strTip.empty())
        return;
    const std::wstring tip = cell->strTip.str().substr(0, kTipBuffer - 1);
    if (hdr.code == TTN_NEEDTEXTW) {
        auto& info = reinterpret_cast<NMTTDISPINFOW&>(hdr);
        std::copy(tip.begin(), tip.end(), info.szText);
        info.szText[tip.size()] = L'\0';
        info.lpszText = info.szText;
        info.hinst = nullptr;
        return;
    }
    auto& info = reinterpret_cast<NMTTDISPINFOA&>(hdr);
    // The thread's code page may need several bytes a character: drop whole
    // characters from the end until the text fits the buffer.
    std::size_t chars = tip.size();
    int bytes = 0;
    for (;;) {
        bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, tip.data(), static_cast<int>(chars),
                                    info.szText, kTipBuffer - 1, nullptr, nullptr);
        if (bytes > 0 || chars == 0)
            break;
        --chars;
    }
    info.szText[std::max(bytes, 0)] = '\0';
    info.lpszText = info.szText;
    info.hinst = nullptr;
}
