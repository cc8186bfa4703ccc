/*
 * Maps each byte, read unsigned, to the character of equal value: 0xE9 stays 0xE9.
 */
#include "support/text.h"

namespace tb::test {

std::wstring Widen(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (unsigned char c : bytes)
        text += static_cast<wchar_t>(c);
    return text;
}

} // namespace tb::test
