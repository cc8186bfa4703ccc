#pragma once
// A report-mode list control that draws every cell itself: plain text, a
// check box, a progress bar with its percentage, a small image, bold text and
// per-cell colours, and a tooltip text per cell. Each row owns one record per
// column (XListCell, kept in XListRows) holding these properties; the row's
// item data points at them. The header is a CXHeaderCtrl whose item images act
// as check-all boxes above check-box columns. The control knows nothing of
// what its rows show.
//
// On a list view made with LVS_OWNERDATA the rows live here alone: the list
// view holds only their number, selection and focus, asks for a text when it
// needs one, and a change to a row off the screen costs no message at all. A
// list view that stores its items works the same way through its items.
//
// Screen readers get the rows from the control itself (WM_GETOBJECT): each
// row a list item named by its row-naming columns, checked when its check box
// is, its cells below it with their texts (a progress cell's with its
// percentage), the header's items beside the rows. Keys: Space toggles the
// check boxes of the selected rows, Ctrl+Space clicks the check-all box,
// Ctrl+A selects every row, Shift+F10 asks the parent for its context menu
// (WM_CONTEXTMENU at (-1, -1), as the system sends for the menu key).
#include "controls/xheader_ctrl.h"
#include "controls/xlist_messages.h"
#include "controls/xlist_rows.h"
#include "controls/xlist_view.h"
#include "framework/accessible.h"
#include "framework/gdi.h"
#include "framework/wnd.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CXEdit;
class CXCombo;

class CXListCtrl : public CWnd, public CAccessibleTree {
public:
    CXListCtrl();
    ~CXListCtrl() override;

    // ---- Rows ----
    // Inserts an empty row at `nItem` (past the end appends) with one default
    // record per column, column 0 in the given colours. Returns the new row's
    // index, -1 for a negative index, or the list's failure value.
    int InsertRow(int nItem, COLORREF clrText, COLORREF clrBack);
    // Destroys the row's records and the row; 1 when the row existed.
    int DeleteRow(int nItem);
    // Destroys every row's records, then every row.
    int DeleteAllRows();
    // Inserts empty rows in one go: `rows` holds, ascending, the indexes the
    // new rows have once all are in ({0, 1} puts two rows at the top). Rows
    // already there keep their selection and focus. Returns the indexes
    // taken (an index leaving a gap past the end is not).
    std::vector<int> InsertRows(const std::vector<int>& rows, COLORREF clrText, COLORREF clrBack);
    // Destroys the rows at `rows` (any order) and their records in one go;
    // the rows left keep their selection and focus. Returns how many went.
    int DeleteRows(const std::vector<int>& rows);
    int GetItemCount() const;
    int GetColumnCount() const;
    // The rows' own state, which the list view keeps: selected, focused.
    bool IsRowSelected(int nItem) const;
    int GetFocusedRow() const;                // -1 when none is
    std::vector<int> GetSelectedRows() const; // ascending
    // The rows are kept here alone (the list view was made with LVS_OWNERDATA).
    bool IsOwnerData() const { return m_bOwnerData; }

    // ---- Which rows are shown (owner data only) ----
    // A row's id, which names it while it exists, shown or kept aside; null
    // out of range.
    XListRowId GetRowId(int nItem) const { return m_hWnd ? m_rows.Get(nItem) : nullptr; }
    // The rows shown become `shown` (ids from GetRowId), in that order; the
    // rows named in `aside` stay with their records, not shown; every other
    // row goes. Rows shown before and after keep their selection and focus;
    // a row leaving loses them. The row the user looks at (the focused row
    // when it is on the screen, else the top row, else the first row below
    // it that stays) keeps its place on the screen, so rows coming and
    // going elsewhere do not move the list under the user's eyes. Item
    // indexes, check counts and the check-all box then speak of the rows
    // shown. False (nothing done) for a list that stores its items.
    bool ArrangeRows(const std::vector<XListRowId>& shown, const std::vector<XListRowId>& aside);
    // Rows kept aside by the last arrangement.
    int GetAsideRowCount() const { return static_cast<int>(m_rows.AsideCount()); }

