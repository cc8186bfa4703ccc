#pragma once
// Mouse and keys for window tests, in three kinds, each named for how it
// reaches the window:
//  - ...WithInput: real input through SendInput at a point of a window's
//    client area (the cursor moves there); the system routes it, capture,
//    focus and drag detection included. This thread's messages run until
//    the input is handled.
//  - Post...: messages posted to the window's queue, as the mouse gives
//    them; they run with the caller's next pump.
//  - Send...: messages sent straight to the window procedure, handled
//    before the call returns.
#include <windows.h>

#include <initializer_list>

namespace tb::test {

// Moves the cursor over `client` of `hwnd` with a real move, so the windows
// there hear of it.
void MoveMouseWithInput(HWND hwnd, POINT client);
// One mouse event (MOUSEEVENTF_...; `data`: the wheel's delta).
void MouseButtonWithInput(DWORD flags, DWORD data = 0);
// A click with the left (or right) button at `client` of `hwnd`: both halves
// are given before either is handled, as a quick click arrives.
void ClickWithInput(HWND hwnd, POINT client, bool right = false);
void DoubleClickWithInput(HWND hwnd, POINT client);
// A key pressed and released.
void PressKey(WORD vk);
// Keys pressed in order and released in reverse (a chord: {VK_SHIFT, VK_F10}),
// left in the input queue for the caller's own loop to take.
void SendKeys(std::initializer_list<WORD> keys);
// The same, handled by a plain message loop before this returns.
void PressKeys(std::initializer_list<WORD> keys);

void PostClick(HWND hwnd, POINT client);
void SendClick(HWND hwnd, POINT client);

} // namespace tb::test
