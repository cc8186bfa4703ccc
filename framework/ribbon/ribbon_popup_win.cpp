// The bar's drop-downs: the application menu, the buttons of a folded panel and
// the panels behind the overflow button (which panels fold, and which go
// behind it, is decided in ribbon_layout.cpp); their keys and what screen
// readers get of them.
#include "framework/ribbon/ribbon.h"

#include "framework/ribbon/ribbon_paint.h"

#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>

namespace rp = ribbon_paint;

namespace {

constexpr wchar_t kPopupClass[] = L"TorvaneBrenlow.RibbonPopup";

} // namespace

// Lays the entries out at once, so `m_size` is known before `Open` places the window. `panels`
// holds indices into the category's panels and is read only by the panel kinds; the menu reads the
// main category's items instead.
CRibbonPopup::CRibbonPopup(CRibbonBar& bar, Kind kind, const CRibbonCategory* category,
                           std::vector<int> panels)
    : m_bar(bar), m_kind(kind), m_pCategory(category), m_panels(std::move(panels)) {
    Build();
}

// `m_bClosing` is set before the window goes, so the `WM_CAPTURECHANGED` and `WM_DESTROY` that
// `DestroyWindow` brings do not call the bar's `CancelModes` from inside the destructor.
CRibbonPopup::~CRibbonPopup() {
    m_bClosing = true;
    m_access.Disconnect();
    DestroyWindow();
}

// Fills `m_items` with each entry's rectangle in client coordinates and sets `m_size`. Example for
// the menu: if `Scale(4)` gives 4 and there are three items of height h, they start at y = 4, 4+h
// and 4+2h. The bottom row then starts at 8+3h, and the size is (menuWidth+8,
// 8+3h+menuBottomHeight).
void CRibbonPopup::Build() {
    if (m_kind == Kind::choices) {
        BuildChoices();
        return;
    }
    const CRibbonMetrics& m = m_bar.GetLayout().metrics;
    if (m_kind == Kind::menu) {
        // Precondition: a menu popup is built only with the main category; the cast is not
        // checked.
        const auto* main = static_cast<const CRibbonMainCategory*>(m_pCategory);
        const int pad = m.Scale(4);
        int y = pad;
        for (const auto& button : main->GetItems()) {
            m_items.push_back(
                {button.get(), RECT{pad, y, pad + m.menuWidth, y + m.menuItemHeight}});
            y += m.menuItemHeight;
        }
        y += pad;
        const int bottomTop = y;
        m_size = {m.menuWidth + 2 * pad, y + m.menuBottomHeight};
        // Bottom buttons from the right edge leftwards.
        int right = m_size.cx - pad;
        // Walking the bottom buttons backwards makes the last one end at the right edge. It also
        // means they enter `m_items` rightmost first, so the keys visit them from right to left.
        for (auto it = main->GetBottom().rbegin(); it != main->GetBottom().rend(); ++it) {
            // Example: with a small image of 16, `Scale(22)` of 22 and a label of 40, the button
            // is 78 wide and the next one to its left ends `pad` further left.
            int w = m.smallImage + m.Scale(22) + m_bar.LabelWidth((*it)->GetText());
            RECT rc{right - w, bottomTop + m.Scale(3), right,
                    bottomTop + m.menuBottomHeight - m.Scale(3)};
            // The `true` marks a bottom button. `Draw` gives it a small picture and a centred key
            // tip for that reason.
            m_items.push_back({it->get(), rc, true});
            right -= w + pad;
        }
    } else {
        // Each panel shown is a group of large buttons with its name below,
        // side by side.
        const int height = m.panelAreaHeight - 2 * m.panelMargin;
        // Buttons stop `Scale(2)` above the caption strip, which holds the panel's name.
        const int captionTop = height - m.panelCaptionHeight;
        int left = 0;
        // `g` is stored with each item, and `m_groups` receives one rectangle per entry of
        // `m_panels`, even for a panel that is not found. This keeps `m_groups[g]` matched to
        // `m_panels[g]` in `Draw`.
        for (std::size_t g = 0; g < m_panels.size(); ++g) {
            const CRibbonPanel* panel = m_pCategory->GetPanel(m_panels[g]);
            int x = left + m.panelPadding;
            for (int i = 0; panel && i < panel->GetCount(); ++i) {
                CRibbonButton* button = panel->GetElement(i);
                int w = LargeButtonWidth(m, m_bar.ButtonLabelWidth(*button));
                m_items.push_back({button, RECT{x, m.Scale(2), x + w, captionTop - m.Scale(2)},
                                   false, static_cast<int>(g)});
                x += w;
            }
            const int captionWidth =
                panel ? m_bar.LabelWidth(panel->GetName()) + 2 * m.buttonPadding : 0;
            // A group is as wide as the wider of its buttons and its caption, plus padding.
            // Example: left 0, padding 4 and buttons 40 and 50 wide give x = 94. A caption of 110
            // then gives right = max(94, 110) + 4 = 114. A panel that is not found is 2 × padding
            // wide.
            const int right = std::max(x, left + captionWidth) + m.panelPadding;
            m_groups.push_back(RECT{left, 0, right, height});
            left = right;
        }
        m_size = {left, height};
    }
}