    // ---- Cells (out-of-range row or column: no-op, 0; state queries -1) ----
    int SetCellText(int nItem, int nSubItem, const std::wstring& text);
    std::wstring GetCellText(int nItem, int nSubItem) const;
    int SetCellTip(int nItem, int nSubItem, const std::wstring& text);
    int SetRowAppData(int nItem, std::uintptr_t value);
    std::uintptr_t GetRowAppData(int nItem) const;

    int ShowCellProgress(int nItem, int nSubItem);
    int IsCellProgressShown(int nItem, int nSubItem) const;
    int SetCellProgress(int nItem, int nSubItem, int nPercent);
    int HideCellProgress(int nItem, int nSubItem);

    int SetCellCheck(int nItem, int nSubItem, int nCheck);
    int GetCellCheck(int nItem, int nSubItem) const;

    // Fields no operation of the list itself changes, offered for completeness.
    int SetRowEnabled(int nItem, int bEnabled);
    int IsRowEnabled(int nItem) const; // -1 when out of range
    int SetCellBold(int nItem, int nSubItem, int bBold);
    int SetCellImage(int nItem, int nSubItem, int nImage);
    int SetCellColors(int nItem, int nSubItem, COLORREF clrText, COLORREF clrBack);
    int SetComboCell(int nItem, int nSubItem, const std::vector<std::wstring>* pItems,
                     int nRows = 10, int nInitial = -1);
    int SetEditCell(int nItem, int nSubItem, int bEdit = 1);

    // The record of a cell, or null when out of range or the row has none.
    XListCell* GetCell(int nItem, int nSubItem);
    const XListCell* GetCell(int nItem, int nSubItem) const;

    // ---- Header check-all state: 0 none, 1 unchecked, 2 checked ----
    int GetHeaderCheck(int nSubItem) const; // -1 when out of range
    int SetHeaderCheck(int nSubItem, int nState);
    // Rows whose record for the column is checked (0 when out of range).
    int CountCheckedRows(int nSubItem) const;

    // The cell's bounds; for column 0 it ends where the next visible column
    // starts (the list reports the whole row there). 0 when out of range.
    int GetCellRect(int nItem, int nSubItem, RECT& rect) const;
    // Repaints the cell now (bounds grown by 2 pixels, erased) when any of
    // it is visible; a cell outside the client area costs nothing.
    void InvalidateCell(int nItem, int nSubItem);
    // While held (holds nest), a changed cell is only marked for painting;
    // the last release paints every marked cell in one go. For owners that
    // change many cells at once and want no full repaint afterwards.
    void HoldCellPaints();
    void ReleaseCellPaints();

    // Tooltips on the cells (each cell's strTip), off until enabled.
    void EnableToolTips(bool bEnable = true);
    HWND GetToolTipWindow() const { return m_hToolTip; }
    // The tool under a client point: row * 1000 + column + 1, or -1 when the
    // point is on no cell.
    INT_PTR OnToolHitTest(POINT point, TOOLINFOW* pTI) const;

    void SetExtendedStyle(DWORD dwStyle);
    DWORD GetExtendedStyle() const;
    // Makes the rows as high as the font's full height (ascent, descent and
    // leading) and a margin, so descenders and an underscore lie inside the
    // row above its grid line. Done again whenever the list's font changes;
    // an owner's own small pictures, once given, decide the height instead.
    void FitRowHeight();
    CXHeaderCtrl& GetHeaderCtrl() { return m_wndHeader; }

    // Reloads the colour cache from the system colours. Cells still in the
    // window colours of before take the new ones.
    void LoadColors();
    // The system asks programs for its own colours (high contrast); read by
    // LoadColors. Progress bars then draw in the system's colours.
    bool m_bHighContrast = false;

