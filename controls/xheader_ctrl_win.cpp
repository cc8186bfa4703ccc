/*
 * Paints the list's column header in place of the native paint, and exposes its items to screen
 * readers. WindowProc sends WM_PAINT and WM_PRINTCLIENT to Paint. It also counts the messages that
 * change items and records the image size from a new image list. Paint walks the items in display
 * order: owner-drawn items go to DrawItem and the rest to DrawItemContent, which lays out image or
 * check box, bitmap, sort arrow and text from the left and right edges inward. The screen-reader
 * nodes map to items, and their default action goes through ClickItem, which sends the same click
 * notification as a mouse click.
 */
#include "controls/xheader_ctrl.h"

#include "controls/xmemdc.h"
#include "framework/gdi.h"

#include <oleacc.h>

#include <algorithm>
#include <iterator>

// m_clrItemText is read once here; LoadColors refreshes only the four button colours.
CXHeaderCtrl::CXHeaderCtrl() : m_clrItemText(GetSysColor(COLOR_BTNTEXT)) {
    LoadColors();
}

CXHeaderCtrl::~CXHeaderCtrl() = default;

void CXHeaderCtrl::LoadColors() {
    m_clrBtnHighlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    m_clrBtnShadow = GetSysColor(COLOR_BTNSHADOW);
    m_clrBtnFace = GetSysColor(COLOR_BTNFACE);
    m_clrBtnText = GetSysColor(COLOR_BTNTEXT);
}

int CXHeaderCtrl::GetItemCount() const {
    return static_cast<int>(SendPastHook(HDM_GETITEMCOUNT, 0, 0));
}

void CXHeaderCtrl::DrawItem(DRAWITEMSTRUCT*) {}

// With the box at (0, 0), the first stroke runs from (9, 3) to (9, 6) and the fifth from (5, 7) to
// (5, 10). LineTo stops before its end point, so each stroke is three pixels.
void CXHeaderCtrl::DrawTick(HDC hDC, int left, int top) {
    const int x = left + 9, y = top + 3;
    // Four strokes stepping down-left, then three stepping up-left.
    static constexpr int kDx[7] = {0, -1, -2, -3, -4, -5, -6};
    static constexpr int kDy[7] = {0, 1, 2, 3, 4, 3, 2};
    for (int i = 0; i < 7; ++i) {
        MoveToEx(hDC, x + kDx[i], y + kDy[i], nullptr);
        LineTo(hDC, x + kDx[i], y + kDy[i] + 3);
    }
}

LRESULT CXHeaderCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hDC = BeginPaint(m_hWnd, &ps);
        if (hDC)
            Paint(hDC);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers every pixel
    case WM_SYSCOLORCHANGE: {
        // The default handler runs before the colours are reloaded.
        LRESULT r = Default();
        LoadColors();
        return r;
    }
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (m_access.Answer(m_hWnd, wParam, lParam, result))
            return result;
        return Default();
    }
    case WM_LBUTTONDBLCLK:
        // A fast second click on an item is still a click (a check-all box
        // clicked twice toggles twice).
        return ::SendMessageW(m_hWnd, WM_LBUTTONDOWN, wParam, lParam);
    case HDM_SETITEMW:
    case HDM_SETITEMA:
    case HDM_INSERTITEMW:
    case HDM_INSERTITEMA:
    case HDM_DELETEITEM:
        // Counted even when the message fails, so a moved count only means the items may have
        // changed.
        ++m_nItemVersion;
        return Default();
    case HDM_SETIMAGELIST:
        // The size comes from image 0. A null list, or one whose image 0 cannot be read, keeps the
        // previous m_sizeImage.
        if (auto hList = reinterpret_cast<HIMAGELIST>(lParam)) {
            IMAGEINFO info{};
            if (ImageList_GetImageInfo(hList, 0, &info))
                m_sizeImage = {info.rcImage.right - info.rcImage.left,
                               info.rcImage.bottom - info.rcImage.top};
        }
        return Default();
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}