// Returns false only when the window cannot be created; the caller keeps the object.
bool CRibbonPopup::Open(POINT pt) {
    const wchar_t* cls = RegisterWndClass(kPopupClass, CS_DROPSHADOW, nullptr,
                                          LoadCursorW(nullptr, IDC_ARROW), nullptr);
    // Keep it on the monitor of the point.
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &mi)) {
        // Clamping into the work area. Example: work area right edge 1920, popup width 300 and x
        // 1800 give min(1800, 1620) = 1620. A popup wider than the work area starts at its left
        // edge, because the outer max wins.
        pt.x = std::max(mi.rcWork.left, std::min(pt.x, mi.rcWork.right - m_size.cx));
        pt.y = std::max(mi.rcWork.top, std::min(pt.y, mi.rcWork.bottom - m_size.cy));
    }
    // Owned by the frame so that it stays above it. `WS_EX_TOOLWINDOW` keeps it off the taskbar.
    HWND owner = m_bar.GetFrame() ? m_bar.GetFrame()->m_hWnd : nullptr;
    if (!CreateEx(WS_EX_TOOLWINDOW, L"", WS_POPUP, pt.x, pt.y, m_size.cx, m_size.cy, owner, 0, cls))
        return false;
    // Showing without activating, together with `MA_NOACTIVATE` below, leaves the frame active and
    // its title bar unchanged.
    ShowWindow(SW_SHOWNOACTIVATE);
    // Holding the mouse is what lets a click anywhere else close it.
    SetCapture(m_hWnd);
    return true;
}

// May be called more than once. `m_bClosing` is set before the capture is released, so the
// `WM_CAPTURECHANGED` that the release sends does not call back into `CancelModes`.
void CRibbonPopup::Close() {
    if (m_bClosing || !m_hWnd)
        return;
    m_bClosing = true;
    if (GetCapture() == m_hWnd)
        ReleaseCapture();
    DestroyWindow();
}

// The first entry with that id, in client coordinates; an empty rectangle when there is none.
RECT CRibbonPopup::GetItemRect(UINT nID) const {
    for (const Item& item : m_items)
        if (item.pButton->GetID() == nID)
            return item.rect;
    return {};
}

// The index of the first entry whose rectangle holds `pt`, or -1.
int CRibbonPopup::ItemAt(POINT pt) const {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (PtInRect(&m_items[i].rect, pt))
            return static_cast<int>(i);
    return -1;
}

