#pragma once
// The ribbon bar's tooltip: a command's title in bold with its prompt below,
// or the title alone, drawn by the bar itself so that both lines sit inside
// the tip at every DPI and nothing is reserved for a part that is empty. It is
// in the system's tooltip colours, and never takes the focus.
#include "framework/wnd.h"

#include <string>

class CRibbonBar;

class CRibbonToolTip : public CWnd {
public:
    explicit CRibbonToolTip(const CRibbonBar& bar) : m_bar(bar) {}
    ~CRibbonToolTip() override;

    // Shows the tip with its top left at `ptScreen` (kept on that monitor).
    void Show(POINT ptScreen, const std::wstring& title, const std::wstring& description);
    void Hide();
    bool IsShown() const { return m_hWnd && IsWindowVisible(m_hWnd); }
    const std::wstring& GetTitle() const { return m_strTitle; }
    const std::wstring& GetDescription() const { return m_strDescription; }

    // Where the title and the description go, and the tip's size.
    struct Layout {
        SIZE size{};
        RECT title{}, description{};
    };
    Layout Measure() const;
    void Draw(HDC hdc) const;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    const CRibbonBar& m_bar;
    std::wstring m_strTitle, m_strDescription;
};
