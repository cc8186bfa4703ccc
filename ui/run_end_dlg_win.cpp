#include "ui/run_end_dlg.h"

#include "res/resource.h"

CRunEndDlg::CRunEndDlg(RunEndAction action, int seconds, CWnd* pParent)
    : CDialog(IDD_RUN_END, pParent), m_action(action), m_nLeft(seconds) {}

std::wstring CRunEndDlg::CountdownText(RunEndAction action, int secondsLeft) {
    const std::wstring in =
        std::to_wstring(secondsLeft) + (secondsLeft == 1 ? L" second" : L" seconds");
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

bool CRunEndDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowCountdown();
    SetTimer(kTimerId, 1000);
    // Over whatever the user is doing: the computer is often left alone for
    // this, but someone at it must see the countdown.
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetFocus(GetDlgItem(IDCANCEL));
    return false;
}

void CRunEndDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kTimerId) {
        Default();
        return;
    }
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
