#pragma once
// Owners of GDI objects, of saved DC state, of client DCs and of the
// off-screen drawing surface, and the fills and frames the windows draw with,
// so that no paint path can leak a font, brush or bitmap and every selection
// is undone when its guard goes.
#include <windows.h>

#include <string>
#include <utility>

template <class H> class CGdiObject {
public:
    CGdiObject() = default;
    explicit CGdiObject(H h) : m_h(h) {}
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    CGdiObject(CGdiObject&& other) noexcept : m_h(std::exchange(other.m_h, nullptr)) {}
    CGdiObject& operator=(CGdiObject&& other) noexcept {
        if (this != &other)
            Reset(std::exchange(other.m_h, nullptr));
        return *this;
    }
    ~CGdiObject() { Reset(); }
    void Reset(H h = nullptr) {
        if (m_h)
            DeleteObject(m_h);
        m_h = h;
    }
    H Get() const { return m_h; }
    operator H() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

private:
    H m_h = nullptr;
};
using CFontHandle = CGdiObject<HFONT>;
using CBrushHandle = CGdiObject<HBRUSH>;
using CPenHandle = CGdiObject<HPEN>;
using CBitmapHandle = CGdiObject<HBITMAP>;

// Selects an object into a DC for one scope and puts the previous one back
// (a null object selects nothing).
class CSelectObject {
public:
    CSelectObject(HDC hdc, HGDIOBJ obj)
        : m_hdc(hdc), m_old(obj ? SelectObject(hdc, obj) : nullptr) {}
    CSelectObject(const CSelectObject&) = delete;
    CSelectObject& operator=(const CSelectObject&) = delete;
    ~CSelectObject() {
        if (m_old)
            SelectObject(m_hdc, m_old);
    }

private:
    HDC m_hdc;
    HGDIOBJ m_old;
};

// A memory DC compatible with `compatibleWith` (the screen when null), owned
// for as long as the object lives: text measured outside any paint, pictures
// drawn or read back away from any window.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC compatibleWith = nullptr) : m_hdc(CreateCompatibleDC(compatibleWith)) {}
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    ~CMemoryDC() {
        if (m_hdc)
            DeleteDC(m_hdc);
    }
    HDC Get() const { return m_hdc; }
    operator HDC() const { return m_hdc; }
    explicit operator bool() const { return m_hdc != nullptr; }

private:
    HDC m_hdc;
};

