#pragma once
// Test text: bytes as wide text, one character per byte (what the ASCII
// names and addresses of the tests are, and how page bytes reach the
// portable page rules).
#include <string>
#include <string_view>

namespace tb::test {

std::wstring Widen(std::string_view bytes);

} // namespace tb::test