    // ---- Keyboard, as the mouse does it ----
    // Gives the check boxes of the selected rows (the focused row when none
    // is selected) the state opposite to the focused one's, each changed box
    // told to the parent as a click on it is (many at once in one
    // WM_XLISTCTRL_CHECKBOXES_TOGGLED). The number changed; -1 when the rows
    // have no check box.
    int ToggleSelectedChecks();
    // Clicks the first column's check-all box; false when no column has one.
    bool ClickHeaderCheck();

    // ---- Screen readers ----
    // The list's own name, and the columns that name a row: the first of
    // them whose text is not empty (none given: the first cell with a text).
    void SetAccessibleName(std::wstring name) { m_strAccName = std::move(name); }
    void SetRowNameColumns(std::vector<int> columns) { m_accNameColumns = std::move(columns); }
    // Nodes of the tree: 0 the list, 1 its header, kAccColumnBase + i header
    // item i, then per row a node and one per cell (up to kAccRowStride - 1
    // cells), so no node costs anything before it is asked for. The list's
    // children are its rows, then its header.
    static constexpr int kAccHeader = 1;
    static constexpr int kAccColumnBase = 2;
    static constexpr int kAccRowBase = 1024;
    static constexpr int kAccRowStride = 64;
    static int AccRowNode(int nItem) { return kAccRowBase + nItem * kAccRowStride; }
    static int AccCellNode(int nItem, int nSubItem) { return AccRowNode(nItem) + 1 + nSubItem; }
    // What a screen reader reads as the cell's value: its text, and for a
    // progress cell the percentage after it ("Downloading 42 %").
    std::wstring CellAccValue(int nItem, int nSubItem) const;
    std::wstring RowAccName(int nItem) const;

    std::vector<int> AccChildren(int node) const override;
    bool AccProps(int node, CAccProps& props) const override;
    bool AccDoDefault(int node) override;
    int AccFocus() const override;
    std::vector<int> AccSelection(int node) const override;
    int AccChildCount(int node) const override;
    int AccChild(int node, int index) const override;
    int AccIndexOf(int parent, int node) const override;
    int AccParent(int node) const override;
    int AccHitTest(POINT screen) const override;

    CXHeaderCtrl m_wndHeader;
    int m_bEllipsis = 1;
    int m_nTextInset = 5;

    // Some cell was changed by the user (its bChanged set).
    bool AnyCellChanged() const { return m_rows.AnyChanged(); }

    // ---- In-place editors ----
    // Open a drop-down choice list or a text field over the cell. Nothing
    // opens on a column narrower than 5 pixels or a disabled row.
    void StartComboEdit(int nItem, int nSubItem);
    void StartTextEdit(int nItem, int nSubItem);
    // The editor open now, or null.
    const CXCombo* GetComboEditor() const { return m_pCombo.get(); }
    const CXEdit* GetTextEditor() const { return m_pEdit.get(); }
    // Where the last drop-down editor opened, in screen coordinates.
    const RECT& GetComboRect() const { return m_rcCombo; }

    // Colour cache; only the named entries are read while drawing.
    COLORREF m_cr3DFace = 0;
    COLORREF m_cr3DHighLight = 0;
    COLORREF m_cr3DShadow = 0;
    COLORREF m_crActiveCaption = 0;
    COLORREF m_clrBtnFace = 0;
    COLORREF m_clrBtnShadow = 0;
    COLORREF m_crBtnText = 0;
    COLORREF m_clrGrayText = 0;
    COLORREF m_clrHighlight = 0;
    COLORREF m_clrHighlightText = 0;
    COLORREF m_crInactiveCaption = 0;
    COLORREF m_crInactiveCaptionText = 0;
    COLORREF m_clrWindow = 0;
    COLORREF m_clrWindowText = 0;

