// How the ribbon bar looks: its rows, title and window buttons, tabs, panels
// (expanded or folded, as the layout in ribbon_layout.cpp decided) and key tips.
#include "framework/ribbon/ribbon.h"

#include "framework/ribbon/ribbon_paint.h"

#include <algorithm>
#include <utility>

namespace rp = ribbon_paint;

namespace {

// Draws one caption button's glyph centred in rc: a bar for minimize, one square (or two
// overlapped squares when zoomed) for maximize, and a cross for every other kind. All sizes come
// from h = Scale(5); at h = 5 the glyph spans cx-5 to cx+5, and the +1 on end points makes up for
// LineTo and Rectangle leaving out their last pixel.
void DrawCaptionGlyph(HDC hdc, const CRibbonMetrics& m, const RECT& rc, CRibbonHit::Kind kind,
                      bool zoomed, COLORREF color) {
    // The pen is at least one pixel wide, so the glyph never disappears at a small scale.
    CPenHandle pen(CreatePen(PS_SOLID, std::max(1, m.Scale(1)), color));
    CSelectObject selPen(hdc, pen);
    // With the null brush, Rectangle draws only an outline and leaves the hot background showing
    // through.
    CSelectObject selBrush(hdc, GetStockObject(NULL_BRUSH));
    const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2;
    const int h = m.Scale(5);
    switch (kind) {
    case CRibbonHit::minimize:
        // The minimize bar sits half of h below the centre.
        MoveToEx(hdc, cx - h, cy + h / 2, nullptr);
        LineTo(hdc, cx + h + 1, cy + h / 2);
        break;
    case CRibbonHit::maximize:
        // Restore glyph: a front square moved down and left by the scaled offsets, then the
        // visible top and right edges of a second square behind it.
        if (zoomed) {
            Rectangle(hdc, cx - h, cy - h + m.Scale(3), cx + h - m.Scale(2), cy + h + 1);
            MoveToEx(hdc, cx - h + m.Scale(3), cy - h + m.Scale(3), nullptr);
            LineTo(hdc, cx - h + m.Scale(3), cy - h);
            LineTo(hdc, cx + h + 1, cy - h);
            LineTo(hdc, cx + h + 1, cy + h - m.Scale(2));
            LineTo(hdc, cx + h - m.Scale(2), cy + h - m.Scale(2));
        } else {
            // Rectangle leaves out its right and bottom edges, so the +1 makes the square
            // symmetric about the centre.
            Rectangle(hdc, cx - h, cy - h, cx + h + 1, cy + h + 1);
        }
        break;
    // Close, and any kind other than minimize or maximize, gets the cross.
    default:
        MoveToEx(hdc, cx - h, cy - h, nullptr);
        LineTo(hdc, cx + h + 1, cy + h + 1);
        MoveToEx(hdc, cx + h, cy - h, nullptr);
        LineTo(hdc, cx - h - 1, cy + h + 1);
        break;
    }
}

} // namespace