void CXHeaderCtrl::Paint(HDC hTarget) {
    if (!hTarget)
        return;
    CXMemDC memDC(m_bDoubleBuffer ? hTarget : nullptr);
    // With m_bDoubleBuffer zero, everything is drawn straight onto `hTarget`.
    HDC hDC = m_bDoubleBuffer ? memDC.GetSafeHdc() : hTarget;

    RECT clip;
    // Nothing is drawn when the clip box cannot be read.
    if (GetClipBox(hDC, &clip) == ERROR)
        return;
    FillSolidRect(hDC, clip, m_clrBtnFace);

    CPenHandle penHighlight(CreatePen(PS_SOLID, 1, m_clrBtnHighlight));
    CPenHandle penShadow(CreatePen(PS_SOLID, 1, m_clrBtnShadow));
    // The original pen is restored at the end; the font is restored by CSelectObject.
    HGDIOBJ oldPen = SelectObject(hDC, penShadow.Get());
    CSelectObject font(hDC, reinterpret_cast<HGDIOBJ>(SendPastHook(WM_GETFONT, 0, 0)));
    SetBkColor(hDC, m_clrBtnFace);
    SetTextColor(hDC, m_clrBtnText);

    const int count = GetItemCount();
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        // Position i is turned into an item index, so reordered columns paint in the order they
        // are shown.
        const int index = static_cast<int>(SendPastHook(HDM_ORDERTOINDEX, i, 0));
        wchar_t text[160] = {};
        HDITEMW item{};
        item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE;
        item.pszText = text;
        item.cchTextMax = static_cast<int>(std::size(text));
        // Items that cannot be read are skipped and add no width to `sum`.
        if (!SendPastHook(HDM_GETITEMW, index, reinterpret_cast<LPARAM>(&item)))
            continue;
        RECT rc{};
        SendPastHook(HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rc));

        if (item.fmt & HDF_OWNERDRAW) {
            DRAWITEMSTRUCT dis{};
            dis.CtlType = ODT_BUTTON;
            dis.CtlID = static_cast<UINT>(GetDlgCtrlID(m_hWnd));
            dis.itemID = static_cast<UINT>(index);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.hwndItem = m_hWnd;
            dis.hDC = hDC;
            dis.rcItem = rc;
            DrawItem(&dis);
        } else {
            RECT content = rc;
            content.left += m_nImageSpacing;
            content.right -= m_nImageSpacing;
            DrawItemContent(hDC, content, &item);
        }

        // No divider follows the last shown item. Each divider is a shadow line at right - 1 and a
        // highlight line at right, inset 2 pixels top and bottom.
        if (i < count - 1 && m_bDividers) {
            SelectObject(hDC, penShadow.Get());
            MoveToEx(hDC, rc.right - 1, rc.top + 2, nullptr);
            LineTo(hDC, rc.right - 1, rc.bottom - 2);
            SelectObject(hDC, penHighlight.Get());
            MoveToEx(hDC, rc.right, rc.top + 2, nullptr);
            LineTo(hDC, rc.right, rc.bottom - 2);
        }
        sum += item.cxy;
    }

    // The 3-D frame covers only the items: widths of 100 and 80 frame x 0 to 180, leaving the
    // strip to the right flat.
    if (sum > 0) {
        RECT client = GetClientRect();
        Draw3dRect(hDC, {client.left, client.top, client.left + sum, client.bottom},
                   m_clrBtnHighlight, m_clrBtnShadow);
    }
    SelectObject(hDC, oldPen);
}

RECT CXHeaderCtrl::SortArrowRect(const RECT& content) {
    // Content from top 0 to bottom 20 gives top (20 - 5) / 2 = 7, so the arrow spans y 7 to 12
    // over the last 9 pixels.
    const int top = (content.top + content.bottom - kSortArrowHeight) / 2;
    return {content.right - kSortArrowWidth, top, content.right, top + kSortArrowHeight};
}

