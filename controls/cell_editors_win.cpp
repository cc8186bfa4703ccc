/*
 * Runs the in-place cell editors of a list control and tells the list when an edit ends. CXCombo
 * reports focus loss to the list. CXEdit is set up when it is subclassed: it takes the list's
 * font, the initial text with all of it selected, the focus and the mouse capture. It then ends on
 * Enter, Escape, a press outside itself or focus loss. m_bEndSent lets only the first of these
 * reach the list.
 */
#include "controls/cell_editors.h"

#include "controls/drop_wnd.h"
#include "controls/xlist_messages.h"
#include "framework/gdi.h"

namespace {
// Sends nothing when the list pointer is null, has no handle or its window is already destroyed;
// both message parameters are zero.
void SendToList(const CWnd* pList, UINT msg) {
    if (pList && pList->m_hWnd && IsWindow(pList->m_hWnd))
        ::SendMessageW(pList->m_hWnd, msg, 0, 0);
}
} // namespace

// ---------------------------------------------------------------- CXCombo

void CXCombo::OnComboCancel() {
    SendToList(m_pListCtrl, WM_XCOMBOLIST_VK_ESCAPE);
}

void CXCombo::OnComboComplete() {
    SendToList(m_pListCtrl, WM_XCOMBOLIST_COMPLETE);
}

LRESULT CXCombo::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Default handling runs first. The list then always gets the escape message, and also the
    // complete message unless focus moved into this combo's own drop-down window.
    if (msg == WM_KILLFOCUS) {
        LRESULT r = CAdvComboBox::WindowProc(msg, wParam, lParam);
        OnComboCancel();
        // For WM_KILLFOCUS, wParam is the window gaining focus and may be null, which counts as
        // leaving for the complete message.
        HWND hNew = reinterpret_cast<HWND>(wParam);
        HWND hDrop = GetDropWnd() ? GetDropWnd()->m_hWnd : nullptr;
        if (!hNew || hNew != hDrop)
            OnComboComplete();
        return r;
    }
    return CAdvComboBox::WindowProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------- CXEdit

void CXEdit::PreSubclassWindow() {
    // Without a live list the font comes from the parent window, and m_pListCtrl is nulled, so the
    // WM_CHAR branch and SendEnd send nothing later.
    if (!m_pListCtrl || !m_pListCtrl->m_hWnd) {
        HWND hParent = GetParent(m_hWnd);
        m_pListCtrl = nullptr;
        if (hParent)
            SendMessage(WM_SETFONT, ::SendMessageW(hParent, WM_GETFONT, 0, 0), TRUE);
    } else {
        SendMessage(WM_SETFONT, m_pListCtrl->SendMessage(WM_GETFONT), TRUE);
    }
    SetWindowText(m_strInitial);
    SendMessage(EM_SETSEL, 0, -1);
    SendMessage(EM_SCROLLCARET);
    ::SetFocus(m_hWnd);
    // Capture routes presses outside the editor to WM_LBUTTONDOWN below, where they end the edit.
    SetCapture(m_hWnd);
}

// At most one end message per editor: the flag is set even when no list could be reached, so no
// later end reaches the list either.
void CXEdit::SendEnd(UINT msg) {
    if (!m_bEndSent && m_pListCtrl && m_pListCtrl->m_hWnd && IsWindow(m_pListCtrl->m_hWnd)) {
        m_bEndSent = 1;
        ::SendMessageW(m_pListCtrl->m_hWnd, msg, 0, 0);
    }
    m_bEndSent = 1;
}

LRESULT CXEdit::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            HWND self = m_hWnd;
            MSG pending;
            // Drops the WM_CHAR already queued for this Enter or Escape, so the edit control never
            // receives the character.
            while (PeekMessageW(&pending, self, WM_CHAR, WM_CHAR, PM_REMOVE)) {
            }
            SendEnd(wParam == VK_RETURN ? WM_XEDIT_KILL_FOCUS : WM_XEDIT_VK_ESCAPE);
            return 0;
        }
        break;
    case WM_CHAR:
        if (m_pListCtrl && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
            SendEnd(wParam == VK_RETURN ? WM_XEDIT_KILL_FOCUS : WM_XEDIT_VK_ESCAPE);
            return 0;
        }
        break;
    case WM_GETDLGCODE:
        // DLGC_WANTALLKEYS keeps a dialog from taking Enter and Escape for its default and cancel
        // buttons.
        return Default() | DLGC_WANTALLKEYS;
    case WM_LBUTTONDOWN: {
        // The editor holds the mouse: a press beyond it is the user
        // leaving the field.
        POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        // The coordinates are sign-extended through short, so a press left of or above the editor
        // is negative and falls outside; for example, x arriving as 0xFFFB becomes -5.
        RECT rc = GetClientRect();
        if (!PtInRect(&rc, pt)) {
            SendEnd(WM_XEDIT_KILL_FOCUS);
            return 0;
        }
        break;
    }
    case WM_KILLFOCUS: {
        // The edit finishes its own focus loss before the list is told.
        LRESULT r = Default();
        SendEnd(WM_XEDIT_KILL_FOCUS);
        return r;
    }
    case WM_DESTROY:
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        return Default();
    case WM_PAINT: {
        RECT rc = GetClientRect();
        {
            CClientDC dc(m_hWnd);
            FillSolidRect(dc, {rc.left, rc.top, rc.right + 2, rc.bottom},
                          GetSysColor(COLOR_WINDOW));
        }
        // The frame is drawn after the edit's own paint so the paint cannot cover it; the hollow
        // brush leaves the text inside untouched.
        LRESULT r = Default();
        CClientDC dc(m_hWnd);
        CPenHandle pen(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_INACTIVECAPTION)));
        CSelectObject selectPen(dc, pen.Get());
        CSelectObject selectBrush(dc, GetStockObject(HOLLOW_BRUSH));
        Rectangle(dc, -1, -1, rc.right + 2, rc.bottom - 1);
        return r;
    }
    default:
        break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}
