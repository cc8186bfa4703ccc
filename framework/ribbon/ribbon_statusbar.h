#pragma once
// The status bar of a ribbon frame: a dark strip whose main area holds panes
// from the left and whose extended area holds panes at the right end. A pane
// is as wide as the text it was added with; later texts are drawn in that
// room. While the frame shows a command's prompt (a menu item is highlighted),
// the prompt covers the main area. Its sizes come with the bar's geometry, in
// ribbon_layout.h (ribbon_layout.cpp also decides which of the bar's panels fold).
// The main area ends where the extended one starts, and the main area's
// panes win the room first: when the bar cannot hold both, the extended area
// gives way (its panes are cut at the right end) down to nothing, and only a
// main area wider than the whole bar is cut.
// Screen readers get each visible pane as a text (accessible.h).
#include "framework/accessible.h"
#include "framework/gdi.h"
#include "framework/ribbon/ribbon_layout.h"
#include "framework/wnd.h"

#include <memory>
#include <string>
#include <vector>

class CFrameWnd;
class CFrameWndEx;

class CRibbonStatusBarPane {
public:
    CRibbonStatusBarPane(UINT nID, std::wstring text, bool bIsStatic = true)
        : m_nID(nID), m_strText(std::move(text)), m_bStatic(bIsStatic) {}
    UINT GetID() const { return m_nID; }
    const std::wstring& GetText() const { return m_strText; }
    void SetText(const std::wstring& text) { m_strText = text; }
    const std::wstring& GetLabel() const { return m_strLabel; }
    bool IsStatic() const { return m_bStatic; }
    bool IsVisible() const { return m_bVisible; }
    // Set by the bar as it takes the pane.
    void SetLabel(const std::wstring& label) { m_strLabel = label; }
    void SetVisible(bool bVisible) { m_bVisible = bVisible; }
    // The text the pane's width is measured from, at any DPI: the text it was
    // added with, until the bar fits the pane to a later one.
    const std::wstring& GetWidthText() const { return m_strWidthText; }
    // Takes the text shown now as the width text; false when it already was.
    bool FitWidthToText() { return SetWidthText(m_strText); }
    // Takes `text` as the width text; false when it already was.
    bool SetWidthText(const std::wstring& text) {
        if (m_strWidthText == text)
            return false;
        m_strWidthText = text;
        return true;
    }

private:
    UINT m_nID;
    std::wstring m_strText, m_strLabel;
    bool m_bStatic;
    bool m_bVisible = true;
    std::wstring m_strWidthText; // the text its width is measured from, at any DPI
};

class CRibbonStatusBar : public CWnd, public CAccessibleTree {
public:
    static constexpr UINT kDefaultID = 59393;

    CRibbonStatusBar() = default;
    ~CRibbonStatusBar() override;

    // A visible child at the bottom of `pFrame`.
    bool Create(CFrameWnd* pFrame, UINT nID = kDefaultID);
    CRibbonStatusBarPane* AddElement(std::unique_ptr<CRibbonStatusBarPane> pane,
                                     const std::wstring& label, bool bVisible = true);
    CRibbonStatusBarPane* AddExtendedElement(std::unique_ptr<CRibbonStatusBarPane> pane,
                                             const std::wstring& label, bool bVisible = true);
    CRibbonStatusBarPane* FindElement(UINT nID) const;
    // Shortcuts by id: false / empty when there is no such pane.
    bool SetPaneText(UINT nID, const std::wstring& text);
    std::wstring GetPaneText(UINT nID) const;
    // Makes pane `nID` as wide as the text it shows now (instead of the text
    // it was added with), for a pane whose texts differ much in length;
    // false when there is no such pane.
    bool FitPaneToText(UINT nID);
    // Makes pane `nID` as wide as `text`, whatever it shows (a clock as wide
    // as its widest time); false when there is no such pane.
    bool SetPaneWidthText(UINT nID, const std::wstring& text);
    // The prompt over the main area; empty brings the panes back.
    void SetMessageText(const std::wstring& text);
    const std::wstring& GetMessageText() const { return m_strMessage; }

    void SetDpi(int dpi);
    int GetDpi() const { return m_nDpi; }
    int GetHeight() const { return CRibbonMetrics::ForDpi(m_nDpi).statusHeight; }
    // Client rectangle of pane `nID` at the current size (empty when none).
    RECT GetPaneRect(UINT nID) const;
    // The left end of the extended area.
    int GetExtendedLeft() const;
    void Draw(HDC hdc) const;

    // Node 0 is the bar, node i its i-th visible pane, main area first.
    std::vector<int> AccChildren(int node) const override;
    bool AccProps(int node, CAccProps& props) const override;
    bool AccDoDefault(int) override { return false; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    using PaneList = std::vector<std::unique_ptr<CRibbonStatusBarPane>>;
    // Both areas take panes the same way; only the list differs.
    CRibbonStatusBarPane* AddTo(PaneList& area, std::unique_ptr<CRibbonStatusBarPane> pane,
                                const std::wstring& label, bool bVisible);
    int PaneWidth(const CRibbonStatusBarPane& pane) const;
    int TextWidthOf(const std::wstring& text) const;
    std::vector<const CRibbonStatusBarPane*> VisiblePanes() const;
    PaneList m_main, m_extended;
    std::wstring m_strMessage;
    CFrameWndEx* m_pFrame = nullptr;
    int m_nDpi = 96;
    CFontHandle m_font;
    CAccessibleHost m_access{*this};
};
