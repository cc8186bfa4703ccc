#pragma once
// A folder of a test's own under the system's temp folder, named after the
// test and this process (and numbered, so several can live at once), made
// empty at the start (a killed run may have left one) and removed with all
// it holds at the end.
#include <filesystem>
#include <string>

namespace tb::test {

class ScratchFolder {
public:
    // `<temp>/<name><process id>_<number>`; with `exact`, `<temp>/<name>`.
    explicit ScratchFolder(const std::wstring& name, bool exact = false);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The path with a separator at its end, for names to be appended to.
    std::wstring Prefix() const;
    // A name inside the folder.
    std::wstring operator/(const std::wstring& name) const { return (m_path / name).wstring(); }

private:
    std::filesystem::path m_path;
};

} // namespace tb::test