void CRibbonPopup::Draw(HDC hdc) const {
    if (m_kind == Kind::choices) {
        DrawChoices(hdc);
        return;
    }
    const CRibbonMetrics& m = m_bar.GetLayout().metrics;
    const rp::Scheme& c = rp::Colors();
    RECT all{0, 0, m_size.cx, m_size.cy};
    HFONT font = m_bar.GetFont();
    const CImageStrip* small = &m_pCategory->GetSmallImages();
    const CImageStrip* large = &m_pCategory->GetLargeImages();
    // Disabled wins. Pressed shows only while the pointer is still over the pressed entry; dragged
    // off, the entry looks normal until it is entered again.
    auto stateOf = [&](int i) {
        const Item& item = m_items[static_cast<std::size_t>(i)];
        if (!item.pButton->IsEnabled())
            return rp::State::disabled;
        if (i == m_nPressed && i == m_nHot)
            return rp::State::pressed;
        return i == m_nHot ? rp::State::hot : rp::State::normal;
    };

    if (m_kind == Kind::menu) {
        CBrushHandle back(CreateSolidBrush(c.menuBack));
        FillRect(hdc, &all, back);
        // The bottom strip is painted over the menu background before any button faces.
        const int bottomTop = m_size.cy - m.menuBottomHeight;
        rp::Gradient(hdc, RECT{0, bottomTop, m_size.cx, m_size.cy}, c.menuBottomTop,
                     c.menuBottomBottom);
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const Item& item = m_items[i];
            const rp::State state = stateOf(static_cast<int>(i));
            rp::ButtonFace(hdc, item.rect, state, m.Scale(3));
            const bool disabled = state == rp::State::disabled;
            if (item.bottom) {
                const int y = (item.rect.top + item.rect.bottom - m.smallImage) / 2;
                // The large strip stands in only for a picture the small strip
                // has (same index, same picture): an index beyond the small
                // strip shows no picture rather than another command's.
                const int index = item.pButton->GetSmallImage();
                rp::Picture(hdc, small, large, index, small->IsValid(index) ? index : -1,
                            item.rect.left + m.Scale(6), y, m.smallImage, disabled);
                RECT text{item.rect.left + m.smallImage + m.Scale(12), item.rect.top,
                          item.rect.right - m.Scale(4), item.rect.bottom};
                // An unlit bottom button uses the strip's own text colour. A hot or pressed one is
                // on a button face and uses the ordinary text colour.
                COLORREF color = disabled                     ? c.disabledText
                                 : state == rp::State::normal ? c.menuBottomText
                                                              : c.text;
                rp::Text(hdc, font, item.pButton->GetText(), text, color, DT_LEFT | DT_VCENTER);
            } else {
                // The large picture is centred in the entry's height.
                const int y = (item.rect.top + item.rect.bottom - m.largeImage) / 2;
                rp::Picture(hdc, small, large, item.pButton->GetSmallImage(),
                            item.pButton->GetLargeImage(), item.rect.left + m.Scale(6), y,
                            m.largeImage, disabled);
                RECT text{item.rect.left + m.largeImage + m.Scale(16), item.rect.top,
                          item.rect.right - m.Scale(4), item.rect.bottom};
                rp::Text(hdc, font, item.pButton->GetText(), text,
                         disabled ? c.disabledText : c.text, DT_LEFT | DT_VCENTER);
            }
        }
        rp::Frame(hdc, all, c.menuFrame, 0);
    } else {
        // Bounded by both lists. Buttons are drawn afterwards, so they lie on top of the group
        // backgrounds.
        for (std::size_t g = 0; g < m_groups.size() && g < m_panels.size(); ++g) {
            const RECT& group = m_groups[g];
            rp::Gradient(hdc, group, c.panelTop, c.panelBottom);
            RECT caption{group.left, group.bottom - m.panelCaptionHeight, group.right,
                         group.bottom};
            rp::Gradient(hdc, caption, c.panelCaptionTop, c.panelCaptionBottom);
            if (const CRibbonPanel* panel = m_pCategory->GetPanel(m_panels[g]))
                rp::Text(hdc, font, panel->GetName(), caption, c.panelCaptionText,
                         DT_CENTER | DT_VCENTER);
            rp::Frame(hdc, group, c.panelBorder, 0);
        }
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const Item& item = m_items[i];
            rp::LargeButton(hdc, m, font, item.rect, item.pButton->GetFirstLine(),
                            item.pButton->GetSecondLine(), small, large,
                            item.pButton->GetSmallImage(), item.pButton->GetLargeImage(),
                            stateOf(static_cast<int>(i)));
        }
        rp::Frame(hdc, all, c.panelBorder, 0);
    }

    // Bottom and panel buttons get the tip centred under them; a panel button's tip height depends
    // on whether its label has one or two lines. A menu column entry gets its tip at the lower
    // right corner of its picture.
    if (m_bShowKeyTips)
        for (const Item& item : m_items) {
            if (m_kind != Kind::menu || item.bottom)
                rp::KeyTip(
                    hdc, m, font, item.pButton->GetKeyTip(), (item.rect.left + item.rect.right) / 2,
                    m_kind != Kind::menu
                        ? rp::LargeButtonKeyTipTop(hdc, m, font, item.rect,
                                                   item.pButton->GetSecondLine().empty() ? 1 : 2)
                        : item.rect.bottom - m.keyTipHeight / 2);
            else
                rp::KeyTip(hdc, m, font, item.pButton->GetKeyTip(),
                           item.rect.left + m.Scale(6) + m.largeImage,
                           item.rect.bottom - m.keyTipHeight);
        }
}

