// The list control's side of in-place editing: opening the two editors over
// a cell, and ending them from their messages and timers. An editor ends
// outside its own message handlers where it could be destroyed under itself:
// the drop-down from a timer, the text field's object only after its handler
// has returned.
#include "controls/cell_editors.h"
#include "controls/xlist_ctrl.h"

#include <algorithm>

namespace {
// Opens a drop-down or a text editor over one list cell and ends it, writing the chosen or typed
// text back only when asked. The editors report Escape, a finished choice and loss of focus
// through registered messages that OnEditorMessage routes. A drop-down ends from a timer in
// OnEditorTimer, while a text editor ends at once. Each End method moves its editor into a retired
// slot, destroys its window and posts a registered message to the list, and the object is freed
// when that message arrives. Editors remember their row's record rather than its index, so Find
// locates a row that moved and reports -1 for one that went.
constexpr int kMinEditWidth = 5;
constexpr UINT kTextEditId = 99;

// The id is registered on the first call and kept in a function-local static. It is posted to the
// list itself, so retired editors are freed only after the handlers that ended them have returned.
UINT RetireMessage() {
    static const UINT msg = RegisterWindowMessageW(L"TorvaneBrenlow.XListRetireEditor");
    return msg;
}
} // namespace

bool CXListCtrl::OnEditorMessage(UINT msg) {
    if (msg < 0xC000)
        return false; // registered messages only
    if (msg == WM_XCOMBOLIST_VK_ESCAPE) {
        // A choice already on its way is kept: losing the focus sends both
        // messages, and the user expects the shown choice to stay.
        if (!m_bComboApplyPending)
            SetTimer(kComboCancelTimer, kEditorDelay);
    } else if (msg == WM_XCOMBOLIST_COMPLETE) {
        // The focus the click takes from the editor must not apply what
        // the click cancelled.
        if (m_bComboCancelByClick)
            return true;
        // With the flag set, an Escape that follows schedules no cancel; the cancel timer already
        // set is killed so only the apply timer fires.
        m_bComboApplyPending = true;
        KillTimer(kComboCancelTimer);
        SetTimer(kComboApplyTimer, kEditorDelay);
    } else if (msg == WM_XEDIT_VK_ESCAPE) {
        // Escape puts back the text the cell had when editing began.
        EndTextEdit(false);
    } else if (msg == WM_XEDIT_KILL_FOCUS) {
        // Losing the focus stores what was typed.
        EndTextEdit(true);
    } else if (msg == RetireMessage()) {
        RetireEditors(false);
    } else {
        return false;
    }
    return true;
}

// The flag makes the completion message that the click's focus change sends return at once; it
// stays set until EndComboEdit clears it. Any apply already scheduled is dropped and replaced by a
// cancel.
void CXListCtrl::CancelComboByClick() {
    if (!m_pCombo)
        return;
    m_bComboCancelByClick = true;
    m_bComboApplyPending = false;
    KillTimer(kComboApplyTimer);
    SetTimer(kComboCancelTimer, kEditorDelay);
}

// Each editor timer is killed before it acts, so it fires once; other ids return false and are
// left to the caller.
bool CXListCtrl::OnEditorTimer(UINT_PTR nIDEvent) {
    switch (nIDEvent) {
    case kComboUnlockTimer:
        KillTimer(kComboUnlockTimer);
        if (m_bUpdatesLocked) {
            m_bUpdatesLocked = false;
            LockWindowUpdate(nullptr);
        }
        return true;
    case kComboCancelTimer:
        KillTimer(kComboCancelTimer);
        EndComboEdit(false);
        return true;
    case kComboApplyTimer:
        KillTimer(kComboApplyTimer);
        EndComboEdit(true);
        return true;
    default:
        return false;
    }
}

// With bNow false, as from the posted retire message, only the retired objects are freed. With
// bNow true, the window is going: timers stop, the update lock taken when the drop-down opened is
// released, and both editors end without writing.
void CXListCtrl::RetireEditors(bool bNow) {
    if (!bNow) {
        m_pRetiredCombo.reset();
        m_pRetiredEdit.reset();
        return;
    }
    // The window goes: no timer may outlive it and no editor may write.
    KillTimer(kComboUnlockTimer);
    KillTimer(kComboCancelTimer);
    KillTimer(kComboApplyTimer);
    if (m_bUpdatesLocked) {
        m_bUpdatesLocked = false;
        LockWindowUpdate(nullptr);
    }
    ForgetEditorRows(nullptr);
}

// A null pGone ends both editors; otherwise only the editor on that row ends. The record is
// cleared first, so Find returns -1 and the End method writes nothing into the gone row.
void CXListCtrl::ForgetEditorRows(const Row* pGone) {
    if (m_pCombo && (!pGone || pGone == m_pComboRowRecords)) {
        m_pComboRowRecords = nullptr;
        EndComboEdit(false);
    }
    if (m_pEdit && (!pGone || pGone == m_pEditRowRecords)) {
        m_pEditRowRecords = nullptr;
        EndTextEdit(false);
    }
}

