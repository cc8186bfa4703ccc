/*
 * Makes and removes a test's temp folder and ignores file system errors through the error_code
 * overloads.
 */
#include "support/scratch.h"

#include <atomic>

#ifdef _WIN32
#include <process.h>
#define TB_PROCESS_ID _getpid
#else
#include <unistd.h>
#define TB_PROCESS_ID getpid
#endif

namespace tb::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(const std::wstring& name, bool exact) {
    // Numbers folders within this process; together with the process id, names stay apart across
    // runs.
    static std::atomic<int> serial{0};
    m_path =
        fs::temp_directory_path() /
        (exact ? name : name + std::to_wstring(TB_PROCESS_ID()) + L"_" + std::to_wstring(++serial));
    std::error_code ec;
    fs::remove_all(m_path, ec);
    fs::create_directories(m_path, ec);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // A read-only file (a copied program may be one) would stay behind.
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::wstring ScratchFolder::Prefix() const {
    // Appending an empty name leaves the path with a trailing separator, as Prefix promises.
    return (m_path / L"").wstring();
}

} // namespace tb::test