    // The check box's frame and tick, made once (and again with the system
    // colours) instead of for every box drawn.
    CBrushHandle m_brBoxFrame;
    CPenHandle m_penTick;
    CPenHandle m_penTickDisabled;

    // Fill of a progress bar's frame.
    static constexpr COLORREF kProgressBack = kProgressBackColor;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool OnReflect(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    int m_bHeaderHooked = 0;
    // Screen readers: what the tree says, and its objects.
    std::wstring m_strAccName;
    std::vector<int> m_accNameColumns;
    CAccessibleHost m_access{*this};
    struct AccPlace {
        enum Kind { none, list, header, column, row, cell } kind = none;
        int nRow = -1, nColumn = -1;
    };
    AccPlace AccDecode(int node) const;
    int AccCellCount() const;
    bool AccHasHeader() const;
    // A check box changed by the user (click, Space, screen reader): marked
    // changed, repainted and, with `bTell`, told to the parent and to screen
    // readers.
    void UserSetCheck(int nItem, int nSubItem, int nCheck, bool bTell);
    // The first column whose cell in the row has a check box, or -1.
    int CheckColumnOf(int nItem) const;
    bool OnCommandKey(UINT msg, WPARAM key);
    void AskForContextMenu();
    bool m_bSpaceTaken = false; // the character of a Space the control used
    // In-place editors: the one open of each kind, where it is, and the cell
    // text when it opened. Declared before the rows' records and the retired
    // editors, so an editor still open is destroyed after them.
    std::wstring m_strInitialText;
    std::unique_ptr<CXEdit> m_pEdit;
    int m_nEditRow = -1;
    int m_nEditColumn = -1;
    int m_nComboRow = -1;
    int m_nComboColumn = -1;
    RECT m_rcCombo{};
    std::unique_ptr<CXCombo> m_pCombo;

    using Row = XListRow;
    // The list's and header's messages, each sent the way it must go.
    XListView View() const { return XListView(*this, m_wndHeader); }
    // A text the cell shows, from the mirror or else from the list (into
    // `buffer`, `cchBuffer` characters).
    const wchar_t* CellText(int nItem, int nSubItem, const Row* pRow, wchar_t* buffer,
                            int cchBuffer, int& length) const;
    // Keeps the mirror in step with a text the list accepted from outside.
    void MirrorText(int nItem, int nSubItem, const void* pszText, bool bWide);
    void DrawCell(HDC hDC, int nItem, int nSubItem, const Row* pRow, const RECT& rc);

    Row* GetRow(int nItem) const { return m_rows.Get(nItem); }
    bool ValidCell(int nItem, int nSubItem) const;
    void HookHeader();
    void SetHeaderHooked(bool bHooked);
    void ReleaseAllRows();
    void ResyncRows();
    void SyncHeaderCheck(int nSubItem);
    void SendToParent(UINT msg, int nItem, int nSubItem);
    // In-place editing (its own source file).
    bool OnEditorMessage(UINT msg);
    bool OnEditorTimer(UINT_PTR nIDEvent);
    void EndComboEdit(bool bApply);
    void EndTextEdit(bool bStore);
    // Rows `pGone` (all rows for null) are leaving: an editor over one of
    // them ends without writing anywhere.
    void ForgetEditorRows(const Row* pGone);
    void RetireEditors(bool bNow);
    const Row* m_pComboRowRecords = nullptr; // the rows the open editors belong to
    const Row* m_pEditRowRecords = nullptr;
    bool m_bComboApplyPending = false;
    bool m_bUpdatesLocked = false;
    bool m_bComboCancelByClick = false; // a click beside the cells closes without applying
    void CancelComboByClick();
    std::unique_ptr<CXCombo> m_pRetiredCombo; // freed outside their own handlers
    std::unique_ptr<CXEdit> m_pRetiredEdit;
    // Marks a whole row (every row for -1) for the next paint.
    void InvalidateRow(int nItem);
    // Tells screen readers that a row (every row for -1) was selected or
    // left out of the selection.
    void NotifySelection(int nItem, bool selected);
    // False only for a row that lay outside the rows shown at the last paint,
    // which needs no paint of its own: had it come into view since, the
    // scroll that brought it left it to be painted anyway.
    bool MayBeShown(int nItem) const;
    void PaintCell(int nItem, int nSubItem, bool bNow);
    // Owner data: the list view's count follows the rows, and the rows that
    // were selected or focused before `moved` keep their state where `moved`
    // (old index to new, -1 gone) takes them.
    template <class Moved>
    void RowsMoved(const std::vector<int>& selected, int focused, Moved&& moved,
                   bool bInvalidate = true);
    void AnswerDispInfo(NMLVDISPINFOW& info) const;

    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& cd);
    bool PaintCellRect(int nItem, int nSubItem, RECT& rect) const;
    bool OnEraseBackground(HDC hDC);
    bool OnLButtonDown(WPARAM wParam, LPARAM lParam);
    bool OnRButtonDown(LPARAM lParam);
    void OnKeyDown(WPARAM wParam);
    void OnColumnClick(int nSubItem);
    void OnNeedToolText(NMHDR& hdr);
    void RelayToolTip(UINT msg, WPARAM wParam, LPARAM lParam);