void CXListCtrl::EndComboEdit(bool bApply) {
    if (!m_pCombo)
        return;
    KillTimer(kComboCancelTimer);
    KillTimer(kComboApplyTimer);
    m_bComboApplyPending = false;
    m_bComboCancelByClick = false;
    // Taking the editor out of m_pCombo first makes any re-entrant End call during DestroyWindow
    // or SendToParent return at the null check.
    std::unique_ptr<CXCombo> combo = std::move(m_pCombo);
    // Rows above the editor's may have gone or moved meanwhile.
    const int row = m_rows.Find(m_pComboRowRecords);
    m_pComboRowRecords = nullptr;
    if (row >= 0)
        m_nComboRow = row;
    // CB_GETCURSEL returns -1 with nothing selected; a missing window also yields -1, so nothing
    // is applied.
    const int sel = combo->m_hWnd ? static_cast<int>(combo->SendMessage(CB_GETCURSEL)) : -1;
    // Applying needs all four: apply requested, row still present, a selection and a valid cell. A
    // cancel only redraws, leaving any text StartComboEdit wrote when it opened.
    if (bApply && row >= 0 && sel >= 0 && ValidCell(row, m_nComboColumn)) {
        const std::wstring text = combo->GetItems()[static_cast<std::size_t>(sel)].strText;
        SetCellText(row, m_nComboColumn, text);
        InvalidateCell(row, m_nComboColumn);
        // Picking the choice that was selected on opening still notifies the parent but marks
        // nothing changed.
        if (text != m_strInitialText)
            m_rows.MarkChanged(GetCell(row, m_nComboColumn));
        SendToParent(WM_XLISTCTRL_COMBO_SELECTION, row, m_nComboColumn);
    } else if (row >= 0 && ValidCell(row, m_nComboColumn)) {
        InvalidateCell(row, m_nComboColumn);
    }
    if (combo->m_hWnd)
        combo->DestroyWindow();
    // The object stays alive until the posted retire message frees it; assigning here frees
    // whatever was retired before.
    m_pRetiredCombo = std::move(combo);
    if (m_hWnd)
        PostMessage(RetireMessage());
}

void CXListCtrl::EndTextEdit(bool bStore) {
    if (!m_pEdit)
        return;
    std::unique_ptr<CXEdit> edit = std::move(m_pEdit);
    // Its loss of focus while it goes must not end it a second time.
    edit->m_bEndSent = 1;
    // Read before DestroyWindow, while the field still exists.
    std::wstring text = edit->m_hWnd ? edit->GetWindowText() : std::wstring();
    const int row = m_rows.Find(m_pEditRowRecords);
    m_pEditRowRecords = nullptr;
    if (edit->m_hWnd)
        edit->DestroyWindow();
    m_pRetiredEdit = std::move(edit); // its handler may still be on the stack
    if (m_hWnd)
        PostMessage(RetireMessage());
    // The editor is retired even when its row is gone; only the write-back is skipped.
    if (row < 0 || !ValidCell(row, m_nEditColumn))
        return;
    m_nEditRow = row;
    if (!bStore) {
        SetCellText(row, m_nEditColumn, m_strInitialText);
        InvalidateCell(row, m_nEditColumn);
        return;
    }
    // A field emptied by the user keeps the original text. For example, with "abc" erased, "abc"
    // is stored, nothing is marked changed, and the parent is still told.
    if (text.empty())
        text = m_strInitialText;
    SetCellText(row, m_nEditColumn, text);
    if (text != m_strInitialText)
        m_rows.MarkChanged(GetCell(row, m_nEditColumn));
    InvalidateCell(row, m_nEditColumn);
    SendToParent(WM_XLISTCTRL_EDIT_END, row, m_nEditColumn);
}