// Paints back to front from the rectangles the layout already holds: background rows, title and
// window buttons, tabs, the active category's panels, the overflow chevron, the application
// button, and key tips last so they sit over everything.
void CRibbonBar::Draw(HDC hdc) const {
    const CRibbonLayout& l = m_layout;
    const CRibbonMetrics& m = l.metrics;
    const rp::Scheme& c = rp::Colors();
    // The caption's right edge serves as the bar's full width for the tab row.
    const int width = l.caption.right;
    // The title keeps its active colour when there is no frame window, when the frame is the
    // active window, or while one of the bar's drop-downs is open, so opening a drop-down does not
    // dim the title.
    const bool active = !m_pFrame || !m_pFrame->m_hWnd || GetActiveWindow() == m_pFrame->m_hWnd ||
                        (m_popup && m_popup->m_hWnd);

    // Rows.
    rp::Gradient(hdc, rp::ToRect(l.caption), c.captionTop, c.captionBottom);
    // The tab row fills the band between the caption and the panel area.
    rp::Gradient(hdc, RECT{0, l.caption.bottom, width, l.panelArea.top}, c.tabRowTop,
                 c.tabRowBottom);
    rp::Gradient(hdc, rp::ToRect(l.panelArea), c.areaTop, c.areaBottom);

    // Title and the window's buttons.
    if (m_bDrawsCaption && m_pFrame && m_pFrame->m_hWnd)
        rp::Text(hdc, m_font, m_pFrame->GetWindowText(), rp::ToRect(l.title),
                 active ? c.titleText : c.titleTextInactive, DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    // Picks the restore glyph over the maximize square.
    const bool zoomed = m_pFrame && m_pFrame->m_hWnd && IsZoomed(m_pFrame->m_hWnd);
    for (auto [kind, rect] : {std::pair{CRibbonHit::minimize, l.minimizeButton},
                              std::pair{CRibbonHit::maximize, l.maximizeButton},
                              std::pair{CRibbonHit::close, l.closeButton}}) {
        // A window button the layout left empty is neither filled nor drawn.
        if (rect.Empty())
            continue;
        RECT rc = rp::ToRect(rect);
        // A button that is hot or pressed gets a filled background; close uses its own hot colour.
        if (m_hot.kind == kind || m_pressed.kind == kind) {
            HBRUSH brush = CreateSolidBrush(kind == CRibbonHit::close ? c.closeHot : c.captionHot);
            FillRect(hdc, &rc, brush);
            DeleteObject(brush);
        }
        DrawCaptionGlyph(hdc, m, rc, kind, zoomed, c.captionGlyph);
    }

    // Tabs.
    for (std::size_t i = 0; i < l.tabs.size() && i < m_categories.size(); ++i) {
        RECT rc = rp::ToRect(l.tabs[i]);
        const bool isActive = static_cast<int>(i) == m_nActive;
        if (isActive) {
            // The active tab's face is moved Scale(2) down and its frame goes Scale(4) further, so
            // the tab runs into the panel area under it.
            RECT face{rc.left, rc.top + m.Scale(2), rc.right, rc.bottom + m.Scale(2)};
            rp::Gradient(hdc, face, c.tabActiveTop, c.tabActiveBottom);
            rp::Frame(hdc, RECT{face.left, face.top, face.right, face.bottom + m.Scale(4)},
                      c.panelBorder, m.Scale(5));
        } else if (m_hot.kind == CRibbonHit::tab && m_hot.nTab == static_cast<int>(i)) {
            rp::Gradient(hdc, rc, c.tabHot, c.tabRowBottom);
        }
        rp::Text(hdc, m_font, m_categories[i]->GetName(), rc,
                 isActive ? c.tabActiveText : c.tabText, DT_CENTER | DT_VCENTER);
        // The keyboard focus ring is drawn only on the tab that holds focus.
        if (m_focus.kind == CRibbonHit::tab && m_focus.nTab == static_cast<int>(i)) {
            RECT ring{rc.left + m.Scale(2), rc.top + m.Scale(4), rc.right - m.Scale(2),
                      rc.bottom - m.Scale(1)};
            DrawFocusRect(hdc, &ring);
        }
    }

    // Panels of the active category.
    const CRibbonCategory* category = GetCategory(m_nActive);
    // With no active category the loop draws no panels.
    for (std::size_t p = 0; category && p < l.panels.size() && p < category->GetPanels().size();
         ++p) {
        const CRibbonPanelLayout& panel = l.panels[p];
        if (panel.hidden)
            continue;
        const CRibbonPanel& content = *category->GetPanels()[p];
        RECT rc = rp::ToRect(panel.rect);
        // A folded panel looks pressed while its own drop-down is open.
        const bool popupOpen = m_popup && m_popup->m_hWnd &&
                               m_popup->GetKind() == CRibbonPopup::Kind::panel &&
                               m_popup->GetPanel() == static_cast<int>(p);
        // A folded panel is drawn as one large button: a framed icon box, the panel's name and a
        // drop-down triangle.
        if (panel.collapsed) {
            rp::State state =
                popupOpen ? rp::State::pressed
                : (m_hot.kind == CRibbonHit::panelButton && m_hot.nPanel == static_cast<int>(p))
                    ? rp::State::hot
                    : rp::State::normal;
            rp::Gradient(hdc, rc, c.panelTop, c.panelBottom);
            rp::ButtonFace(hdc, rp::ToRect(panel.collapsedButton), state, m.Scale(4));
            rp::Frame(hdc, rc, c.panelBorder, m.Scale(5));
            // The panel's icon in a small frame, its name and a drop-down mark.
            const int box = m.smallImage + m.Scale(12);
            // The icon box is centred across the panel; right and bottom follow from its size.
            RECT boxRc{(rc.left + rc.right - box) / 2, rc.top + m.Scale(6), 0, 0};
            boxRc.right = boxRc.left + box;
            boxRc.bottom = boxRc.top + box;
            rp::Gradient(hdc, boxRc, c.panelTop, c.areaBottom);
            rp::Frame(hdc, boxRc, c.panelBorder, m.Scale(4));
            // The picture of its first command says what the panel holds; the
            // panel icons are shared by several panels.
            if (const CRibbonButton* first = content.GetElement(0))
                rp::Picture(hdc, &category->GetSmallImages(), &category->GetLargeImages(),
                            first->GetSmallImage(), first->GetLargeImage(), boxRc.left + m.Scale(6),
                            boxRc.top + m.Scale(6), m.smallImage, false);
            else if (content.GetIcons())
                content.GetIcons()->Draw(hdc, content.GetIconIndex(), boxRc.left + m.Scale(6),
                                         boxRc.top + m.Scale(6), m.smallImage);
            // The name gets one font line plus Scale(4), starting Scale(3) under the box.
            RECT text{rc.left + m.Scale(2), boxRc.bottom + m.Scale(3), rc.right - m.Scale(2),
                      boxRc.bottom + m.Scale(3) + m.fontHeight + m.Scale(4)};
            rp::Text(hdc, m_font, content.GetName(), text, c.text, DT_CENTER | DT_TOP);
            // The triangle points down under the name; at Scale(3) = 3 its base runs from ax-3 to
            // ax+4 and its tip is at ay+4.
            const int ax = (rc.left + rc.right) / 2, ay = text.bottom + m.Scale(3);
            POINT arrow[3] = {
                {ax - m.Scale(3), ay}, {ax + m.Scale(3) + 1, ay}, {ax, ay + m.Scale(3) + 1}};
            CBrushHandle brush(CreateSolidBrush(c.text));
            CPenHandle pen(CreatePen(PS_SOLID, 1, c.text));
            CSelectObject sb(hdc, brush);
            CSelectObject sp(hdc, pen);
            Polygon(hdc, arrow, 3);
            // Skips the expanded drawing below.
            continue;
        }
        rp::Gradient(hdc, rc, c.panelTop, c.panelBottom);
        rp::Gradient(hdc, rp::ToRect(panel.caption), c.panelCaptionTop, c.panelCaptionBottom);
        rp::Frame(hdc, rc, c.panelBorder, m.Scale(5));
        rp::Text(hdc, m_font, content.GetName(), rp::ToRect(panel.caption), c.panelCaptionText,
                 DT_CENTER | DT_VCENTER);
        for (std::size_t b = 0; b < panel.buttons.size() && b < content.GetButtons().size(); ++b) {
            const CRibbonButton& button = *content.GetButtons()[b];
            CRibbonHit me;
            me.kind = CRibbonHit::button;
            me.nPanel = static_cast<int>(p);
            me.nButton = static_cast<int>(b);
            // A button shows pressed only while it is both pressed and under the mouse; pressed
            // but dragged off, it draws as normal.
            rp::State state = !button.IsEnabled() ? rp::State::disabled
                              : m_pressed.IsSamePlace(me) && m_hot.IsSamePlace(me)
                                  ? rp::State::pressed
                              : m_hot.IsSamePlace(me) ? rp::State::hot
                                                      : rp::State::normal;
            // Every button is drawn in its large form with the category's image strips.
            rp::LargeButton(hdc, m, m_font, rp::ToRect(panel.buttons[b]), button.GetFirstLine(),
                            button.GetSecondLine(), &category->GetSmallImages(),
                            &category->GetLargeImages(), button.GetSmallImage(),
                            button.GetLargeImage(), state);
        }
    }

    // The overflow button: a chevron that drops down the panels that do not fit.
    if (!l.overflowButton.Empty()) {
        RECT rc = rp::ToRect(l.overflowButton);
        // The chevron looks pressed while the overflow drop-down is open.
        const bool open =
            m_popup && m_popup->m_hWnd && m_popup->GetKind() == CRibbonPopup::Kind::overflow;
        rp::Gradient(hdc, rc, c.panelTop, c.panelBottom);
        rp::ButtonFace(hdc, rc,
                       open                                 ? rp::State::pressed
                       : m_hot.kind == CRibbonHit::overflow ? rp::State::hot
                                                            : rp::State::normal,
                       m.Scale(4));
        rp::Frame(hdc, rc, c.panelBorder, m.Scale(5));
        CPenHandle pen(CreatePen(PS_SOLID, std::max(1, m.Scale(1)), c.text));
        CSelectObject sp(hdc, pen);
        const int cx = (rc.left + rc.right) / 2, cy = (rc.top + rc.bottom) / 2, h = m.Scale(3);
        // Two '>' marks side by side; at h = 3 they start at cx-3 and cx+2, each running from
        // Scale(3) above the centre to its point and back down.
        for (int dx : {-h, h / 2 + 1}) {
            MoveToEx(hdc, cx + dx - h / 2, cy - h, nullptr);
            LineTo(hdc, cx + dx + h / 2 + 1, cy);
            LineTo(hdc, cx + dx - h / 2 - 1, cy + h + 1);
        }
    }

    // The application button over both top rows.
    if (m_pAppButton) {
        RECT rc = rp::ToRect(l.appButton);
        const bool hot = m_hot.kind == CRibbonHit::appButton;
        const bool open =
            m_popup && m_popup->m_hWnd && m_popup->GetKind() == CRibbonPopup::Kind::menu;
        // An open menu wins over hot, and hot wins over the normal colours.
        COLORREF top = open ? c.pressedTop : hot ? c.hotTop : c.orbTop;
        COLORREF bottom = open ? c.pressedBottom : hot ? c.hotBottom : c.orbBottom;
        // A round face: the gradient clipped to an ellipse.
        HRGN round = CreateEllipticRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1);
        // Saving and restoring the DC removes the elliptic clip, so later drawing is not cut to
        // the circle; the region can be deleted after that.
        int saved = SaveDC(hdc);
        SelectClipRgn(hdc, round);
        rp::Gradient(hdc, rc, top, bottom);
        RestoreDC(hdc, saved);
        DeleteObject(round);
        {
            // Pen and brush live in their own block, so they are deselected before the image is
            // drawn.
            CPenHandle pen(CreatePen(PS_SOLID, std::max(1, m.Scale(1)), c.orbOuter));
            CSelectObject sp(hdc, pen);
            CSelectObject sb(hdc, GetStockObject(NULL_BRUSH));
            Ellipse(hdc, rc.left, rc.top, rc.right, rc.bottom);
        }
        const CImageStrip& image = m_pAppButton->GetImage();
        const int size = m.Scale(24);
        // Image 0 of the application button's strip, Scale(24) square, is centred on the round
        // face.
        image.Draw(hdc, 0, (rc.left + rc.right - size) / 2, (rc.top + rc.bottom - size) / 2, size);
    }

    // Key tips of the level shown.
    if (m_keyTips == KeyTips::top || m_keyTips == KeyTips::menu) {
        // The application button's tip shows at both the top level and the menu level; the tabs'
        // tips show only at the top level.
        if (m_pAppButton)
            rp::KeyTip(hdc, m, m_font, m_pAppButton->GetKeyTip(),
                       (l.appButton.left + l.appButton.right) / 2,
                       l.appButton.bottom - m.keyTipHeight / 2);
        if (m_keyTips == KeyTips::top)
            for (std::size_t i = 0; i < l.tabs.size() && i < m_categories.size(); ++i)
                rp::KeyTip(hdc, m, m_font, m_categories[i]->GetKeyTip(),
                           (l.tabs[i].left + l.tabs[i].right) / 2,
                           l.tabs[i].bottom - m.keyTipHeight / 2);
    } else if ((m_keyTips == KeyTips::category || m_keyTips == KeyTips::panel) && category) {
        // The overflow tip sits one key tip height above the chevron's bottom edge.
        if (!l.overflowButton.Empty())
            rp::KeyTip(hdc, m, m_font, m_overflowTip.tip,
                       (l.overflowButton.left + l.overflowButton.right) / 2,
                       l.overflowButton.bottom - m.keyTipHeight);
        for (std::size_t p = 0; p < l.panels.size() && p < category->GetPanels().size(); ++p) {
            const CRibbonPanelLayout& panel = l.panels[p];
            if (panel.hidden)
                continue;
            const CRibbonPanel& content = *category->GetPanels()[p];
            // A folded panel shows its own tip and none of its buttons' tips.
            if (panel.collapsed) {
                rp::KeyTip(hdc, m, m_font, content.GetKeyTip(),
                           (panel.rect.left + panel.rect.right) / 2,
                           panel.rect.bottom - m.keyTipHeight);
                continue;
            }
            // Below the button, as the system's ribbon shows them: the
            // label stays readable beside its letter.
            for (std::size_t b = 0; b < panel.buttons.size() && b < content.GetButtons().size();
                 ++b) {
                const CRibbonButton& button = *content.GetButtons()[b];
                // The tip's top comes from LargeButtonKeyTipTop, which is given one label line
                // when the button has no second line and two otherwise.
                rp::KeyTip(hdc, m, m_font, button.GetKeyTip(),
                           (panel.buttons[b].left + panel.buttons[b].right) / 2,
                           rp::LargeButtonKeyTipTop(hdc, m, m_font, rp::ToRect(panel.buttons[b]),
                                                    button.GetSecondLine().empty() ? 1 : 2));
            }
        }
    }
}
