// Cell drawing of CXListCtrl, from its reflected custom-draw notification.
#include "controls/xlist_ctrl.h"
#include "framework/gdi.h"

#include <algorithm>

namespace {

// A rectangle counts as empty when its width or height is zero or negative; for example, left 5
// and right 5 gives nothing to draw.
bool IsEmpty(const RECT& rc) {
    return rc.right <= rc.left || rc.bottom <= rc.top;
}

// Longest cell text drawn; more would not fit any window.
constexpr int kDrawTextMax = 1024;

} // namespace

// Handles the control's custom-draw notification in stages. At prepaint it caches this paint's
// state in m_paint: focus, style flags, header alignments, column x-ranges taken from the top row,
// the clip box and the image list. At item prepaint it uses that cache to draw the whole row
// itself. If the cache has no columns, it falls back to one notification per subitem.
LRESULT CXListCtrl::OnCustomDraw(NMLVCUSTOMDRAW& cd) {
    const DWORD stage = cd.nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT) {
        const XListView view = View();
        m_paint.bFocus = ::GetFocus() == m_hWnd;
        m_paint.bFullRow = (GetExtendedStyle() & LVS_EX_FULLROWSELECT) != 0;
        m_paint.bShowSelAlways = (GetWindowLongW(m_hWnd, GWL_STYLE) & LVS_SHOWSELALWAYS) != 0;
        m_paint.nItem = -1;
        const int columns = GetColumnCount();
        // Negative column counts are clamped to zero so the size_t conversion cannot turn them
        // into a huge size.
        m_paint.headerFormat.assign(static_cast<std::size_t>(std::max(columns, 0)), 0);
        for (int c = 0; c < columns; ++c)
            view.HeaderItemFormat(c, m_paint.headerFormat[static_cast<std::size_t>(c)]);
        m_paint.columnX.clear();
        m_paint.nTop = view.TopIndex();
        // What this paint shows is what later changes are measured against.
        m_nShownTop = m_paint.nTop;
        m_nShownCount = view.CountPerPage();
        m_bShownKnown = true;
        for (int c = 0; c < columns; ++c) {
            RECT rc;
            // If any column of the top row has no rectangle, the partial geometry is discarded.
            // The item stage then sees no columns and asks for subitem notifications instead.
            if (!GetCellRect(m_paint.nTop, c, rc)) {
                m_paint.columnX.clear();
                break;
            }
            m_paint.columnX.emplace_back(rc.left, rc.right);
            // Only the top row is measured. PaintCellRect assumes every row has this same top
            // offset and height.
            m_paint.nRowTop = rc.top;
            m_paint.nRowHeight = rc.bottom - rc.top;
        }
        // When the clip box cannot be read, the whole client area is used, so every cell counts as
        // visible.
        if (GetClipBox(cd.nmcd.hdc, &m_paint.rcClip) == ERROR)
            m_paint.rcClip = GetClientRect();
        m_paint.hImages = view.SmallImages();
        return CDRF_NOTIFYITEMDRAW;
    }
    if (stage != CDDS_ITEMPREPAINT && stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
        return CDRF_DODEFAULT;

    const int nItem = static_cast<int>(cd.nmcd.dwItemSpec);
    // Selection is looked up once per item, and the subitem notifications for that item reuse it.
    // Prepaint resets nItem to -1, so the first item of each paint is always looked up.
    if (nItem != m_paint.nItem) {
        m_paint.nItem = nItem;
        m_paint.bSelected = View().IsSelected(nItem);
    }
    const Row* row = GetRow(nItem);
    // DrawCell and the subitem branch read cells[0] whenever row is non-null, so a row without
    // cells is treated as no row at all.
    if (row && row->cells.empty())
        row = nullptr;

    if (stage == CDDS_ITEMPREPAINT) {
        // The whole row at once: one notification a row instead of one a
        // cell, and cells outside the area being painted cost nothing.
        for (int c = 0; c < static_cast<int>(m_paint.columnX.size()); ++c) {
            RECT rc, visible;
            // A cell is drawn only if it overlaps the clip box.
            if (PaintCellRect(nItem, c, rc) && IntersectRect(&visible, &rc, &m_paint.rcClip))
                DrawCell(cd.nmcd.hdc, nItem, c, row, rc);
        }
        // The default drawing is skipped only when this loop had column geometry to draw with.
        if (!m_paint.columnX.empty())
            return CDRF_SKIPDEFAULT;
        return CDRF_NOTIFYSUBITEMDRAW; // no geometry read: cell by cell
    }

    const int nSubItem = cd.iSubItem;
    // A subitem past the row's cells has no cell and keeps the window colours set below.
    const XListCell* cell = row && static_cast<std::size_t>(nSubItem) < row->cells.size()
                                ? &row->cells[static_cast<std::size_t>(nSubItem)]
                                : nullptr;
    cd.clrText = m_clrWindowText;
    cd.clrTextBk = m_clrWindow;
    if (cell) {
        // Whether the row is enabled is stored on its first cell; a disabled row shows every
        // cell's text in gray.
        cd.clrText = row->cells[0].bRowEnabled ? cell->clrText : m_clrGrayText;
        cd.clrTextBk = cell->clrBack;
    }
    RECT rc;
    if (PaintCellRect(nItem, nSubItem, rc))
        DrawCell(cd.nmcd.hdc, nItem, nSubItem, row, rc);
    return CDRF_SKIPDEFAULT;
}