// The width of `text` on one line in `font` (a null font: the one selected).
inline int TextWidth(HDC hdc, HFONT font, const std::wstring& text) {
    CSelectObject sel(hdc, font);
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Saves the whole state of a context (clip region included) and restores it.
class CSaveDC {
public:
    explicit CSaveDC(HDC hDC) : m_hDC(hDC), m_nSaved(SaveDC(hDC)) {}
    ~CSaveDC() {
        if (m_nSaved)
            RestoreDC(m_hDC, m_nSaved);
    }
    CSaveDC(const CSaveDC&) = delete;
    CSaveDC& operator=(const CSaveDC&) = delete;

private:
    HDC m_hDC;
    int m_nSaved;
};

// A device context a window lends for its client area.
class CClientDC {
public:
    explicit CClientDC(HWND hWnd) : m_hWnd(hWnd), m_hDC(GetDC(hWnd)) {}
    ~CClientDC() {
        if (m_hDC)
            ReleaseDC(m_hWnd, m_hDC);
    }
    CClientDC(const CClientDC&) = delete;
    CClientDC& operator=(const CClientDC&) = delete;
    operator HDC() const { return m_hDC; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

// Fills `rc` with one colour without creating a brush; the context's
// background colour is left as it was.
inline void FillSolidRect(HDC hDC, const RECT& rc, COLORREF clr) {
    if (rc.right <= rc.left || rc.bottom <= rc.top)
        return;
    COLORREF old = SetBkColor(hDC, clr);
    ExtTextOutW(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
    SetBkColor(hDC, old);
}

// A one-pixel frame: top and left edges in `topLeft`, bottom and right edges
// (the last column and row inside `rc`) in `bottomRight`.
inline void Draw3dRect(HDC hDC, const RECT& rc, COLORREF topLeft, COLORREF bottomRight) {
    const int x = rc.left, y = rc.top, cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    if (cx <= 0 || cy <= 0)
        return;
    FillSolidRect(hDC, {x, y, x + cx - 1, y + 1}, topLeft);
    FillSolidRect(hDC, {x, y, x + 1, y + cy - 1}, topLeft);
    FillSolidRect(hDC, {x + cx - 1, y, x + cx, y + cy}, bottomRight);
    FillSolidRect(hDC, {x, y + cy - 1, x + cx, y + cy}, bottomRight);
}

// The one off-screen drawing surface: a memory DC with a compatible bitmap
// for `area` of `target` (in the target's logical coordinates, which drawing
// on Dc() keeps). What is drawn there reaches the target in one copy, when
// Flush() is called and again when the surface goes, so a repaint never
// flickers. With an empty area, or when no bitmap can be made, Dc() is the
// target itself and the drawing goes straight there.
class COffscreen {
public:
    COffscreen(HDC target, const RECT& area) : m_target(target), m_area(area) {
        const int cx = area.right - area.left, cy = area.bottom - area.top;
        if (!target || cx <= 0 || cy <= 0)
            return;
        HDC hdc = CreateCompatibleDC(target);
        if (!hdc)
            return;
        m_bitmap.Reset(CreateCompatibleBitmap(target, cx, cy));
        m_old = m_bitmap ? SelectObject(hdc, m_bitmap) : nullptr;
        if (!m_old) {
            DeleteDC(hdc);
            m_bitmap.Reset();
            return;
        }
        SetWindowOrgEx(hdc, area.left, area.top, nullptr);
        m_hdc = hdc;
    }
    // The `cx` x `cy` area at the target's origin.
    COffscreen(HDC target, int cx, int cy) : COffscreen(target, RECT{0, 0, cx, cy}) {}
    COffscreen(const COffscreen&) = delete;
    COffscreen& operator=(const COffscreen&) = delete;
    ~COffscreen() {
        if (!m_hdc)
            return; // the target was only borrowed
        Flush();
        SelectObject(m_hdc, m_old);
        DeleteDC(m_hdc);
    }
    // The context to draw on: the memory context, or the target itself.
    HDC Dc() const { return m_hdc ? m_hdc : m_target; }
    bool IsOffscreen() const { return m_hdc != nullptr; }
    const RECT& Area() const { return m_area; }
    // Copies what has been drawn so far to its place on the target.
    void Flush() const {
        if (m_hdc)
            BitBlt(m_target, m_area.left, m_area.top, m_area.right - m_area.left,
                   m_area.bottom - m_area.top, m_hdc, m_area.left, m_area.top, SRCCOPY);
    }

private:
    HDC m_target;
    RECT m_area;
    HDC m_hdc = nullptr; // owned memory context, while off screen
    CBitmapHandle m_bitmap;
    HGDIOBJ m_old = nullptr;
};

// Answers WM_PAINT for a window whose `draw(hdc)` paints all of its `cx` x `cy`
// client area: through an off-screen copy, so the repaint never flickers, or
// straight onto the window when no copy can be made.
template <class Draw> void PaintOffscreen(HWND hWnd, int cx, int cy, Draw draw) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    {
        COffscreen off(hdc, cx, cy);
        draw(off.Dc());
    }
    EndPaint(hWnd, &ps);
}

// The painting messages of a window whose `draw(hdc)` paints all of its client
// area: no background erase, WM_PAINT through an off-screen copy,
// WM_PRINTCLIENT straight into the context given. True when `msg` was one of
// them; its answer is then in `result`.
template <class Draw>
bool HandleOffscreenPaint(HWND hWnd, UINT msg, WPARAM wParam, Draw draw, LRESULT& result) {
    switch (msg) {
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_PAINT: {
        RECT rc{};
        GetClientRect(hWnd, &rc);
        PaintOffscreen(hWnd, rc.right, rc.bottom, draw);
        result = 0;
        return true;
    }
    case WM_PRINTCLIENT:
        draw(reinterpret_cast<HDC>(wParam));
        result = 0;
        return true;
    default:
        return false;
    }
}

// The DPI the window is shown at (96 when the system cannot say).
inline int WindowDpi(HWND hWnd) {
    UINT dpi = hWnd ? GetDpiForWindow(hWnd) : 0;
    return dpi ? static_cast<int>(dpi) : 96;
}
