// The one look of the ribbon bar, its drop-downs and its status bar: colours and
// the parts they all draw.
#include "framework/ribbon/ribbon_paint.h"

#include "framework/gdi.h"

#include <algorithm>

namespace ribbon_paint {

namespace {
// Holds the override set by UseSystemColors. While it has no value, UsesSystemColors asks the
// system on every call.
std::optional<bool> g_useSystemColors; // the windows' thread only
} // namespace

void UseSystemColors(std::optional<bool> use) {
    g_useSystemColors = use;
}

// An explicit override wins. Otherwise the high-contrast setting is queried afresh on each call,
// so a change the user makes takes effect at the next drawing.
bool UsesSystemColors() {
    if (g_useSystemColors)
        return *g_useSystemColors;
    HIGHCONTRASTW hc{};
    hc.cbSize = sizeof(hc);
    // If the query fails, this counts as high contrast off, and the fixed scheme is drawn.
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) &&
           (hc.dwFlags & HCF_HIGHCONTRASTON);
}

// Each of the scheme's fields is overwritten with one of four system colours, so none of the fixed
// colours survives. Because each top and bottom pair is the same colour, every gradient becomes a
// flat fill.
Scheme SystemScheme() {
    const COLORREF face = GetSysColor(COLOR_BTNFACE), text = GetSysColor(COLOR_BTNTEXT),
                   grey = GetSysColor(COLOR_GRAYTEXT), mark = GetSysColor(COLOR_HIGHLIGHT);
    Scheme s;
    // Every surface is the face colour and every text and line the text
    // colour; hot and pressed buttons keep their face and get a highlight
    // frame, so their labels stay in the text colour the user chose.
    for (COLORREF* surface :
         {&s.captionTop,         &s.captionBottom,    &s.tabRowTop,    &s.tabRowBottom,
          &s.tabActiveTop,       &s.tabActiveBottom,  &s.tabHot,       &s.areaTop,
          &s.areaBottom,         &s.panelTop,         &s.panelBottom,  &s.panelCaptionTop,
          &s.panelCaptionBottom, &s.hotTop,           &s.hotBottom,    &s.pressedTop,
          &s.pressedBottom,      &s.orbTop,           &s.orbBottom,    &s.captionHot,
          &s.closeHot,           &s.keyTipTop,        &s.keyTipBottom, &s.menuBack,
          &s.menuBottomTop,      &s.menuBottomBottom, &s.statusTop,    &s.statusBottom,
          &s.statusExtTop,       &s.statusExtBottom})
        *surface = face;
    for (COLORREF* ink :
         {&s.titleText, &s.tabText, &s.tabActiveText, &s.panelBorder, &s.panelCaptionText, &s.text,
          &s.orbOuter, &s.captionGlyph, &s.keyTipBorder, &s.menuFrame, &s.menuBottomText,
          &s.statusText, &s.statusSeparator})
        *ink = text;
    s.titleTextInactive = s.disabledText = grey;
    s.hotBorder = s.pressedBorder = mark;
    return s;
}

// The returned reference always points at one of two function-local statics. Under system colours,
// its contents are rewritten by the next call.
const Scheme& Colors() {
    static const Scheme fixed;
    if (!UsesSystemColors())
        return fixed;
    static Scheme system; // read afresh for every drawing: the user may change it
    system = SystemScheme();
    return system;
}