// Chooses the text and background colours for one cell, then draws one of three forms. A progress
// cell is drawn as a bar and ignores selection. A cell with a check state is drawn as a checkbox.
// Any other cell is drawn as an optional image, followed by text that starts where the image ends.
void CXListCtrl::DrawCell(HDC hDC, int nItem, int nSubItem, const Row* row, const RECT& rc) {
    const XListCell* cell = row && static_cast<std::size_t>(nSubItem) < row->cells.size()
                                ? &row->cells[static_cast<std::size_t>(nSubItem)]
                                : nullptr;
    // Cells with no row data are drawn as enabled.
    const bool enabled = !row || row->cells[0].bRowEnabled;
    // CellText, called from DrawCheckbox and DrawCellText, receives the row through m_paint.pRow.
    m_paint.pRow = row;
    COLORREF crText = m_clrWindowText, crBack = m_clrWindow;
    if (cell) {
        crText = cell->clrText;
        crBack = cell->clrBack;
        if (!enabled)
            crText = m_clrGrayText;
    }

    if (cell && cell->bProgress) {
        if (!IsEmpty(rc))
            DrawProgress(hDC, nItem, nSubItem, *cell, rc, crText);
        return;
    }

    // Selection colours, for everything but the progress bar.
    if (m_paint.bSelected && (m_paint.bFullRow || nSubItem == 0)) {
        if (m_paint.bFocus) {
            crText = m_clrHighlightText;
            crBack = m_clrHighlight;
        } else if (m_paint.bShowSelAlways) {
            crText = m_clrWindowText;
            crBack = m_clrBtnFace;
        }
    }

    if (cell && cell->nCheck != -1) {
        DrawCheckbox(hDC, nItem, nSubItem, *cell, rc, crText, crBack, enabled);
        return;
    }
    RECT textRect = rc;
    textRect.left += DrawImage(hDC, nItem, nSubItem, cell, rc, crBack);
    DrawCellText(hDC, nItem, nSubItem, cell, textRect, crText, crBack);
}

// Builds a cell rectangle from the cached geometry, with no call to the control. For example, with
// nRowTop 20, nTop 10 and a row height of 18, item 13 gets top 20 + 3*18 = 74 and bottom 92.
// Subitems outside the cache fall back to GetCellRect.
bool CXListCtrl::PaintCellRect(int nItem, int nSubItem, RECT& rect) const {
    if (nSubItem < 0 || static_cast<std::size_t>(nSubItem) >= m_paint.columnX.size())
        return GetCellRect(nItem, nSubItem, rect) != 0;
    const auto [left, right] = m_paint.columnX[static_cast<std::size_t>(nSubItem)];
    const int top = m_paint.nRowTop + (nItem - m_paint.nTop) * m_paint.nRowHeight;
    rect = {left, top, right, top + m_paint.nRowHeight};
    return true;
}

