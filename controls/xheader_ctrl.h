#pragma once
// The column header of CXListCtrl, painted by the control itself: a flat
// button-face strip with two-tone dividers, per item an image (or a built-in
// 13 x 13 check box when the header has no image list) at the left, an
// optional bitmap at the right and the text with an end ellipsis. The list
// control uses the check box of an item as the check-all box of its column.
// To a screen reader its items are column headers, a check-all box a check
// box that is checked while every row is.
#include "framework/accessible.h"
#include "framework/wnd.h"

#include <windows.h>

#include <commctrl.h>

class CXHeaderCtrl : public CWnd, public CAccessibleTree {
public:
    CXHeaderCtrl();
    ~CXHeaderCtrl() override;

    // Owner-drawn items are left blank: their owner paints nothing here.
    virtual void DrawItem(DRAWITEMSTRUCT* pDrawItemStruct);
    // Draws one item's content into `rect` (already inset by m_nImageSpacing
    // on both sides) on `hDC`.
    virtual void DrawItemContent(HDC hDC, RECT rect, HDITEMW* pItem);

    // Paints the whole header on `hDC` as WM_PAINT does (through a CXMemDC
    // when m_bDoubleBuffer is set); also answers WM_PRINTCLIENT.
    void Paint(HDC hDC);
    int GetSpacing() const { return m_nImageSpacing; }
    SIZE GetImageSize() const { return m_sizeImage; }
    int GetItemCount() const;
    // Reloads the button colours (on WM_SYSCOLORCHANGE).
    void LoadColors();
    // Tells the owner the item was clicked, as a click on it does.
    void ClickItem(int nItem);

    // ---- Screen readers: node 0 the header, node i + 1 item i ----
    std::vector<int> AccChildren(int node) const override;
    bool AccProps(int node, CAccProps& props) const override;
    bool AccDoDefault(int node) override;
    int AccParent(int node) const override { return node > 0 ? 0 : -1; }
    // Name of a check-all box whose item has no text.
    static constexpr const wchar_t* kCheckAllName = L"Check all";

    int m_nTextFormat = -1; // DT_* alignment of item text; -1: from the item's format
    COLORREF m_clrItemText; // button text at construction, never refreshed
    int m_bDividers = 1;
    int m_bDoubleBuffer = 1;
    int m_nImageSpacing = 6;
    SIZE m_sizeImage{0, 0};
    COLORREF m_clrBtnHighlight = 0;
    COLORREF m_clrBtnShadow = 0;
    COLORREF m_clrBtnFace = 0;
    COLORREF m_clrBtnText = 0;

    // Counts the messages that may change items (insert, delete, set), so an
    // owner can keep what it read from the items until the count moves.
    unsigned m_nItemVersion = 1;

    // Geometry of the built-in check box, shared with the list's check-box cells.
    static constexpr int kBoxSize = 13;
    // The sort arrow of an item with HDF_SORTUP or HDF_SORTDOWN: a solid
    // triangle in the text colour at the right of the item's content, its
    // point up (smallest first) or down, in the middle of the item's height.
    static constexpr int kSortArrowWidth = 9;
    static constexpr int kSortArrowHeight = 5;
    // Where the arrow lies for content rectangle `content` (the item's
    // rectangle inset by the image spacing on both sides).
    static RECT SortArrowRect(const RECT& content);
    static constexpr COLORREF kBoxFrame = RGB(51, 102, 153);
    static constexpr COLORREF kTick = RGB(51, 153, 51);
    // The tick inside a box whose top-left corner is (left, top): seven
    // three-pixel vertical strokes, drawn with the pen selected in `hDC`.
    static void DrawTick(HDC hDC, int left, int top);

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    CAccessibleHost m_access{*this};
};
