/*
 * Shows the countdown before the run-end action. OnInitDialog writes the first line, widens the
 * window to fit it, starts a one-second timer, and raises the window above others with focus on
 * Cancel. Each tick lowers m_nLeft and rewrites the line through CountdownText; when it reaches
 * zero, the dialog ends with IDOK.
 */
#include "ui/run_end_dlg.h"

#include "res/resource.h"

#include <algorithm>

CRunEndDlg::CRunEndDlg(RunEndAction action, int seconds, CWnd* pParent)
    : CDialog(IDD_RUN_END, pParent), m_action(action), m_nLeft(seconds) {}

std::wstring CRunEndDlg::CountdownText(RunEndAction action, int secondsLeft) {
    const std::wstring in =
        std::to_wstring(secondsLeft) + (secondsLeft == 1 ? L" second" : L" seconds");
    // With 1 the count reads "1 second" and with 2 "2 seconds"; Nothing falls through to the line
    // without a count.
    switch (action) {
    case RunEndAction::Close:
        return L"The downloads have ended. Torvane Brenlow closes in " + in + L".";
    case RunEndAction::Sleep:
        return L"The downloads have ended. The computer goes to sleep in " + in + L".";
    case RunEndAction::ShutDown:
        return L"The downloads have ended. The computer shuts down in " + in + L".";
    case RunEndAction::Nothing:
        break;
    }
    return L"The downloads have ended.";
}

void CRunEndDlg::FitToText() {
    HWND text = GetDlgItem(IDC_RUN_END_TEXT);
    HWND cancel = GetDlgItem(IDCANCEL);
    if (!text || !cancel)
        return;
    // The first line shown is the longest: the count only gets shorter.
    const std::wstring longest = CountdownText(m_action, m_nLeft);
    RECT need{};
    if (HDC dc = ::GetDC(text)) {
        HGDIOBJ old =
            ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(text, WM_GETFONT, 0, 0)));
        ::DrawTextW(dc, longest.c_str(), static_cast<int>(longest.size()), &need,
                    DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        ::SelectObject(dc, old);
        ::ReleaseDC(text, dc);
    }
    RECT textRc, cancelRc, window;
    ::GetWindowRect(text, &textRc);
    ::GetWindowRect(cancel, &cancelRc);
    ::GetWindowRect(m_hWnd, &window);
    // Measured width plus 2 pixels minus the label's current width: a 400-pixel line in a
    // 300-pixel label grows everything by 102.
    int grow = need.right + 2 - (textRc.right - textRc.left);
    // Never past the screen: a line longer than that wraps after all.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    // Without monitor information the work area is taken as the window itself, so the cap below
    // becomes 0 and nothing is resized.
    if (!GetMonitorInfoW(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &mi))
        mi.rcWork = window;
    // The growth is capped at the spare width of the work area.
    grow = std::min<int>(grow, (mi.rcWork.right - mi.rcWork.left) - (window.right - window.left));
    if (grow <= 0)
        return;
    // The child windows are placed in client coordinates, while GetWindowRect gave screen ones.
    auto toClient = [this](RECT rc) {
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rc), 2);
        return rc;
    };
    const RECT t = toClient(textRc), c = toClient(cancelRc);
    ::SetWindowPos(text, nullptr, 0, 0, t.right - t.left + grow, t.bottom - t.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(cancel, nullptr, c.left + grow / 2, c.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Wider on both sides, so it stays where it was centred.
    const int width = window.right - window.left + grow;
    // The window moves left by half the growth and is kept inside the work area; the max keeps the
    // clamp's range valid when the window is wider than the work area.
    const int left = std::clamp<int>(window.left - grow / 2, mi.rcWork.left,
                                     std::max<int>(mi.rcWork.left, mi.rcWork.right - width));
    ::SetWindowPos(m_hWnd, nullptr, left, window.top, width, window.bottom - window.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CRunEndDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowCountdown();
    FitToText();
    SetTimer(kTimerId, 1000);
    // Over whatever the user is doing: the computer is often left alone for
    // this, but someone at it must see the countdown.
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetFocus(GetDlgItem(IDCANCEL));
    // False, because the focus has already been put on Cancel and must not be moved.
    return false;
}

void CRunEndDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimerId) {
        Default();
        return;
    }
    // Starting from 30, the thirtieth tick reaches 0; the timer is killed first, so no tick
    // arrives after the dialog has ended.
    if (--m_nLeft <= 0) {
        KillTimer(kTimerId);
        EndDialog(IDOK);
        return;
    }
    ShowCountdown();
}

void CRunEndDlg::ShowCountdown() {
    ::SetWindowTextW(GetDlgItem(IDC_RUN_END_TEXT), CountdownText(m_action, m_nLeft).c_str());
}
