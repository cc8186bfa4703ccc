/*
 * Implements the application-drawn combo box. It registers its window class and builds its items
 * from a string resource. It copies the parent's font and, for the drop-down style, creates an
 * edit child that passes keys, wheel and focus back through OnComboKey, OnComboWheel and the focus
 * handlers. WindowProc offers each message first to OnComboMessage (combo-box messages and the
 * WM_USER ones), then to off-screen painting, then to the size, font, text, focus, key and mouse
 * cases. The selection lives in m_nCurSel and m_strText; an open drop-down owns its own copy of
 * the items, so a pick is mapped back to m_items by exact text.
 */
#include "controls/adv_combo.h"

#include "controls/drop_wnd.h"
#include "controls/visual_styles.h"
#include "framework/strings.h"
#include "platform/errors.h"

#include <vssym32.h>
#include <windowsx.h>

#include <algorithm>

namespace {

constexpr wchar_t kClassName[] = L"SuperComboBox";
constexpr UINT kEditId = 108;
// Timer identifiers are per window; this one is set on the combo.
constexpr UINT_PTR kHotTimer = 1;        // checks whether the pointer left the button
// Set on the edit child's window, so sharing the value 1 with kHotTimer does not mix the two
// timers.
constexpr UINT_PTR kForegroundTimer = 1; // the edit's one-time foreground
constexpr int kWheelStep = WHEEL_DELTA;
constexpr int kClosedPage = 10; // Page Up/Down while closed
constexpr int kWheelRows = 3;   // rows a wheel step scrolls the open list

// The low two bits of a combo style pick simple, drop-down or drop-down list; only the drop-down
// kind gets an edit child in Prepare.
bool IsDropDownStyle(DWORD style) {
    return (style & 3) == CBS_DROPDOWN;
}

// Drops the character a consumed key would otherwise produce, so one key
// never acts twice (once as a key and once as its character).
void DropPendingChar(HWND hWnd) {
    // Empties every queued WM_CHAR and then every WM_SYSCHAR for this one window.
    MSG msg;
    while (PeekMessageW(&msg, hWnd, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    }
    while (PeekMessageW(&msg, hWnd, WM_SYSCHAR, WM_SYSCHAR, PM_REMOVE)) {
    }
}

} // namespace

// ---------------------------------------------------------------- edit child

void CAdvComboEdit::PreSubclassWindow() {
    // Fires once, 100 milliseconds after subclassing; WindowProc then brings the edit's top-level
    // window to the foreground and kills the timer.
    SetTimer(kForegroundTimer, 100);
}

// Keys reach the combo first; only keys it does not consume reach the edit's own procedure.
LRESULT CAdvComboEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
        if (m_combo.OnComboKey(msg, wParam, lParam))
            return 0;
        break;
    case WM_MOUSEWHEEL:
        m_combo.OnComboWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_GETDLGCODE:
        // Keeps the edit's own dialog code and adds all keys, so a dialog does not take Return,
        // Escape or the arrows away from it.
        return Default() | DLGC_WANTALLKEYS;
    case WM_SETFOCUS: {
        // Default runs first so the edit really has the focus before the combo reacts.
        LRESULT r = Default();
        m_combo.OnEditSetFocus();
        return r;
    }
    case WM_KILLFOCUS: {
        // Default runs first so the edit has really lost the focus before the combo reacts.
        LRESULT r = Default();
        m_combo.OnEditKillFocus(reinterpret_cast<HWND>(wParam));
        return r;
    }
    case WM_TIMER:
        if (wParam == kForegroundTimer) {
            KillTimer(kForegroundTimer);
            // The flag keeps the foreground call to one time even if the timer message comes
            // again.
            if (!m_bForegroundDone) {
                m_bForegroundDone = true;
                SetForegroundWindow(GetAncestor(m_hWnd, GA_ROOT));
            }
            return 0;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- creation

CAdvComboBox::CAdvComboBox(CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {
    // CS_DBLCLKS lets double-clicks arrive as WM_LBUTTONDBLCLK, which WindowProc treats like a
    // click; the redraw styles repaint the whole face on resize.
    if (!RegisterWndClass(kClassName, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS, nullptr,
                          LoadCursorW(nullptr, IDC_ARROW), reinterpret_cast<HBRUSH>(5)))
        throw CResourceException();
}

CAdvComboBox::~CAdvComboBox() {
    // The handlers must see the window go while the object is still whole.
    m_pDropWnd.reset();
    if (m_hWnd)
        DestroyWindow();
}

bool CAdvComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParent, UINT nID,
                          DWORD dwExStyle) {
    m_rcCreate = rect;
    m_dwStyle = dwStyle;
    // ACS_INSET_EDIT is forced on here, whatever SetComboStyle set before.
    m_dwComboStyle |= ACS_INSET_EDIT;
    // Items are loaded before the window exists.
    LoadItemsFromResource(nID);
    m_bPrepared = true; // the items are in; creation adds the font and the edit
    // The slot that carries a child's control ID is a menu handle for a pop-up window, so 0 is
    // passed there.
    const bool popup = (dwStyle & WS_POPUP) != 0;
    return CreateEx(dwExStyle, L"", dwStyle, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, pParent ? pParent->m_hWnd : nullptr, popup ? 0 : nID,
                    kClassName);
}

int CAdvComboBox::OnCreate(CREATESTRUCTW* pcs) {
    if (CWnd::OnCreate(pcs) == -1)
        return -1;
    // The style the window actually received replaces the requested one, since it decides whether
    // an edit child is made.
    m_dwStyle = static_cast<DWORD>(pcs->style);
    Prepare();
    return 0;
}

// Used when an existing window is subclassed: the style is read from the window, and the items
// come from the string resource whose number equals the control ID.
void CAdvComboBox::PreSubclassWindow() {
    m_dwStyle = static_cast<DWORD>(GetWindowLongPtrW(m_hWnd, GWL_STYLE));
    m_bPrepared = false;
    LoadItemsFromResource(static_cast<UINT>(GetDlgCtrlID(m_hWnd)));
    Prepare();
}

// Appends to m_items without clearing. For "Red\nGreen\n" the loop pushes "Red" (end 3) and
// "Green" (end 9); then start is 10, the size, so nothing more. "Red\n\nBlue" gives "Red", an
// empty item and "Blue".
void CAdvComboBox::LoadItemsFromResource(UINT nID) {
    if (nID == 0)
        return;
    std::wstring text = LoadResString(nID);
    if (text.empty())
        return;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            // A closing line feed ends the last item; it does not start another.
            if (start < text.size())
                m_items.push_back({text.substr(start)});
            break;
        }
        m_items.push_back({text.substr(start, end - start)});
        start = end + 1;
    }
}

