/*
 * Drives mouse and keys for window tests, either as SendInput events followed by pumping this
 * thread until the input queue drains, or as plain posted or sent messages. SendMouse carries one
 * mouse event. RunInput waits until the input has been taken, then runs whatever handling it
 * posted.
 */
#include "support/input_win.h"

#include "support/pump_win.h"

#include <vector>

namespace tb::test {

namespace {

void SendMouse(DWORD flags, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = data;
    SendInput(1, &in, sizeof in);
}

// Every input given so far delivered and handled.
void RunInput() {
    // GetQueueStatus reads 0 only once no input waits; the extra Pump runs messages that handling
    // the input posted.
    PumpUntil([] { return GetQueueStatus(QS_INPUT) == 0; });
    Pump();
}

} // namespace

void MoveMouseWithInput(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    SetCursorPos(client.x, client.y);
    SendMouse(MOUSEEVENTF_MOVE);
    PumpUntil([] { return GetQueueStatus(QS_INPUT) == 0; });
}

void MouseButtonWithInput(DWORD flags, DWORD data) {
    SendMouse(flags, data);
    PumpUntil([] { return GetQueueStatus(QS_INPUT) == 0; });
}

void ClickWithInput(HWND hwnd, POINT client, bool right) {
    MoveMouseWithInput(hwnd, client);
    // The move is handled before the button goes down, so the press lands on the window under the
    // point.
    Pump();
    SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
    RunInput();
}

void DoubleClickWithInput(HWND hwnd, POINT client) {
    MoveMouseWithInput(hwnd, client);
    Pump();
    for (int i = 0; i < 2; ++i) {
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        SendMouse(MOUSEEVENTF_LEFTUP);
    }
    RunInput();
}

void PressKey(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof in[0]);
    RunInput();
}

void SendKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> in;
    for (WORD vk : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = vk;
        in.push_back(down);
    }
    // Walks the list backwards: {VK_SHIFT, VK_F10} gives Shift down, F10 down, F10 up, Shift up.
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT up{};
        up.type = INPUT_KEYBOARD;
        up.ki.wVk = *--it;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(up);
    }
    // One SendInput call puts all the events in the queue together.
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof in[0]);
}

void PressKeys(std::initializer_list<WORD> keys) {
    SendKeys(keys);
    RunInput();
}

void PostClick(HWND hwnd, POINT client) {
    // MAKELPARAM keeps 16 bits of each coordinate, with x low and y high.
    const LPARAM at = MAKELPARAM(client.x, client.y);
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

void SendClick(HWND hwnd, POINT client) {
    const LPARAM at = MAKELPARAM(client.x, client.y);
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
}

} // namespace tb::test
