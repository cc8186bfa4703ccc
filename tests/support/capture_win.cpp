/*
 * Reads a window's client area into a top-down array of COLORREF pixels and answers counts and
 * measures over rectangles of it. The constructor copies the area into a 32-bit DIB section by one
 * of three routes and converts each pixel. At checks bounds, Each walks a clipped rectangle, and
 * the counting methods build on Each.
 */
#include "support/capture_win.h"

#include "framework/gdi.h"

#include <algorithm>

namespace tb::test {

Capture::Capture(HWND hwnd, From from) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    m_cx = rc.right;
    m_cy = rc.bottom;
    // Stays all zero when the DIB cannot be made, because bits then stays null.
    m_pixels.assign(static_cast<std::size_t>(m_cx) * m_cy, 0);
    BITMAPINFO bi{};
    // A negative height makes the DIB top-down, so row 0 is the top row.
    bi.bmiHeader = {sizeof(bi.bmiHeader), m_cx, -m_cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const CClientDC window(hwnd);
    const CMemoryDC mem(window);
    const CBitmapHandle dib(CreateDIBSection(window, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    {
        const CSelectObject selected(mem, dib);
        switch (from) {
        case From::Screen:
            BitBlt(mem, 0, 0, m_cx, m_cy, window, 0, 0, SRCCOPY);
            break;
        case From::PrintWindow:
            PrintWindow(hwnd, mem, PW_CLIENTONLY);
            break;
        case From::PrintClient:
            SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(mem.Get()), PRF_CLIENT);
            break;
        }
        // Pending GDI drawing reaches the section before its bits are read.
        GdiFlush();
    }
    if (!bits)
        return;
    const auto* px = static_cast<const DWORD*>(bits);
    for (std::size_t i = 0; i < m_pixels.size(); ++i) {
        const DWORD v = px[i]; // a DIB's 0x00RRGGBB
        // The channels swap: 0x00123456 in the DIB becomes RGB(0x12, 0x34, 0x56), stored as
        // 0x00563412.
        m_pixels[i] = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
}

COLORREF Capture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_cx || y >= m_cy)
        return CLR_INVALID;
    return m_pixels[static_cast<std::size_t>(y) * m_cx + x];
}

template <class F> void Capture::Each(const RECT& rc, F&& fn) const {
    for (int y = std::max<int>(rc.top, 0); y < std::min<int>(rc.bottom, m_cy); ++y)
        for (int x = std::max<int>(rc.left, 0); x < std::min<int>(rc.right, m_cx); ++x)
            fn(At(x, y));
}

int Capture::Count(const RECT& rc, COLORREF clr) const {
    int n = 0;
    Each(rc, [&](COLORREF p) { n += p == clr; });
    return n;
}

int Capture::CountLuminance(const RECT& rc, int lo, int hi) const {
    int n = 0;
    Each(rc, [&](COLORREF p) {
        // Weighted luma: pure red 255 gives 299*255/1000 = 76.
        const int lum = (299 * GetRValue(p) + 587 * GetGValue(p) + 114 * GetBValue(p)) / 1000;
        n += lum >= lo && lum <= hi;
    });
    return n;
}

int Capture::MaxSaturation(const RECT& rc) const {
    int best = 0;
    Each(rc, [&](COLORREF p) {
        const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
        best = std::max(best, std::max({r, g, b}) - std::min({r, g, b}));
    });
    return best;
}

int Capture::Differences(const Capture& other, int left, int right) const {
    int n = 0;
    for (int y = 0; y < m_cy; ++y)
        for (int x = std::max(left, 0); x < std::min(right, m_cx); ++x)
            n += At(x, y) != other.At(x, y);
    return n;
}

} // namespace tb::test