void CAdvComboBox::Prepare() {
    // The parent's font is used when it has one, otherwise the stock GUI font.
    HWND hParent = GetParent(m_hWnd);
    auto hFont =
        hParent ? reinterpret_cast<HFONT>(::SendMessageW(hParent, WM_GETFONT, 0, 0)) : nullptr;
    CopyFont(hFont ? hFont : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    // The first Layout places the button; the second, after the edit exists, sizes the edit.
    Layout();
    // The !m_pEdit test keeps a second Prepare from making a second edit.
    if (IsDropDownStyle(m_dwStyle) && !m_pEdit) {
        m_pEdit = std::make_unique<CAdvComboEdit>(*this);
        DWORD style = WS_CHILD | WS_VISIBLE | ((m_dwStyle & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
        // Created at 1 by 1 pixel; Layout gives it its real rectangle. On failure the object is
        // dropped, so HasEdit stays false and Paint draws the text itself.
        if (!m_pEdit->CreateControl(L"EDIT", L"", style, RECT{0, 0, 1, 1}, this, kEditId))
            m_pEdit.reset();
        else
            m_pEdit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), FALSE);
        Layout();
    }
}

// The combo keeps its own font built from the LOGFONT, so the caller keeps ownership of hFont. If
// GetObjectW fails, the previous copy stays in use.
void CAdvComboBox::CopyFont(HFONT hFont) {
    LOGFONTW lf{};
    if (hFont && GetObjectW(hFont, sizeof(lf), &lf))
        m_font.Reset(CreateFontIndirectW(&lf));
    if (HasEdit())
        m_pEdit->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), TRUE);
}