// Nothing opens for an invalid cell, a column under kMinEditWidth pixels wide, a row without
// records or disabled through column 0, or a column past the row's cells.
void CXListCtrl::StartComboEdit(int nItem, int nSubItem) {
    if (!ValidCell(nItem, nSubItem))
        return;
    if (View().ColumnWidth(nSubItem) < kMinEditWidth)
        return;
    Row* row = GetRow(nItem);
    if (!row || row->cells.empty() || !row->cells[0].bRowEnabled ||
        static_cast<std::size_t>(nSubItem) >= row->cells.size())
        return;
    // A drop-down still open is cancelled, not applied.
    EndComboEdit(false); // one drop-down editor at a time
    XListCell& cell = row->cells[static_cast<std::size_t>(nSubItem)];

    RECT rc{};
    GetCellRect(nItem, nSubItem, rc);
    m_rcCombo = {rc.left, rc.top - 1, rc.right, rc.bottom};
    // The popup is placed in screen coordinates, so the cell rectangle is mapped from the client
    // area to the screen.
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&m_rcCombo), 2);
    if (m_rcCombo.left > m_rcCombo.right) // right-to-left layout
        std::swap(m_rcCombo.left, m_rcCombo.right);
    m_rcCombo.left += 1;

    m_pCombo = std::make_unique<CXCombo>(this);
    m_nComboRow = nItem;
    m_nComboColumn = nSubItem;
    m_pComboRowRecords = row;
    CXCombo& combo = *m_pCombo;
    if (combo.Create(WS_POPUP | WS_VISIBLE | CBS_DROPDOWNLIST, m_rcCombo, this, 0,
                     WS_EX_CONTROLPARENT)) {
        // m_bUpdatesLocked records that the lock was taken, so only the unlock timer or
        // RetireEditors release it. The call fails when another window already holds the lock.
        if (!m_bUpdatesLocked && LockWindowUpdate(m_hWnd))
            m_bUpdatesLocked = true;
        // Empty choices are skipped, so the drop-down's indexes can differ from pComboItems'
        // indexes; this is why the selection is found by text below.
        if (cell.pComboItems)
            for (const std::wstring& choice : *cell.pComboItems)
                if (!choice.empty())
                    combo.AddItem(choice);
        combo.SetVisibleRows(cell.nComboRows);
        const int count = static_cast<int>(combo.GetItems().size());
        std::wstring choice;
        // A preset choice is applied once: written to the cell, then reset to -1.
        if (cell.pComboItems && cell.nComboInitial >= 0 &&
            cell.nComboInitial < static_cast<int>(cell.pComboItems->size())) {
            choice = (*cell.pComboItems)[static_cast<std::size_t>(cell.nComboInitial)];
            SetCellText(nItem, nSubItem, choice);
            cell.nComboInitial = -1;
        }
        int index = 0;
        if (choice.empty())
            choice = GetCellText(nItem, nSubItem);
        if (choice.empty()) {
            if (count > 0)
                SetCellText(nItem, nSubItem, combo.GetItems()[0].strText);
        } else {
            // A negative result, meaning the text is not among the choices, selects the first
            // item.
            index = std::max(0, combo_rules::FindExact(combo.GetItems(), choice));
        }
        combo.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
        // The baseline is the selected choice's text; with no items it is empty.
        m_strInitialText = index < count ? combo.GetItems()[static_cast<std::size_t>(index)].strText
                                         : std::wstring();
        SetTimer(kComboUnlockTimer, kEditorDelay);
        RedrawWindow(combo.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        BringWindowToTop(combo.m_hWnd);
        // Keys reach the editor only with the focus.
        ::SetFocus(combo.m_hWnd);
    }
}

void CXListCtrl::StartTextEdit(int nItem, int nSubItem) {
    if (!ValidCell(nItem, nSubItem))
        return;
    const XListView view = View();
    const int width = view.ColumnWidth(nSubItem);
    if (width < kMinEditWidth)
        return;
    Row* row = GetRow(nItem);
    if (!row || row->cells.empty() || !row->cells[0].bRowEnabled)
        return;
    if (!view.EnsureVisible(nItem, true))
        return;
    // Unlike the drop-down, an open text editor is ended with its text stored.
    EndTextEdit(true); // one text editor at a time

    int offset = 0;
    // The pixel offset of the cell's left edge within the row is the sum of the widths of the
    // columns before it.
    for (int c = 0; c < nSubItem; ++c)
        offset += view.ColumnWidth(c);
    RECT bounds{};
    view.GetItemRect(nItem, bounds);
    const RECT client = GetClientRect();
    const int x = bounds.left + offset;
    // When the edge is outside the client area, the view scrolls by x and bounds shifts to match.
    // For example, with left 0, offset 900 and client right 600, the view scrolls 900 and the
    // editor starts at -900+900+2 = 2.
    if (x < 0 || x > client.right) {
        view.Scroll(x);
        bounds.left -= x;
    }
    const int justify = view.ColumnFormat(nSubItem) & LVCFMT_JUSTIFYMASK;
    DWORD style = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL |
                  (justify == LVCFMT_RIGHT    ? ES_RIGHT
                   : justify == LVCFMT_CENTER ? ES_CENTER
                                              : ES_LEFT);
    RECT rc{};
    rc.left = bounds.left + offset + 2;
    rc.top = bounds.top;
    // The field is inset 2 pixels on each side and clipped at the client area's right edge.
    rc.right = std::min<LONG>(rc.left + width - 4, client.right);
    rc.bottom = bounds.bottom + 1;

    m_strInitialText = GetCellText(nItem, nSubItem);
    m_pEdit = std::make_unique<CXEdit>(this, m_strInitialText);
    m_nEditRow = nItem;
    m_nEditColumn = nSubItem;
    m_pEditRowRecords = row;
    m_pEdit->CreateControl(L"EDIT", L"", style, rc, this, kTextEditId);
}