LRESULT CRibbonPopup::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // The popup is all client area (no border): painted from an off-screen copy.
    if (LRESULT painted = 0; HandleOffscreenPaint(
            m_hWnd, msg, wParam, [this](HDC hdc) { Draw(hdc); }, painted))
        return painted;
    switch (msg) {
    // A click in the popup must not take activation from the frame.
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_MOUSEMOVE: {
        // Only a mouse that really moves takes the entry over from the keys
        // (the system repeats the last position when windows come and go).
        // The first position only tells where the mouse rests.
        const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool moved = m_bMouseSeen && (pt.x != m_lastMouse.x || pt.y != m_lastMouse.y);
        m_bMouseSeen = true;
        m_lastMouse = pt;
        // A resting first position sets the hot entry only when it is over one. A real move off
        // every entry sets -1 and clears it.
        if (moved || ItemAt(pt) >= 0)
            SetHot(ItemAt(pt));
        return 0;
    }
    // With the mouse captured, clicks anywhere arrive here, and a point outside the client
    // rectangle (which may be negative) means a click elsewhere.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT rc = GetClientRect();
        if (!PtInRect(&rc, pt)) {
            // A click elsewhere only closes the drop-down, as a menu does.
            m_bar.CancelModes();
            return 0;
        }
        m_nPressed = ItemAt(pt);
        Invalidate(false);
        return 0;
    }
    // Runs only when the button is released over the entry it went down on. Down on A and up on B
    // runs nothing and only clears the pressed look.
    case WM_LBUTTONUP: {
        const int item = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        const int pressed = m_nPressed;
        m_nPressed = -1;
        if (item >= 0 && item == pressed &&
            m_items[static_cast<std::size_t>(item)].pButton->IsEnabled()) {
            Run(item);
            return 0;
        }
        Invalidate(false);
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse (a system menu, another program):
        // the drop-down has lost its user.
        if (!m_bClosing) {
            // The closing paths set `m_bClosing` first, so a capture released by the popup itself
            // is not treated as a lost user.
            m_bar.CancelModes();
        }
        return 0;
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (m_access.Answer(m_hWnd, wParam, lParam, result))
            return result;
        return Default();
    }
    case WM_DESTROY:
        // Set here too, because the window can be destroyed from outside `Close`.
        m_bClosing = true;
        m_access.Disconnect();
        return Default();
    default:
        return CWnd::WindowProc(msg, wParam, lParam);
    }
}

void CRibbonPopup::Run(int item) {
    // Also absorbs `m_nHot == -1` when Enter is pressed with nothing hot.
    if (item < 0 || item >= static_cast<int>(m_items.size()))
        return;
    CRibbonButton* button = m_items[static_cast<std::size_t>(item)].pButton;
    if (button->IsEnabled())
        m_bar.RunChosen(*button);
}

void CRibbonPopup::SetHot(int item) {
    // -1 means no hot entry. Out-of-range or unchanged values do nothing, so no repaint or event
    // follows. Accessibility node numbers are entry index + 1.
    if (item < -1 || item >= static_cast<int>(m_items.size()) || item == m_nHot)
        return;
    m_nHot = item;
    if (m_hWnd) {
        Invalidate(false);
        if (item >= 0)
            m_access.NotifyFocus(m_hWnd, item + 1);
    }
}