void CXListCtrl::DrawProgress(HDC hDC, int, int, const XListCell& cell, const RECT& cellRect,
                              COLORREF crText) {
    const XListProgressColors colors =
        ChooseProgressColors(m_bHighContrast, crText,
                             {m_clrWindow, m_clrWindowText, m_clrHighlight, m_clrHighlightText});
    RECT r = cellRect;
    // The bar is inset one pixel on the left and one on the bottom within the cell.
    r.left += 1;
    r.bottom -= 1;
    FillSolidRect(hDC, r, colors.back);
    // The frame's dark edges in the system's colours are its text colour, so
    // the bar's extent shows on a dark window too.
    Draw3dRect(hDC, r, colors.back == kProgressBack ? RGB(0, 0, 0) : colors.text, m_clrBtnShadow);
    // A percent past the whole (a body longer than the size it was known by,
    // for the moment before its row turns Completed) is a full bar, never a
    // fill beyond the cell.
    const int percent = std::min(cell.nPercent, 100);
    if (percent <= 0)
        return; // an empty bar has no text

    // The fill stays inside the frame. With r from 0 to 101 and percent 50, the fill right edge is
    // 1 + 100*50/100 - 1 = 50. At 100 percent it is 100, which is the frame's inner edge.
    RECT fill{r.left + 1, r.top + 1, r.left + 1 + (r.right - r.left - 1) * percent / 100 - 1,
              r.bottom - 1};
    FillSolidRect(hDC, fill, colors.fill);
    if (!cell.bProgressText)
        return;

    const std::wstring text = FormatProgressText(cell.strProgressFormat.view(), percent);
    RECT textRect = r;
    InflateRect(&textRect, -1, -1);
    const UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // The text changes colour exactly where the fill ends: drawn twice, each
    // time clipped to one side.
    const RECT sides[2] = {fill, {fill.right, r.top + 1, r.right, r.bottom - 1}};
    const COLORREF textColors[2] = {colors.fillText, colors.text};
    for (int i = 0; i < 2; ++i) {
        CSaveDC saved(hDC);
        IntersectClipRect(hDC, sides[i].left, sides[i].top, sides[i].right, sides[i].bottom);
        SetBkMode(hDC, TRANSPARENT);
        SetTextColor(hDC, textColors[i]);
        ::DrawTextW(hDC, text.c_str(), static_cast<int>(text.size()), &textRect, flags);
    }
}

