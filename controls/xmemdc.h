#pragma once
// A drawing context that collects a paint in an off-screen bitmap covering the
// target's clip box and copies it to the target in one block when it goes, so
// a control that paints its background first and its content after does not
// flicker. Printer and metafile targets are drawn on directly: they record
// drawing commands rather than pixels, and a bitmap would only cost memory.
#include "framework/gdi.h"

#include <windows.h>

class CXMemDC {
public:
    explicit CXMemDC(HDC hTargetDC) : m_surface(hTargetDC, OffscreenArea(hTargetDC)) {}
    CXMemDC(const CXMemDC&) = delete;
    CXMemDC& operator=(const CXMemDC&) = delete;

    // The context to draw on: the memory context, or the target itself.
    HDC GetSafeHdc() const { return m_surface.Dc(); }
    operator HDC() const { return m_surface.Dc(); }
    bool IsOffscreen() const { return m_surface.IsOffscreen(); }
    // The target's clip box at construction, when drawn off screen.
    const RECT& Area() const { return m_surface.Area(); }
    // True for contexts drawn on directly (printers, plotters, metafiles).
    static bool DrawsDirectly(HDC hDC);

private:
    // The target's clip box, or an empty area for a target drawn on directly.
    // Without a usable clip box there is nothing to double-buffer: the drawing
    // goes straight to the target, which clips it as usual.
    static RECT OffscreenArea(HDC hTargetDC);

    COffscreen m_surface;
};
