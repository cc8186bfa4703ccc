/*
 * Wraps one registry key handle. The handle is kept as void* and cast back by AsKey for each call.
 * Create and Open first close any key the object holds, so a failed call leaves it closed. Reads
 * go through QueryValue's two calls, one for the size and one for the data. Strings are written
 * with their terminator and read back through TextFromRegistryBytes.
 */
#include "platform/registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

HKEY AsKey(void* h) {
    return static_cast<HKEY>(h);
}

// Any root but LocalMachine means HKEY_CURRENT_USER.
HKEY RootKey(CRegKey::Root root) {
    return root == CRegKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

} // namespace

// An odd last byte is dropped by the division. For example, 7 bytes holding L"ab", its terminator
// and one byte more give 3 characters, which are cut at the zero to "ab".
std::wstring TextFromRegistryBytes(const std::vector<unsigned char>& bytes) {
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    // Skipped for empty input, where bytes.data() may be null.
    if (!text.empty())
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    if (auto end = text.find(L'\0'); end != std::wstring::npos)
        text.resize(end);
    return text;
}

CRegKey::~CRegKey() {
    Close();
}

CRegKey::CRegKey(CRegKey&& other) noexcept : m_hKey(other.m_hKey) {
    other.m_hKey = nullptr;
}

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
    if (this != &other) {
        Close();
        m_hKey = other.m_hKey;
        other.m_hKey = nullptr;
    }
    return *this;
}

// The key is created non-volatile, with the default security.
bool CRegKey::Create(const std::wstring& subKey, Root root) {
    Close();
    HKEY key = nullptr;
    if (RegCreateKeyExW(RootKey(root), subKey.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return false;
    m_hKey = key;
    return true;
}

bool CRegKey::Open(const std::wstring& subKey, bool write, Root root) {
    Close();
    HKEY key = nullptr;
    if (RegOpenKeyExW(RootKey(root), subKey.c_str(), 0, write ? (KEY_READ | KEY_WRITE) : KEY_READ,
                      &key) != ERROR_SUCCESS)
        return false;
    m_hKey = key;
    return true;
}

void CRegKey::Close() {
    if (m_hKey) {
        RegCloseKey(AsKey(m_hKey));
        m_hKey = nullptr;
    }
}

// The first call learns the size without reading any data, so an oversized value is refused before
// anything is allocated. On failure, `type` and `data` are left as they were.
bool CRegKey::QueryValue(const std::wstring& name, unsigned long& type,
                         std::vector<unsigned char>& data, std::size_t maxBytes) const {
    if (!m_hKey)
        return false;
    DWORD kind = 0, size = 0;
    if (RegQueryValueExW(AsKey(m_hKey), name.c_str(), nullptr, &kind, nullptr, &size) !=
            ERROR_SUCCESS ||
        size > maxBytes)
        return false;
    // A zero-size value passes null as the buffer and yields empty data.
    std::vector<unsigned char> bytes(size);
    // The value may grow between the two calls; a second "more data" answer
    // counts as a failed read rather than a loop.
    if (RegQueryValueExW(AsKey(m_hKey), name.c_str(), nullptr, &kind,
                         bytes.empty() ? nullptr : bytes.data(), &size) != ERROR_SUCCESS ||
        size > bytes.size())
        return false;
    // The second call reports what it actually wrote, which may be less than the first size.
    bytes.resize(size);
    type = kind;
    data = std::move(bytes);
    return true;
}

bool CRegKey::QueryString(const std::wstring& name, std::wstring& value,
                          std::size_t maxBytes) const {
    unsigned long type = 0;
    std::vector<unsigned char> bytes;
    if (!QueryValue(name, type, bytes, maxBytes))
        return false;
    value = TextFromRegistryBytes(bytes);
    return true;
}

bool CRegKey::SetValue(const std::wstring& name, unsigned long type, const void* data,
                       std::size_t size) {
    // The cap keeps the size from being cut when it is cast to DWORD.
    if (!m_hKey || size > 0x7FFFFFFF)
        return false;
    return RegSetValueExW(AsKey(m_hKey), name.c_str(), 0, type, static_cast<const BYTE*>(data),
                          static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

bool CRegKey::SetText(const std::wstring& name, const std::wstring& value, unsigned long type) {
    // The terminator is stored too: "ab" is written as 6 bytes.
    return SetValue(name, type, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

bool CRegKey::SetString(const std::wstring& name, const std::wstring& value) {
    return SetText(name, value, REG_SZ);
}

bool CRegKey::SetExpandString(const std::wstring& name, const std::wstring& value) {
    return SetText(name, value, REG_EXPAND_SZ);
}

bool CRegKey::DeleteValue(const std::wstring& name) {
    if (!m_hKey)
        return false;
    LONG rc = RegDeleteValueW(AsKey(m_hKey), name.c_str());
    // A missing value counts as deleted.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}