RECT ToRect(const CRibbonRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

// A rectangle that is empty or inverted draws nothing. Otherwise it is filled vertically, with
// `top` at rc.top and `bottom` at rc.bottom.
void Gradient(HDC hdc, const RECT& rc, COLORREF top, COLORREF bottom) {
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    TRIVERTEX v[2] = {};
    v[0].x = rc.left;
    v[0].y = rc.top;
    // COLOR16 channels are 16-bit, so each 8-bit channel goes into the high byte; for example,
    // 0xFF becomes 0xFF00.
    v[0].Red = static_cast<COLOR16>(GetRValue(top) << 8);
    v[0].Green = static_cast<COLOR16>(GetGValue(top) << 8);
    v[0].Blue = static_cast<COLOR16>(GetBValue(top) << 8);
    v[1].x = rc.right;
    v[1].y = rc.bottom;
    v[1].Red = static_cast<COLOR16>(GetRValue(bottom) << 8);
    v[1].Green = static_cast<COLOR16>(GetGValue(bottom) << 8);
    v[1].Blue = static_cast<COLOR16>(GetBValue(bottom) << 8);
    // Vertex 0 is the upper-left corner and vertex 1 the lower-right corner of the one filled
    // rectangle.
    GRADIENT_RECT g{0, 1};
    GradientFill(hdc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
}

void Frame(HDC hdc, const RECT& rc, COLORREF color, int radius) {
    CPenHandle pen(CreatePen(PS_SOLID, 1, color));
    CSelectObject selPen(hdc, pen);
    // The null brush leaves the inside unpainted, so only the 1-pixel outline is drawn over what
    // is already there.
    CSelectObject selBrush(hdc, GetStockObject(NULL_BRUSH));
    RoundRect(hdc, rc.left, rc.top, rc.right, rc.bottom, radius, radius);
}

void Text(HDC hdc, HFONT font, const std::wstring& text, const RECT& rc, COLORREF color,
          UINT format) {
    CSelectObject sel(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, color);
    RECT r = rc;
    // Mnemonic marks are removed here rather than hidden by DrawText, which
    // not every system honours.
    const std::wstring shown = (format & DT_NOPREFIX) ? text : StripMnemonic(text);
    // DT_NOPREFIX is always passed, so DrawText prefix handling never applies: the string decided
    // above is drawn literally. DT_END_ELLIPSIS cuts a line too long for the rectangle with an
    // ellipsis.
    DrawTextW(hdc, shown.c_str(), static_cast<int>(shown.size()), &r,
              format | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

int LabelWidth(HDC hdc, HFONT font, const std::wstring& label) {
    // This strips the label the same way Text does, so a width measured here matches what is
    // drawn.
    return TextWidth(hdc, font, StripMnemonic(label));
}

// Normal and disabled states draw no face, so the background beneath shows through.
void ButtonFace(HDC hdc, const RECT& rc, State state, int radius) {
    const Scheme& c = Colors();
    if (state == State::hot) {
        Gradient(hdc, rc, c.hotTop, c.hotBottom);
        Frame(hdc, rc, c.hotBorder, radius);
    } else if (state == State::pressed) {
        Gradient(hdc, rc, c.pressedTop, c.pressedBottom);
        Frame(hdc, rc, c.pressedBorder, radius);
    }
}

void Picture(HDC hdc, const CImageStrip* small, const CImageStrip* large, int smallIndex,
             int largeIndex, int x, int y, int size, bool disabled) {
    // The small strip is used only when it has the index and its pictures are at least `size`
    // wide, so it is never enlarged. It is also tried when the large strip cannot serve. If its
    // Draw fails, the large strip is still tried.
    bool smallFits = small && small->IsValid(smallIndex) && small->GetImageWidth() >= size;
    if (smallFits || !large || !large->IsValid(largeIndex)) {
        if (small && small->Draw(hdc, smallIndex, x, y, size, disabled))
            return;
    }
    if (large)
        large->Draw(hdc, largeIndex, x, y, size, disabled);
}

namespace {
// The picture's top and the first label line's top in a large button: close
// to the picture, so two lines of label fit in the button's height.
int LargeButtonPictureTop(const CRibbonMetrics& m, const RECT& rc) {
    return rc.top + m.Scale(2);
}
int LargeButtonLabelTop(const CRibbonMetrics& m, const RECT& rc) {
    // At 96 DPI with rc.top 0, the picture top is 2 and the label top is 2 + 32 + 2 = 36.
    return LargeButtonPictureTop(m, rc) + m.largeImage + m.Scale(2);
}
int LineHeight(HDC hdc, const CRibbonMetrics& m, HFONT font) {
    TEXTMETRICW tm{};
    CSelectObject sel(hdc, font);
    // If the metrics query fails, a line is taken as the em height plus 4 scaled pixels.
    return GetTextMetricsW(hdc, &tm) ? tm.tmHeight : m.fontHeight + m.Scale(4);
}
} // namespace

int LargeButtonKeyTipTop(HDC hdc, const CRibbonMetrics& m, HFONT font, const RECT& rc, int lines) {
    // A `lines` value below 1 counts as one line.
    const int labelBottom =
        LargeButtonLabelTop(m, rc) + std::max(lines, 1) * LineHeight(hdc, m, font);
    // Example at 96 DPI: rc.bottom 80, tip height 17 and 20-pixel lines. The bottom edge gives 80
    // - 8 = 72. One line ends at 56, so the tip starts at 72. Two lines end at 76, so the tip
    // starts at 76.
    return std::max<int>(rc.bottom - m.keyTipHeight / 2, labelBottom);
}

void LargeButton(HDC hdc, const CRibbonMetrics& m, HFONT font, const RECT& rc,
                 const std::wstring& label, const std::wstring& second, const CImageStrip* small,
                 const CImageStrip* large, int smallIndex, int largeIndex, State state) {
    ButtonFace(hdc, rc, state, m.Scale(4));
    // This centres the picture horizontally; integer division puts an odd leftover pixel on the
    // right.
    const int x = (rc.left + rc.right - m.largeImage) / 2;
    Picture(hdc, small, large, smallIndex, largeIndex, x, LargeButtonPictureTop(m, rc),
            m.largeImage, state == State::disabled);
    const COLORREF ink = state == State::disabled ? Colors().disabledText : Colors().text;
    RECT text{rc.left + m.Scale(2), LargeButtonLabelTop(m, rc), rc.right - m.Scale(2), rc.bottom};
    Text(hdc, font, label, text, ink, DT_CENTER | DT_TOP);
    if (!second.empty()) {
        // The second line starts exactly one line height below the label's top. A label that wraps
        // past one line is not expected, since Text draws a single line.
        text.top += LineHeight(hdc, m, font);
        // DT_NOPREFIX shows the value's '&' as written, with no mnemonic stripping.
        Text(hdc, font, second, text, ink, DT_CENTER | DT_TOP | DT_NOPREFIX);
    }
}

void KeyTip(HDC hdc, const CRibbonMetrics& m, HFONT font, const std::wstring& tip, int cx,
            int top) {
    if (tip.empty())
        return;
    // The width is at least the tip height, so a one-letter tip is never narrower than it is tall.
    const int w = std::max<int>(TextWidth(hdc, font, tip) + m.Scale(8), m.keyTipHeight);
    // The right edge is left + w, so an odd width is kept exactly: with w 17 and cx 50, this gives
    // 42 to 59.
    RECT rc{cx - w / 2, top, cx - w / 2 + w, top + m.keyTipHeight};
    const Scheme& c = Colors();
    Gradient(hdc, rc, c.keyTipTop, c.keyTipBottom);
    Frame(hdc, rc, c.keyTipBorder, m.Scale(3));
    Text(hdc, font, tip, rc, c.text, DT_CENTER | DT_VCENTER);
}

} // namespace ribbon_paint