void CXListCtrl::DrawCheckbox(HDC hDC, int nItem, int nSubItem, const XListCell& cell,
                              const RECT& rc, COLORREF crText, COLORREF crBack, bool bEnabled) {
    FillSolidRect(hDC, rc, crBack);
    wchar_t buffer[kDrawTextMax];
    int length = 0;
    const wchar_t* text = CellText(nItem, nSubItem, m_paint.pRow, buffer, kDrawTextMax, length);

    // As high as the text, not the margin the row has around it.
    RECT box{rc.left + 9, rc.top + m_nRowMargin / 2, 0, rc.bottom - 1 - m_nRowMargin / 2};
    // The box is square, with its side equal to the box's height.
    const int side = box.bottom - box.top;
    // A checkbox without text is centred. For example, with rc from 0 to 100 and side 14, the box
    // spans 42 to 56.
    if (length == 0)
        box.left = rc.left + (rc.right - rc.left) / 2 - side / 2 - 1;
    box.right = box.left + side;
    FillSolidRect(hDC, box, m_clrWindow);
    FrameRect(hDC, &box, m_brBoxFrame.Get());
    if (cell.nCheck == 1) {
        CSelectObject select(hDC, (bEnabled ? m_penTick : m_penTickDisabled).Get());
        CXHeaderCtrl::DrawTick(hDC, box.left, box.top);
    }
    if (length == 0)
        return;
    RECT textRect = rc;
    // The text starts 4 pixels to the right of the box.
    textRect.left = box.right + 4;
    UINT flags = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (m_bEllipsis)
        flags |= DT_END_ELLIPSIS;
    // The DC's background mode and text colour are restored after drawing.
    const int oldMode = SetBkMode(hDC, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(hDC, crText);
    ::DrawTextW(hDC, text, length, &textRect, flags);
    SetTextColor(hDC, oldColor);
    SetBkMode(hDC, oldMode);
}

// Fills the cell with the background colour even when there is no image, then draws the cell's
// image, if any, spacing pixels from the left. It returns the horizontal space used, spacing plus
// the icon width, so that DrawCellText starts its text after the image. It returns 0 when nothing
// is drawn.
int CXListCtrl::DrawImage(HDC hDC, int, int, const XListCell* pCell, const RECT& rc,
                          COLORREF crBack) {
    if (IsEmpty(rc))
        return 0;
    FillSolidRect(hDC, rc, crBack);
    const int spacing = m_wndHeader.GetSpacing();
    HIMAGELIST hList = m_paint.hImages;
    if (!hList || !pCell || pCell->nImageIndex == -1)
        return 0;
    int cx = 0, cy = 0;
    if (!ImageList_GetIconSize(hList, &cx, &cy))
        return 0;
    const int left = rc.left + spacing;
    const int width = rc.right - left;
    if (width <= 0)
        return 0;
    // The image is centred vertically. For example, with top 20, bottom 38 and cy 16, the image
    // top is 29 - 8 = 21.
    const int top = (rc.top + rc.bottom) / 2 - cy / 2;
    // The image list's background colour is set to the cell's background and restored after
    // drawing, so other users of the list keep their own setting.
    const COLORREF oldBk = ImageList_SetBkColor(hList, crBack);
    // The drawn size is clamped so the image never extends past the cell's right or bottom edge.
    ImageList_DrawEx(hList, pCell->nImageIndex, hDC, left, top, std::min(cx, width),
                     std::min<int>(cy, rc.bottom - rc.top), CLR_DEFAULT, CLR_DEFAULT, ILD_NORMAL);
    ImageList_SetBkColor(hList, oldBk);
    return spacing + cx;
}

// Fills the cell and draws its text on a single line. Alignment comes from the column's header
// format cached at prepaint, and the text is inset by m_nTextInset on each side. A bold cell gets
// a temporary bold copy of the DC's current font.
void CXListCtrl::DrawCellText(HDC hDC, int nItem, int nSubItem, const XListCell* pCell,
                              const RECT& rc, COLORREF crText, COLORREF crBack) {
    if (IsEmpty(rc))
        return;
    FillSolidRect(hDC, rc, crBack);
    wchar_t buffer[kDrawTextMax];
    int length = 0;
    const wchar_t* text = CellText(nItem, nSubItem, m_paint.pRow, buffer, kDrawTextMax, length);
    if (length == 0)
        return;
    // Columns with no cached format are aligned left.
    const int format = static_cast<std::size_t>(nSubItem) < m_paint.headerFormat.size()
                           ? m_paint.headerFormat[static_cast<std::size_t>(nSubItem)]
                           : 0;
    // Cell texts are data, not labels: an ampersand is shown as it is.
    UINT flags = DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (format & HDF_CENTER)
        flags |= DT_CENTER;
    else if (format & HDF_RIGHT)
        flags |= DT_RIGHT;
    else
        flags |= DT_LEFT;
    if (m_bEllipsis)
        flags |= DT_END_ELLIPSIS;

    CFontHandle bold;
    HGDIOBJ oldFont = nullptr;
    // The bold font copies the font currently selected in the DC with only its weight changed. If
    // the font cannot be read or created, the text is drawn in the current font.
    if (pCell && pCell->bBoldText) {
        LOGFONTW lf{};
        if (GetObjectW(GetCurrentObject(hDC, OBJ_FONT), sizeof lf, &lf)) {
            lf.lfWeight = FW_BOLD;
            bold.Reset(CreateFontIndirectW(&lf));
            if (bold)
                oldFont = SelectObject(hDC, bold.Get());
        }
    }
    RECT textRect{rc.left + m_nTextInset, rc.top, rc.right - m_nTextInset, rc.bottom};
    const int oldMode = SetBkMode(hDC, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(hDC, crText);
    ::DrawTextW(hDC, text, length, &textRect, flags);
    SetTextColor(hDC, oldColor);
    SetBkMode(hDC, oldMode);
    // The previous font is put back so the DC is not left holding the bold font that this method
    // created.
    if (oldFont)
        SelectObject(hDC, oldFont);
}
