#pragma once
// What the program does when a run of downloads has ended by itself (not by
// Stop), and the window that counts down to it: the action never happens
// without a visible chance to stop it.
#include "framework/dialog.h"

#include <string>

enum class RunEndAction { Nothing, Close, Sleep, ShutDown };

// Counts down from the given seconds, one a second, and then ends with IDOK
// (the action goes ahead). Cancel, Esc and Enter end it with IDCANCEL: the
// default button is Cancel, since a key pressed by chance must never be the
// one that shuts the computer down.
class CRunEndDlg : public CDialog {
public:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr int kSeconds = 30;

    explicit CRunEndDlg(RunEndAction action, int seconds = kSeconds, CWnd* pParent = nullptr);

    // The window's line with `secondsLeft` to go.
    static std::wstring CountdownText(RunEndAction action, int secondsLeft);

protected:
    bool OnInitDialog() override;
    void OnOK() override { EndDialog(IDCANCEL); }
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    void ShowCountdown();
    // Wide enough for its line, which never wraps (unless the screen is
    // narrower), with Cancel kept in the middle.
    void FitToText();
    RunEndAction m_action;
    int m_nLeft;
};
