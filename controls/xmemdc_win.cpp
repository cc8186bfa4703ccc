/*
 * Decides from object type and device technology whether a context is drawn on directly, and
 * otherwise yields its clip box as the off-screen area.
 */
#include "controls/xmemdc.h"

bool CXMemDC::DrawsDirectly(HDC hDC) {
    DWORD type = GetObjectType(hDC);
    if (type == OBJ_METADC || type == OBJ_ENHMETADC)
        return true;
    int technology = GetDeviceCaps(hDC, TECHNOLOGY);
    return technology == DT_RASPRINTER || technology == DT_PLOTTER;
}

RECT CXMemDC::OffscreenArea(HDC hTargetDC) {
    RECT area{};
    if (!hTargetDC || DrawsDirectly(hTargetDC) || GetClipBox(hTargetDC, &area) == ERROR)
        return {};
    return area;
}