void CAdvComboBox::Layout() {
    if (!m_hWnd)
        return;
    RECT rc = GetClientRect();
    const int arrow = GetSystemMetrics(SM_CXHSCROLL);
    // The button sits inside the frame, which is two pixels wide.
    m_rcButton = {std::max(rc.left + 2, rc.right - 2 - arrow), rc.top + 2, rc.right - 2,
                  rc.bottom - 2};
    if (HasEdit()) {
        RECT edit{rc.left, rc.top, m_rcButton.left, rc.bottom};
        if (m_dwComboStyle & ACS_INSET_EDIT)
            edit = {edit.left + 3, edit.top + 4, edit.right - 2, edit.bottom - 2};
        // Clamped so a tiny combo never gives the edit a negative width or height.
        edit.right = std::max(edit.right, edit.left);
        edit.bottom = std::max(edit.bottom, edit.top);
        m_pEdit->MoveWindow(edit);
    }
}

// The drop-down goes first, then the hover timer and the edit object; m_items and the selection
// stay.
void CAdvComboBox::OnDestroy() {
    m_pDropWnd.reset();
    m_bDropped = 0;
    KillTimer(kHotTimer);
    m_pEdit.reset();
}

// ---------------------------------------------------------------- items

int CAdvComboBox::AddItem(const std::wstring& text, bool bDisabled) {
    // Items are always appended, never sorted, so the new index is the last position.
    m_items.push_back({text, bDisabled ? 1 : 0});
    return static_cast<int>(m_items.size()) - 1;
}

// Returns 1 when the flag was set. An open drop-down was given its own copy of the items when it
// opened.
int CAdvComboBox::SetItemDisabled(int nIndex, bool bDisabled) {
    if (nIndex < 0 || nIndex >= static_cast<int>(m_items.size()))
        return 0;
    m_items[static_cast<std::size_t>(nIndex)].bItemDisabled = bDisabled ? 1 : 0;
    return 1;
}

bool CAdvComboBox::IsItemDisabled(int nIndex) const {
    return nIndex >= 0 && nIndex < static_cast<int>(m_items.size()) &&
           m_items[static_cast<std::size_t>(nIndex)].bItemDisabled;
}

std::wstring CAdvComboBox::CurrentText() const {
    // With an edit the edit's text counts, since typing changes it without touching m_strText.
    return HasEdit() ? m_pEdit->GetWindowText() : m_strText;
}

void CAdvComboBox::SetTextFromItem(const std::wstring& text) {
    m_strText = text;
    if (HasEdit()) {
        m_bInEditUpdate = true; // our own text is no typing
        m_pEdit->SetWindowText(text);
        // The whole text is selected, the way a chosen item is shown.
        m_pEdit->SendMessage(EM_SETSEL, 0, -1);
        m_bInEditUpdate = false;
    }
    if (m_hWnd)
        Invalidate(false);
}

void CAdvComboBox::Notify(WORD code) {
    if (!m_hWnd)
        return;
    // The target is m_pParentWnd while it has a window, otherwise the real parent; nothing is sent
    // before creation or without a target.
    HWND target = m_pParentWnd && m_pParentWnd->m_hWnd ? m_pParentWnd->m_hWnd : GetParent(m_hWnd);
    if (!target)
        return;
    const int id = GetDlgCtrlID(m_hWnd);
    ::SendMessageW(target, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(m_hWnd));
}

void CAdvComboBox::SelectClosed(int nIndex) {
    // An out-of-range index, or the index already selected, does nothing and sends no
    // notification.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_items.size()) || nIndex == m_nCurSel)
        return;
    m_nCurSel = nIndex;
    SetTextFromItem(m_items[static_cast<std::size_t>(nIndex)].strText);
    Notify(CBN_SELENDOK);
    Notify(CBN_SELCHANGE);
}

void CAdvComboBox::SelectInList(int nIndex) {
    // Does nothing for a disabled row. The rows are those of the open list, which may be a
    // filtered subset of m_items.
    if (!m_pDropWnd || !m_pDropWnd->List().IsEnabled(nIndex))
        return;
    m_pDropWnd->SetCurSel(nIndex);
}

// ---------------------------------------------------------------- drop-down

void CAdvComboBox::ToggleDropDown() {
    if (m_pDropWnd)
        CloseDropDown(false);
    else
        OpenDropDown(m_items);
}