void CXHeaderCtrl::DrawItemContent(HDC hDC, RECT rect, HDITEMW* pItem) {
    SIZE bitmapSize{0, 0};
    // A bitmap is used only with HDF_BITMAP and only when GetObjectW can read its size.
    HBITMAP hBitmap = (pItem->fmt & HDF_BITMAP) ? pItem->hbm : nullptr;
    if (hBitmap) {
        BITMAP bm{};
        if (GetObjectW(hBitmap, sizeof bm, &bm))
            bitmapSize = {bm.bmWidth, bm.bmHeight};
        else
            hBitmap = nullptr;
    }

    // Image part: the item's image, or the built-in check box when the header
    // has no image list.
    int w1 = 0;
    // An iImage of 0 gives no image part. With no image list, any other value draws the check box,
    // ticked only for 2.
    if (pItem->iImage != 0 && (pItem->mask & HDI_IMAGE)) {
        auto hList = reinterpret_cast<HIMAGELIST>(SendPastHook(HDM_GETIMAGELIST, 0, 0));
        if (hList) {
            if (rect.right - rect.left > 0) {
                // Centres the image vertically; its drawn width is cut to the content width.
                const int top = (rect.top + rect.bottom) / 2 - (m_sizeImage.cy + 1) / 2;
                COLORREF oldBk = ImageList_SetBkColor(hList, GetBkColor(hDC));
                ImageList_DrawEx(hList, pItem->iImage, hDC, rect.left, top,
                                 std::min<int>(rect.right - rect.left, m_sizeImage.cx),
                                 m_sizeImage.cy, CLR_DEFAULT, CLR_DEFAULT, ILD_NORMAL);
                ImageList_SetBkColor(hList, oldBk);
                w1 = m_sizeImage.cx;
            }
        } else {
            // Centred vertically: a rect 24 pixels tall puts the box at top + 5.
            RECT box{rect.left, rect.top + (rect.bottom - rect.top - kBoxSize) / 2, 0, 0};
            box.right = box.left + kBoxSize;
            box.bottom = box.top + kBoxSize;
            COLORREF oldBk = SetBkColor(hDC, GetSysColor(COLOR_WINDOW));
            FillSolidRect(hDC, box, GetSysColor(COLOR_WINDOW));
            CBrushHandle frame(CreateSolidBrush(kBoxFrame));
            FrameRect(hDC, &box, frame.Get());
            if (pItem->iImage == 2) {
                CPenHandle tick(CreatePen(PS_SOLID, 1, kTick));
                CSelectObject select(hDC, tick.Get());
                DrawTick(hDC, box.left, box.top);
            }
            SetBkColor(hDC, oldBk);
            w1 = kBoxSize;
        }
    }
    // Text and the other parts start after the image and one spacing.
    if (w1 != 0)
        rect.left += w1 + m_nImageSpacing;

    // Bitmap part, right-aligned, only when it fits.
    int w2 = 0;
    // A bitmap is drawn only when its whole width fits; otherwise it is left out.
    if (hBitmap && rect.right - rect.left > 0 && bitmapSize.cx <= rect.right - rect.left) {
        HDC hBitmapDC = CreateCompatibleDC(hDC);
        if (hBitmapDC) {
            HGDIOBJ old = SelectObject(hBitmapDC, hBitmap);
            if (BitBlt(hDC, rect.right - bitmapSize.cx,
                       (rect.top + rect.bottom) / 2 - bitmapSize.cy / 2, bitmapSize.cx,
                       bitmapSize.cy, hBitmapDC, 0, 0, SRCCOPY))
                w2 = bitmapSize.cx;
            SelectObject(hBitmapDC, old);
            DeleteDC(hBitmapDC);
        }
    }
    if (w2 != 0)
        rect.right -= w2 + m_nImageSpacing;

    // The sort arrow, right of the text, when there is room for it.
    if ((pItem->fmt & (HDF_SORTUP | HDF_SORTDOWN)) && rect.right - rect.left >= kSortArrowWidth) {
        const RECT arrow = SortArrowRect(rect);
        const bool up = (pItem->fmt & HDF_SORTUP) != 0;
        // Row by row from the wide base to the point, each a pixel narrower
        // on both sides.
        for (int i = 0; i < kSortArrowHeight; ++i) {
            // For an up arrow the wide base is the bottom row. With width 9 the rows are 9, 7, 5,
            // 3 and 1 pixels wide.
            const int y = up ? arrow.bottom - 1 - i : arrow.top + i;
            FillSolidRect(hDC, {arrow.left + i, y, arrow.right - i, y + 1}, m_clrItemText);
        }
        // The text stops one spacing left of the arrow.
        rect.right = arrow.left - m_nImageSpacing;
    }

    if (rect.right - rect.left > 0 && (pItem->mask & HDI_TEXT) && (pItem->fmt & HDF_STRING) &&
        pItem->pszText) {
        SetTextColor(hDC, m_clrItemText);
        UINT flags;
        // A set m_nTextFormat overrides the item's own alignment.
        if (m_nTextFormat != -1)
            flags = static_cast<UINT>(m_nTextFormat);
        else if (pItem->fmt & HDF_CENTER)
            flags = DT_CENTER;
        else if (pItem->fmt & HDF_RIGHT)
            flags = DT_RIGHT;
        else
            flags = DT_LEFT;
        flags |= DT_END_ELLIPSIS | DT_VCENTER | DT_SINGLELINE;
        DrawTextW(hDC, pItem->pszText, -1, &rect, flags);
    }
}

