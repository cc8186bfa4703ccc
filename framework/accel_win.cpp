/*
 * Copies an accelerator table from the program's resources into portable entries, then matches key
 * messages against them with FindAccelCommand and sends the found command to a window. Load must
 * succeed first; until then, and after a failed Load, Translate answers false.
 */
#include "framework/accel.h"

#include <algorithm>

bool CAccelTable::Load(UINT nIDResource) {
    m_entries.clear();
    HACCEL hAccel = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(nIDResource));
    if (!hAccel)
        return false;
    // Asked with no buffer, the call returns the entry count, so the vector is sized before the
    // second call fills it; a count of 0 leaves the table empty.
    int count = CopyAcceleratorTableW(hAccel, nullptr, 0);
    std::vector<ACCEL> raw(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0)
        CopyAcceleratorTableW(hAccel, raw.data(), count);
    // Tables loaded from resources are freed with the module.
    for (const ACCEL& a : raw)
        m_entries.push_back({static_cast<std::uint8_t>(a.fVirt), a.key, a.cmd});
    return !m_entries.empty();
}

bool CAccelTable::Translate(HWND hTarget, const MSG& msg) const {
    if (!hTarget || m_entries.empty())
        return false;
    bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
    bool character = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
    if (!keyDown && !character)
        return false;
    // High bit set means the modifier is down.
    auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    unsigned cmd = FindAccelCommand(m_entries, keyDown, static_cast<unsigned>(msg.wParam),
                                    down(VK_SHIFT), down(VK_CONTROL), down(VK_MENU));
    if (!cmd)
        return false;
    const bool inTarget = msg.hwnd && (msg.hwnd == hTarget || IsChild(hTarget, msg.hwnd));
    // Commands listed as target-only fire only for keys typed inside hTarget.
    if (!inTarget && std::find(m_targetOnly.begin(), m_targetOnly.end(), cmd) != m_targetOnly.end())
        return false;
    ::SendMessageW(hTarget, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
    return true;
}