// Returns whether the key was used; false with no entries, and for a key that matches nothing.
bool CRibbonPopup::OnKey(UINT vk) {
    const int count = static_cast<int>(m_items.size());
    if (count == 0)
        return false;
    // Entries are walked in their order; the menu's bottom buttons follow
    // its entries, a panel's buttons run left to right.
    auto step = [&](int by) {
        // Wraps at both ends. Example with 5 entries: none hot and Down gives (−1+1) % 5 = 0, none
        // hot and Up gives 4, 4 and Down gives 0, 0 and Up gives (−1 % 5 + 5) % 5 = 4.
        int at = m_nHot < 0 ? (by > 0 ? -1 : count) : m_nHot;
        SetHot(((at + by) % count + count) % count);
    };
    // Down and Right go to the next entry, Up and Left to the one before, in
    // the menu's column as along a panel's row.
    switch (vk) {
    case VK_DOWN:
    case VK_RIGHT:
        step(1);
        return true;
    case VK_UP:
    case VK_LEFT:
        step(-1);
        return true;
    case VK_TAB:
        // `GetKeyState` is negative while Shift is held down.
        step(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
        return true;
    case VK_HOME:
        SetHot(0);
        return true;
    case VK_END:
        SetHot(count - 1);
        return true;
    case VK_RETURN:
    case VK_SPACE:
        Run(m_nHot);
        return true;
    default:
        break;
    }
    // Only one-character key tips are matched, and they are compared with the virtual-key code. A
    // letter tip matches as its uppercase character, for example 'F' and VK 0x46. Multi-character
    // tips are never matched here.
    for (int i = 0; i < count; ++i) {
        const std::wstring& tip = m_items[static_cast<std::size_t>(i)].pButton->GetKeyTip();
        if (tip.size() == 1 && static_cast<UINT>(tip[0]) == vk) {
            SetHot(i);
            Run(i);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- screen readers

// Node 0 is the drop-down, node i + 1 its entry i.
std::vector<int> CRibbonPopup::AccChildren(int node) const {
    // Only the drop-down node has children: one per entry, in `m_items` order.
    std::vector<int> kids;
    if (node == 0)
        for (std::size_t i = 0; i < m_items.size(); ++i)
            kids.push_back(static_cast<int>(i) + 1);
    return kids;
}

bool CRibbonPopup::AccProps(int node, CAccProps& props) const {
    // Valid nodes run from 0 to the entry count inclusive.
    if (!m_hWnd || node < 0 || node > static_cast<int>(m_items.size()))
        return false;
    if (node == 0) {
        props.role = m_kind == Kind::menu ? ROLE_SYSTEM_MENUPOPUP : ROLE_SYSTEM_GROUPING;
        if (m_kind == Kind::menu)
            props.name = m_pCategory->GetName();
        else
            for (int panel : m_panels)
                if (const CRibbonPanel* p = m_pCategory->GetPanel(panel))
                    props.name += (props.name.empty() ? L"" : L", ") + p->GetName();
        GetWindowRect(m_hWnd, &props.screen);
        return true;
    }
    const Item& item = m_items[static_cast<std::size_t>(node - 1)];
    RECT rc = item.rect;
    // Two points: the rectangle goes from client to screen coordinates.
    MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    m_bar.ButtonAccProps(*item.pButton, rc, true,
                         m_bar.KeyPath(item.pButton->GetKeyTip(), m_kind == Kind::menu), props);
    // The hot entry is reported as focused, matching the focus event that `SetHot` sends.
    if (node - 1 == m_nHot)
        props.state |= STATE_SYSTEM_FOCUSED | STATE_SYSTEM_HOTTRACKED;
    return true;
}

bool CRibbonPopup::AccDoDefault(int node) {
    // Node 0 and disabled entries have no default action.
    if (node < 1 || node > static_cast<int>(m_items.size()) ||
        !m_items[static_cast<std::size_t>(node - 1)].pButton->IsEnabled())
        return false;
    Run(node - 1);
    return true;
}