// Takes the items by value because the filter path passes a subset; the drop-down owns them from
// here on.
void CAdvComboBox::OpenDropDown(std::vector<AdvComboItem> items) {
    if (m_pDropWnd || !m_hWnd)
        return;
    const int count = static_cast<int>(items.size());
    auto drop = std::make_unique<CDropWnd>(*this, std::move(items), m_dwComboStyle);
    // If the current selection lies past the end of this list, row 0 is preselected; -1 stays -1.
    int sel = m_nCurSel >= count ? 0 : m_nCurSel;
    // If Open fails, the local destroys the drop-down, the combo stays closed and no CBN_DROPDOWN
    // is sent.
    if (!drop->Open(sel))
        return;
    m_pDropWnd = std::move(drop);
    m_bDropped = 1;
    // Only the button needs a redraw to show it pressed.
    InvalidateRect(m_hWnd, &m_rcButton, FALSE);
    Notify(CBN_DROPDOWN);
}

void CAdvComboBox::CloseDropDown(bool bAfterPick) {
    // A close request with nothing open is taken as the end of editing.
    if (!m_pDropWnd) {
        OnComboComplete();
        return;
    }
    // Released first: the drop-down's own handlers must not run on a
    // half-destroyed object.
    std::unique_ptr<CDropWnd> drop = std::move(m_pDropWnd);
    m_bDropped = 0;
    // Hidden before destruction, so the list vanishes at once.
    if (drop->m_hWnd)
        ::ShowWindow(drop->m_hWnd, SW_HIDE);
    drop.reset();
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, FALSE);
        // UpdateWindow repaints the face now, before the notifications below let the owner react.
        UpdateWindow();
    }
    // A pick has already sent CBN_SELENDOK, so only other closes report a cancel; CBN_CLOSEUP goes
    // out either way.
    if (!bAfterPick)
        Notify(CBN_SELENDCANCEL);
    Notify(CBN_CLOSEUP);
}

void CAdvComboBox::PickFromList(int nIndex) {
    if (!m_pDropWnd)
        return;
    // The index is into the drop-down's list, which may be filtered, not into m_items.
    const auto& list = m_pDropWnd->List().Items();
    if (nIndex < 0 || nIndex >= static_cast<int>(list.size()))
        return;
    // The text is copied because closing destroys the list it lives in.
    const std::wstring text = list[static_cast<std::size_t>(nIndex)].strText;
    m_bSelFromList = true;
    SetTextFromItem(text);
    // The selection is found in m_items by exact text, so it becomes -1 when no item matches.
    m_nCurSel = combo_rules::FindExact(m_items, text);
    // The owner sees CBN_SELENDOK, then CBN_CLOSEUP from the close, then CBN_SELCHANGE.
    Notify(CBN_SELENDOK);
    CloseDropDown(true);
    Notify(CBN_SELCHANGE);
    m_bSelFromList = false;
}

// ---------------------------------------------------------------- keys, wheel

