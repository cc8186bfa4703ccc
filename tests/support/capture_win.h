#pragma once
// A window's client area read back as pixels, each a COLORREF (compare with
// RGB(...) and GetSysColor), rows top-down.
#include <windows.h>

#include <vector>

namespace tb::test {

class Capture {
public:
    enum class From {
        Screen,      // what the display shows now (the window's own context)
        PrintWindow, // the window printing itself (PrintWindow, client only)
        PrintClient, // the client drawing it gives to WM_PRINTCLIENT
    };
    explicit Capture(HWND hwnd, From from = From::Screen);

    int Width() const { return m_cx; }
    int Height() const { return m_cy; }
    // CLR_INVALID outside the area.
    COLORREF At(int x, int y) const;
    // Pixels of `rc` (clipped to the area) that have exactly this colour.
    int Count(const RECT& rc, COLORREF clr) const;
    // Pixels of `rc` whose luminance (0-255) lies in [lo, hi].
    int CountLuminance(const RECT& rc, int lo, int hi) const;
    // Largest colour spread (max - min channel) in `rc`: 0 for pure greys.
    int MaxSaturation(const RECT& rc) const;
    // Pixels of the columns [left, right) that differ from `other`'s.
    int Differences(const Capture& other, int left, int right) const;

private:
    // `fn(colour)` for every pixel of `rc` inside the area.
    template <class F> void Each(const RECT& rc, F&& fn) const;

    int m_cx = 0, m_cy = 0;
    std::vector<COLORREF> m_pixels;
};

} // namespace tb::test