    void DrawProgress(HDC hDC, int nItem, int nSubItem, const XListCell& cell, const RECT& rc,
                      COLORREF crText);
    void DrawCheckbox(HDC hDC, int nItem, int nSubItem, const XListCell& cell, const RECT& rc,
                      COLORREF crText, COLORREF crBack, bool bEnabled);
    int DrawImage(HDC hDC, int nItem, int nSubItem, const XListCell* pCell, const RECT& rc,
                  COLORREF crBack);
    void DrawCellText(HDC hDC, int nItem, int nSubItem, const XListCell* pCell, const RECT& rc,
                      COLORREF crText, COLORREF crBack);

    // The rows' records by item index, in step with the list's items (every
    // message that adds, removes or reorders items passes through here), and
    // the check counts, text mirror and header states kept with them.
    XListRows m_rows;
    bool m_bOwnWrite = false;  // the control itself is setting item data or text
    bool m_bOwnerData = false; // the list view stores no items: rows are only here
    // The rows shown at the last paint: the first and how many fit.
    int m_nShownTop = 0;
    int m_nShownCount = 0;
    bool m_bShownKnown = false;
    // Cells changed while paints are held, painted (if shown) at the release.
    std::vector<std::pair<int, int>> m_heldCells;
    mutable int m_nColumns = -1; // header items, read when needed
    bool m_bRedraw = true;       // redrawing not switched off (WM_SETREDRAW)
    int m_nPaintHolds = 0;       // HoldCellPaints not yet released
    // Read once per paint: what every cell of the paint needs.
    struct PaintState {
        bool bFocus = false;
        bool bFullRow = false;
        bool bShowSelAlways = false;
        int nItem = -1;
        bool bSelected = false;
        std::vector<int> headerFormat;
        // Cell bounds: the columns' left and right edges and the rows' height
        // are the same for every row, so they are read once per paint.
        std::vector<std::pair<int, int>> columnX;
        int nTop = 0, nRowTop = 0, nRowHeight = 0;
        RECT rcClip{};
        HIMAGELIST hImages = nullptr;
        const Row* pRow = nullptr; // the row of the cell being drawn
    } m_paint;
    HWND m_hToolTip = nullptr;
    // The empty picture list, one pixel wide, that sets the rows' height;
    // the list view owns it while it holds it.
    HIMAGELIST m_hRowHeightImages = nullptr;
    int m_nRowMargin = 0;   // what FitRowHeight added to the font's height
    INT_PTR m_nToolId = -1; // the tool the tooltip now shows
};