bool CAdvComboBox::OnComboKey(UINT msg, WPARAM vk, LPARAM lParam) {
    // Only the Escape and Return characters are taken; other characters go on to the edit.
    if (msg == WM_CHAR) {
        if (vk == VK_ESCAPE) {
            OnComboCancel();
            return true;
        }
        if (vk == VK_RETURN) {
            OnComboComplete();
            return true;
        }
        return false;
    }
    if (msg != WM_KEYDOWN && msg != WM_SYSKEYDOWN)
        return false;
    // Backspace and Delete turn completion off for the edit update they cause, so deleting a
    // completed tail does not bring it straight back; any other key turns it on again.
    m_bAutoComplete = !(vk == VK_BACK || vk == VK_DELETE);
    const bool open = m_pDropWnd != nullptr;
    // Alt counts as held for a system key, when bit 29 of lParam (the context code) is set, or
    // when Alt's key state shows it down.
    const bool alt = msg == WM_SYSKEYDOWN || (lParam & (1 << 29)) || (GetKeyState(VK_MENU) < 0);
    bool consumed = true;
    switch (vk) {
    case VK_RETURN:
        // When closed, Return is not consumed; its WM_CHAR then reaches OnComboComplete.
        if (!open)
            return false;
        // The pick closes the list; the close that follows then completes,
        // as a click on an item does.
        if (int sel = m_pDropWnd->GetCurSel(); sel >= 0 && m_pDropWnd->List().IsEnabled(sel))
            SendMessage(WM_SELECTED_ITEM, static_cast<WPARAM>(sel));
        SendMessage(WM_DESTROY_DROPLIST);
        break;
    case VK_ESCAPE:
        if (open)
            CloseDropDown(false);
        else
            OnComboCancel();
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        // Open, a page is the list's visible rows, at least 1; closed, it is 10 items. With 8
        // visible rows and row 3 selected, Page Down asks MoveBy for +8 from row 3.
        const int sign = vk == VK_NEXT ? 1 : -1;
        if (open) {
            SelectInList(combo_rules::MoveBy(m_pDropWnd->List().Items(), m_pDropWnd->GetCurSel(),
                                             sign * std::max(1, m_pDropWnd->VisibleRows())));
        } else {
            SelectClosed(combo_rules::MoveBy(m_items, m_nCurSel, sign * kClosedPage));
        }
        break;
    }
    case VK_UP:
    case VK_DOWN: {
        // Alt+Up and Alt+Down toggle the list, as F4 does.
        if (alt) {
            ToggleDropDown();
            break;
        }
        const int step = vk == VK_DOWN ? 1 : -1;
        if (open)
            SelectInList(combo_rules::NextEnabled(m_pDropWnd->List().Items(),
                                                  m_pDropWnd->GetCurSel(), step));
        else
            SelectClosed(combo_rules::NextEnabled(m_items, m_nCurSel, step));
        break;
    }
    case VK_F4:
        ToggleDropDown();
        break;
    case VK_RIGHT: {
        // Right arrow is consumed only to collapse a completion: after typing "Gr" with "een" of
        // "Green" selected, the selection ends at the text's end, so the caret goes to the end.
        // Otherwise the edit moves the caret.
        consumed = false;
        if ((m_dwComboStyle & ACS_AUTOCOMPLETE) && HasEdit()) {
            DWORD start = 0, end = 0;
            // EM_GETSEL writes the selection's start and end into the two DWORDs whose addresses
            // are passed.
            m_pEdit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                 reinterpret_cast<LPARAM>(&end));
            const auto length = static_cast<DWORD>(m_pEdit->GetWindowText().size());
            if (end == length && start != end) {
                m_pEdit->SendMessage(EM_SETSEL, length, length);
                consumed = true;
            }
        }
        break;
    }
    default:
        consumed = false;
        break;
    }
    if (consumed) {
        // The handler may have destroyed us (an owner closing the editor).
        HWND hTarget = HasEdit() ? m_pEdit->m_hWnd : m_hWnd;
        if (hTarget)
            DropPendingChar(hTarget);
    }
    return consumed;
}

void CAdvComboBox::OnComboWheel(int delta) {
    // Deltas add up until a full step: two 60-unit notches from a fine-grained wheel make one 120
    // step and leave 0.
    m_nWheelDelta += delta;
    while (m_nWheelDelta >= kWheelStep || m_nWheelDelta <= -kWheelStep) {
        // A positive step scrolls the open list 3 rows up or, when closed, selects the previous
        // enabled item.
        const int step = m_nWheelDelta > 0 ? -1 : 1; // wheel up: towards the first item
        m_nWheelDelta += step * kWheelStep;
        if (m_pDropWnd)
            m_pDropWnd->SetTopIndex(m_pDropWnd->GetTopIndex() + step * kWheelRows);
        else
            SelectClosed(combo_rules::NextEnabled(m_items, m_nCurSel, step));
    }
}

// ---------------------------------------------------------------- edit child