// ---------------------------------------------------------------- screen readers

void CXHeaderCtrl::ClickItem(int nItem) {
    // Null window and out-of-range items are ignored.
    if (!m_hWnd || nItem < 0 || nItem >= GetItemCount())
        return;
    // What the header itself sends its owner for a click on an item; the
    // list turns it into its column click.
    NMHEADERW click{};
    click.hdr.hwndFrom = m_hWnd;
    click.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(m_hWnd));
    click.hdr.code = HDN_ITEMCLICKW;
    click.iItem = nItem;
    click.iButton = 0;
    if (HWND owner = ::GetParent(m_hWnd))
        ::SendMessageW(owner, WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
}

// Node ids are item index + 1, listed in display order; only node 0 has children.
std::vector<int> CXHeaderCtrl::AccChildren(int node) const {
    std::vector<int> kids;
    if (node != 0 || !m_hWnd)
        return kids;
    // In the order the items are shown.
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i)
        kids.push_back(static_cast<int>(SendPastHook(HDM_ORDERTOINDEX, i, 0)) + 1);
    return kids;
}

bool CXHeaderCtrl::AccProps(int node, CAccProps& props) const {
    // Valid nodes are 0 to the item count.
    if (!m_hWnd || node < 0 || node > GetItemCount())
        return false;
    if (node == 0) {
        props.role = ROLE_SYSTEM_LIST;
        props.name = L"Header";
        GetWindowRect(m_hWnd, &props.screen);
        if (!IsWindowVisible(m_hWnd))
            props.state |= STATE_SYSTEM_INVISIBLE;
        return true;
    }
    const int index = node - 1;
    wchar_t text[160] = {};
    HDITEMW item{};
    item.mask = HDI_TEXT | HDI_IMAGE | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = static_cast<int>(std::size(text));
    if (!SendPastHook(HDM_GETITEMW, index, reinterpret_cast<LPARAM>(&item)))
        return false;
    props.name = text;
    // A check-all box needs HDF_IMAGE and an iImage of 1 or 2, where 2 means checked.
    const bool checkAll = (item.fmt & HDF_IMAGE) && (item.iImage == 1 || item.iImage == 2);
    if (checkAll) {
        props.role = ROLE_SYSTEM_CHECKBUTTON;
        if (props.name.empty())
            props.name = kCheckAllName;
        if (item.iImage == 2)
            props.state |= STATE_SYSTEM_CHECKED;
        props.defaultAction = item.iImage == 2 ? L"Uncheck" : L"Check";
    } else {
        props.role = ROLE_SYSTEM_COLUMNHEADER;
        props.defaultAction = L"Click";
    }
    RECT rc{};
    if (SendPastHook(HDM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&rc))) {
        // Both corners go to screen coordinates; if the rectangle can't be read, props.screen
        // keeps its prior value.
        MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
        props.screen = rc;
    }
    return true;
}

bool CXHeaderCtrl::AccDoDefault(int node) {
    // Only item nodes 1 to count have an action; node 0 returns false.
    if (!m_hWnd || node < 1 || node > GetItemCount())
        return false;
    ClickItem(node - 1);
    return true;
}