void CAdvComboBox::OnEditUpdate() {
    // m_bInEditUpdate keeps text set by SetTextFromItem or by completion from being handled as
    // typing.
    if (m_bInEditUpdate || !HasEdit())
        return;
    const std::wstring typed = m_pEdit->GetWindowText();
    if ((m_dwComboStyle & ACS_AUTOCOMPLETE) && m_bAutoComplete) {
        // If FirstWithPrefix finds "Green" for the typed "Gr", the edit shows "Green" with
        // characters 2 to 5 selected, so further typing overwrites the completed part.
        int found = combo_rules::FirstWithPrefix(m_items, typed);
        if (found >= 0) {
            const std::wstring& full = m_items[static_cast<std::size_t>(found)].strText;
            if (full != typed) {
                m_bInEditUpdate = true;
                m_pEdit->SetWindowText(full);
                m_pEdit->SendMessage(EM_SETSEL, typed.size(), full.size());
                m_bInEditUpdate = false;
            }
        }
    }
    // Empty text leaves any open list as it is.
    if ((m_dwComboStyle & ACS_FILTER_LIST) && !typed.empty()) {
        std::vector<AdvComboItem> matching = combo_rules::WithPrefix(m_items, typed);
        if (m_pDropWnd && m_pDropWnd->List().Items().size() != matching.size()) {
            // A shorter or longer list replaces the open one without the
            // user having closed anything.
            m_pDropWnd.reset();
            // This reset sends none of CloseDropDown's notifications.
            m_bDropped = 0;
        }
        // A list opens only for two or more matches; a single match leaves it closed.
        if (matching.size() >= 2 && !m_pDropWnd)
            OpenDropDown(std::move(matching));
    }
    // CBN_EDITUPDATE is held back while a list is open.
    if (!m_pDropWnd)
        Notify(CBN_EDITUPDATE);
}

void CAdvComboBox::OnEditSetFocus() {
    m_bHasFocus = true;
    // m_bFocusSent makes moving between the combo's own windows one visit, so CBN_SETFOCUS goes
    // out once until a real focus loss clears it.
    if (!m_bFocusSent) {
        m_bFocusSent = true;
        Notify(CBN_SETFOCUS);
    }
}

// Counts the combo, its children, and the open drop-down with its children.
bool CAdvComboBox::IsOwnWindow(HWND hWnd) const {
    if (!hWnd)
        return false;
    if (hWnd == m_hWnd || IsChild(m_hWnd, hWnd))
        return true;
    HWND drop = m_pDropWnd ? m_pDropWnd->m_hWnd : nullptr;
    return drop && (hWnd == drop || IsChild(drop, hWnd));
}

void CAdvComboBox::OnEditKillFocus(HWND hNewFocus) {
    m_bHasFocus = false;
    // Focus moving to one of the combo's own windows, or any loss while the list is open, sends
    // nothing and keeps the visit going.
    if (IsOwnWindow(hNewFocus) || m_pDropWnd)
        return;
    m_bFocusSent = false; // the next visit is a new one
    Notify(CBN_KILLFOCUS);
    Notify(CBN_SELENDCANCEL);
}

// ---------------------------------------------------------------- painting

void CAdvComboBox::Paint(HDC hDC) {
    const RECT rc = GetClientRect();
    const bool enabled = IsWindowEnabled(m_hWnd) != FALSE;
    // The face is filled with the window colour, or the button-face colour when disabled; frame
    // and button are then themed when a COMBOBOX theme opens, and classic otherwise.
    FillSolidRect(hDC, rc, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    CThemeData theme(m_hWnd, L"COMBOBOX");
    if (theme) {
        const ThemeFunctions& api = CVisualStyles::Api();
        COLORREF border = 0;
        if (SUCCEEDED(
                api.GetThemeColor(theme.Get(), CP_BORDER, CBB_NORMAL, TMT_BORDERCOLOR, &border))) {
            CBrushHandle brush(CreateSolidBrush(border));
            FrameRect(hDC, &rc, brush.Get());
        }
        COLORREF fill = 0;
        if (!enabled && SUCCEEDED(api.GetThemeColor(theme.Get(), CP_BORDER, CBB_DISABLED,
                                                    TMT_FILLCOLOR, &fill)))
            FillSolidRect(hDC, {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, fill);
        // An open list shows the button pressed even when it is disabled or hot; after that,
        // disabled wins over hot.
        const int state = m_bDropped     ? CBXS_PRESSED
                          : !enabled     ? CBXS_DISABLED
                          : m_bHotButton ? CBXS_HOT
                                         : CBXS_NORMAL;
        api.DrawThemeBackground(theme.Get(), hDC, CP_DROPDOWNBUTTON, state, &m_rcButton, nullptr);
    } else {
        RECT frame = rc;
        DrawEdge(hDC, &frame, EDGE_SUNKEN, BF_RECT);
        RECT button = m_rcButton;
        UINT state = DFCS_SCROLLDOWN;
        if (m_bDropped)
            state |= DFCS_PUSHED | DFCS_FLAT;
        if (!enabled)
            state |= DFCS_INACTIVE;
        DrawFrameControl(hDC, &button, DFC_SCROLL, state);
    }
    // With an edit child the edit draws the text itself.
    if (HasEdit())
        return;
    RECT text{rc.left + 2, rc.top + 2, m_rcButton.left, rc.bottom - 2};
    // Inside the 2-pixel frame, left of the button, then 2 more pixels in: a 120 by 24 face with
    // the button at 101 gives {4,4,99,20}.
    text = {text.left + 2, text.top + 2, text.right - 2, text.bottom - 2};
    COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    // Focused and closed, the text shows as selected.
    if (m_bHasFocus && !m_bDropped && enabled) {
        FillSolidRect(hDC, text, GetSysColor(COLOR_HIGHLIGHT));
        ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    CSelectObject font(hDC, m_font.Get());
    SetBkMode(hDC, TRANSPARENT);
    SetTextColor(hDC, ink);
    RECT inner{text.left + 1, text.top, text.right, text.bottom};
    // DT_NOPREFIX keeps '&' as a plain character; text too long ends in an ellipsis.
    DrawTextW(hDC, m_strText.c_str(), static_cast<int>(m_strText.size()), &inner,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// The 50 ms timer runs only while the pointer is over the button, because no WM_MOUSEMOVE arrives
// once the pointer has left the window.
void CAdvComboBox::UpdateHot(POINT pt) {
    const bool hot = PtInRect(&m_rcButton, pt) != FALSE;
    if (hot == m_bHotButton)
        return;
    m_bHotButton = hot;
    InvalidateRect(m_hWnd, &m_rcButton, FALSE);
    if (hot)
        SetTimer(kHotTimer, 50);
    else
        KillTimer(kHotTimer);
}

void CAdvComboBox::OnTimer(UINT_PTR nIDEvent) {
    // Other timers get default handling.
    if (nIDEvent != kHotTimer) {
        Default();
        return;
    }
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(m_hWnd, &pt);
    // When another window covers that point, (-1,-1) is passed, which lies outside the button
    // since its left edge is at least 2.
    if (WindowFromPoint([&] {
            POINT s = pt;
            ClientToScreen(m_hWnd, &s);
            return s;
        }()) != m_hWnd)
        pt = {-1, -1};
    UpdateHot(pt);
}

// ---------------------------------------------------------------- messages

LRESULT CAdvComboBox::OnComboMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    // handled turns false only for messages outside this list, so WindowProc goes on to painting
    // and the other cases.
    handled = true;
    const int count = static_cast<int>(m_items.size());
    const int index = static_cast<int>(wParam);
    switch (msg) {
    case CB_ADDSTRING:
        // A null string adds an empty item; the return is the new index.
        return AddItem(lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"");
    case CB_SETCURSEL:
        // -1 clears the selection and the text, and returns -1.
        if (index == -1) {
            m_nCurSel = -1;
            SetTextFromItem(L"");
            return -1;
        }
        // With no items yet, the index is stored as given while -1 is still returned.
        if (count == 0) {
            m_nCurSel = index;
            return -1;
        }
        if (index < 0 || index >= count)
            return -1;
        m_nCurSel = index;
        SetTextFromItem(m_items[static_cast<std::size_t>(index)].strText);
        return index;
    case CB_GETCURSEL:
        // The selection is worked out from the shown text, so typed text that matches no item
        // gives -1 even when m_nCurSel is set.
        return combo_rules::FindExact(m_items, CurrentText());
    case CB_SELECTSTRING: {
        if (!lParam)
            return -1;
        // The search starts at wParam, a negative start counts as 0; a hit goes through
        // CB_SETCURSEL, which sets the text and the return value.
        int found = combo_rules::FindExact(m_items, reinterpret_cast<const wchar_t*>(lParam),
                                           std::max(index, 0));
        return found < 0 ? -1 : SendMessage(CB_SETCURSEL, static_cast<WPARAM>(found));
    }
    case CB_GETCOUNT:
        return count;
    case CB_RESETCONTENT:
        // The open list holds copies, but they would stand for items that
        // are gone.
        if (m_pDropWnd)
            CloseDropDown(false);
        m_items.clear();
        m_nCurSel = -1;
        SetTextFromItem(L"");
        return CB_OKAY;
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
        // For CB_GETLBTEXT the caller's buffer must hold the text and its terminator; both
        // messages return the length plus one.
        if (index < 0 || index >= count)
            return -1;
        const std::wstring& text = m_items[static_cast<std::size_t>(index)].strText;
        if (msg == CB_GETLBTEXT && lParam) {
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            std::copy(text.begin(), text.end(), out);
            out[text.size()] = L'\0';
        }
        return static_cast<LRESULT>(text.size()) + 1;
    }
    case CB_GETTOPINDEX:
        // The top index exists only while the list is open; closed, both return -1.
        return m_pDropWnd ? m_pDropWnd->GetTopIndex() : -1;
    case CB_SETTOPINDEX:
        return m_pDropWnd ? m_pDropWnd->SetTopIndex(index) : -1;
    case WM_SELECTED_ITEM:
        PickFromList(index);
        return 0;
    case WM_DESTROY_DROPLIST:
        CloseDropDown(false);
        return 0;
    case WM_ON_DROPDOWN_BUTTON:
        ToggleDropDown();
        return 0;
    default:
        handled = false;
        return 0;
    }
}

LRESULT CAdvComboBox::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    // Combo messages are answered before the painting code or any other case sees them.
    LRESULT result = OnComboMessage(msg, wParam, lParam, handled);
    if (handled)
        return result;
    // The face is drawn off screen and copied once, so it never flickers.
    if (HandleOffscreenPaint(
            m_hWnd, msg, wParam, [this](HDC hDC) { Paint(hDC); }, result))
        return result;
    switch (msg) {
    case WM_SIZE:
        // Resizing moves the button and the edit, then redraws.
        Layout();
        Invalidate(false);
        return 0;
    case WM_ENABLE:
        if (HasEdit())
            EnableWindow(m_pEdit->m_hWnd, wParam != 0);
        Invalidate(false);
        return 0;
    case WM_SETFONT:
        // The font is copied, so the caller keeps ownership of wParam; LOWORD(lParam) asks for a
        // redraw.
        CopyFont(reinterpret_cast<HFONT>(wParam));
        if (LOWORD(lParam))
            Invalidate(false);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_font.Get());
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(CurrentText().size());
    case WM_GETTEXT: {
        // wParam is the buffer size in characters, terminator included: size 4 with the text
        // "Green" copies "Gre" and returns 3.
        if (!lParam || wParam == 0)
            return 0;
        std::wstring text = CurrentText();
        std::size_t n = std::min<std::size_t>(text.size(), wParam - 1);
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::copy_n(text.begin(), n, out);
        out[n] = L'\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETDLGCODE:
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
        // The combo hands focus to its edit, whose own handler sends CBN_SETFOCUS.
        if (HasEdit()) {
            ::SetFocus(m_pEdit->m_hWnd);
            return 0;
        }
        m_bHasFocus = true;
        Invalidate(false);
        Notify(CBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        m_bHasFocus = false;
        if (m_hWnd)
            Invalidate(false);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
        if (OnComboKey(msg, wParam, lParam))
            return 0;
        return Default();
    case WM_MOUSEWHEEL:
        OnComboWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        ::SetFocus(HasEdit() ? m_pEdit->m_hWnd : m_hWnd);
        if (!m_hWnd || !IsWindowEnabled(m_hWnd))
            return 0;
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Without an edit the whole face acts as the button; with one, only m_rcButton does, and
        // other clicks do nothing here.
        if (!HasEdit() || PtInRect(&m_rcButton, pt))
            ToggleDropDown();
        return 0;
    }
    case WM_MOUSEMOVE:
        // Hot tracking starts here; the hover timer notices when the pointer leaves.
        UpdateHot({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return Default();
    case WM_COMMAND:
        if (HasEdit() && reinterpret_cast<HWND>(lParam) == m_pEdit->m_hWnd) {
            // EN_UPDATE arrives before the edit repaints, so completion can replace the text
            // before it shows. CBN_EDITCHANGE is held back while a list is open or during the
            // combo's own text changes.
            if (HIWORD(wParam) == EN_UPDATE)
                OnEditUpdate();
            else if (HIWORD(wParam) == EN_CHANGE && !m_pDropWnd && !m_bInEditUpdate)
                Notify(CBN_EDITCHANGE);
            return 0;
        }
        break;
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
