/*
 * Carries documents between the disk and the archive on Windows: system error codes become
 * file-error causes, CDiskFile wraps one handle and keeps its own length and position, and
 * LoadFromFile and SaveToFile run a serialize callback on an archive over it. A save never writes
 * the target: it writes a temporary file in the same folder, flushes and closes it, then swaps it
 * in by ReplaceFileW with a backup, or by a move when no file existed, and after a failed replace
 * looks at which files remain to leave one complete copy. Small side files take a similar write,
 * flush and move path under unguessable names.
 */
#include "platform/disk_file.h"

#include "platform/archive.h"

#include <windows.h>

#include <aclapi.h>

#include <cwchar>
#include <memory>
#include <random>
#include <vector>

// Any code not listed here becomes genericException; the original code still travels in the
// exception beside the cause.
CFileException::Cause FileErrorCauseFromOs(unsigned long osError) noexcept {
    switch (osError) {
    case ERROR_FILE_NOT_FOUND:
        return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
        return CFileException::badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return CFileException::tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
        return CFileException::accessDenied;
    case ERROR_INVALID_HANDLE:
        return CFileException::invalidFile;
    case ERROR_CANNOT_MAKE:
        return CFileException::directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
        return CFileException::badSeek;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
        return CFileException::hardIO;
    case ERROR_SHARING_VIOLATION:
        return CFileException::sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return CFileException::lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return CFileException::diskFull;
    case ERROR_HANDLE_EOF:
        return CFileException::endOfFile;
    default:
        return CFileException::genericException;
    }
}

namespace {

// The first call returns the size needed including the terminator, the second the length written
// without it, so the resize drops the terminator. On failure the path is returned as given.
std::wstring FullPath(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return full;
}

// Deleter for unique_ptr over a handle: CreateFileW signals failure with INVALID_HANDLE_VALUE,
// which unique_ptr holds as non-null, so both values are skipped here.
struct HandleCloser {
    void operator()(void* h) const {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

} // namespace

CFileException MakeFileException(unsigned long osError, const std::wstring& path) {
    return CFileException(FileErrorCauseFromOs(osError), FullPath(path),
                          static_cast<long>(osError));
}

// Reading opens an existing file shared for reading only; otherwise CREATE_ALWAYS creates or
// truncates with no sharing, so the length starts at 0.
CDiskFile::CDiskFile(const std::wstring& path, Mode mode, WriteStep write)
    : m_strPath(path), m_write(std::move(write)) {
    const bool reading = mode == Mode::ReadDenyWrite;
    m_hFile = CreateFileW(path.c_str(), reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                          reading ? FILE_SHARE_READ : 0, nullptr,
                          reading ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE)
        throw MakeFileException(GetLastError(), path);
    if (reading) {
        LARGE_INTEGER size;
        // A constructor that throws runs no destructor, so the handle is closed here; the error is
        // taken first because CloseHandle may change the last error.
        if (!GetFileSizeEx(m_hFile, &size)) {
            const DWORD error = GetLastError();
            CloseHandle(m_hFile);
            throw MakeFileException(error, path);
        }
        m_length = static_cast<std::uint64_t>(size.QuadPart);
    }
}

// Closes without reporting; callers that must know whether the writes completed call Close first.
CDiskFile::~CDiskFile() {
    if (m_hFile != INVALID_HANDLE_VALUE)
        CloseHandle(m_hFile);
}

void CDiskFile::Flush(const FlushStep& flush) {
    const bool ok = flush ? flush(m_hFile) : FlushFileBuffers(m_hFile) != FALSE;
    if (!ok)
        throw MakeFileException(GetLastError(), m_strPath);
}

void CDiskFile::Close() {
    if (m_hFile == INVALID_HANDLE_VALUE)
        return;
    // The handle is marked closed before CloseHandle, so the destructor never closes it a second
    // time, even when this throws.
    HANDLE h = m_hFile;
    m_hFile = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h))
        throw MakeFileException(GetLastError(), m_strPath);
}

std::size_t CDiskFile::Read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // Chunks are capped at 2^30 bytes so each fits a DWORD; a 3 GiB request takes three calls
        // of 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(m_hFile, bytes + done, chunk, &got, nullptr))
            throw MakeFileException(GetLastError(), m_strPath);
        // Zero bytes means end of file: the method returns fewer than `count` rather than
        // throwing.
        if (got == 0)
            break;
        done += got;
    }
    m_position += done;
    return done;
}

void CDiskFile::Write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        DWORD put = 0;
        const bool ok = m_write ? m_write(m_hFile, bytes + done, chunk, &put)
                                : WriteFile(m_hFile, bytes + done, chunk, &put, nullptr) != FALSE;
        if (!ok)
            throw MakeFileException(GetLastError(), m_strPath);
        // A write that succeeds yet takes nothing would loop forever, so it is reported as a full
        // disk.
        if (put == 0)
            throw MakeFileException(ERROR_DISK_FULL, m_strPath);
        done += put;
    }
    m_position += done;
    // The length is the furthest position written; nothing here seeks, so it equals the position
    // for a new file.
    m_length = std::max(m_length, m_position);
}

// An empty file returns false before an archive exists; otherwise the archive is closed before the
// file, and a throw from `serialize` leaves the destructor to close the handle.
bool LoadFromFile(const std::wstring& path, const SerializeFn& serialize) {
    CDiskFile file(path, CDiskFile::Mode::ReadDenyWrite);
    if (file.GetLength() == 0)
        return false;
    CArchive ar(file, CArchive::load);
    serialize(ar);
    ar.Close();
    file.Close();
    return true;
}

namespace {

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The size of the file at `path`, or -1 when there is none.
std::int64_t SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // Joins the high and low 32-bit halves of the size.
    return static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

// Keeps the trailing separator; "." when the path has no separator.
std::wstring FolderOf(const std::wstring& fullPath) {
    const auto slash = fullPath.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : fullPath.substr(0, slash + 1);
}

// A new, empty, uniquely named file in `folder`; raises the system's error
// for `target` when none can be made there.
std::wstring MakeTempFile(const std::wstring& folder, const std::wstring& target) {
    // With a zero number the system makes the file itself under a unique name, so the name is
    // taken before anyone else can use it.
    wchar_t name[MAX_PATH + 1];
    if (!GetTempFileNameW(folder.c_str(), L"MFC", 0, name))
        throw MakeFileException(GetLastError(), target);
    return name;
}

// Deletes a file this save made unless told it must stay.
class TempFileGuard {
public:
    explicit TempFileGuard(std::wstring path) : m_path(std::move(path)) {}
    ~TempFileGuard() {
        if (!m_path.empty())
            DeleteFileW(m_path.c_str());
    }
    // Clears the path so the destructor leaves the file in place.
    void Keep() { m_path.clear(); }
    const std::wstring& Path() const { return m_path; }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;

private:
    std::wstring m_path;
};

void WriteStream(const std::wstring& path, const std::wstring& target, const SerializeFn& serialize,
                 const SaveSteps& steps) {
    try {
        // CreateExclusive truncates the empty file MakeTempFile made and denies sharing while the
        // stream is written.
        CDiskFile file(path, CDiskFile::Mode::CreateExclusive, steps.write);
        CArchive ar(file, CArchive::store);
        serialize(ar);
        // The archive's buffer must reach the file before the flush, or the last bytes would miss
        // it.
        ar.Close();
        // The one flush of a save: the new name must never reach the disk
        // before the bytes it names.
        file.Flush(steps.flush);
        file.Close();
    } catch (const CFileException& e) {
        // The temporary's name means nothing to the user: the project failed.
        throw CFileException(e.m_cause, target, e.m_lOsError);
    }
}
// The new file keeps the identity the user sees: creation time and rights.
void CopyCreationTimeAndRights(const std::wstring& from, const std::wstring& to) {
    // Best effort: any failure to open either file, read or set a value leaves the new file with
    // the defaults it got. The source is opened with full sharing so other readers do not stop it.
    std::unique_ptr<void, HandleCloser> source(
        CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (source.get() == INVALID_HANDLE_VALUE)
        return;
    std::unique_ptr<void, HandleCloser> dest(
        CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES | WRITE_DAC, 0, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (dest.get() == INVALID_HANDLE_VALUE)
        return;
    FILETIME created;
    if (GetFileTime(source.get(), &created, nullptr, nullptr))
        SetFileTime(dest.get(), &created, nullptr, nullptr);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The DACL points into `descriptor`, which the call allocates; it is freed only after the copy
    // is set.
    if (GetSecurityInfo(source.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) == ERROR_SUCCESS) {
        SetSecurityInfo(dest.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        dacl, nullptr);
        LocalFree(descriptor);
    }
}

} // namespace

void SaveToFile(const std::wstring& path, const SerializeFn& serialize, const SaveSteps& steps) {
    // A relative path is resolved once here, so every later call names the same file.
    const std::wstring target = FullPath(path); // replacing needs absolute paths
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // A directory at the target is refused before any temporary file is made.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw MakeFileException(ERROR_ACCESS_DENIED, target);
    // -1 marks that no file exists; otherwise the size later tells the complete old file under the
    // backup name from the empty placeholder.
    const std::int64_t oldSize = SizeOf(target);
    const std::wstring folder = FolderOf(target);

    // The target is never written itself: a write that fails part-way (a full
    // disk) would leave a cut-off project behind.
    TempFileGuard temp(MakeTempFile(folder, target));
    WriteStream(temp.Path(), target, serialize, steps);

    // Without MOVEFILE_REPLACE_EXISTING a move fails when something sits at the destination;
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
    const auto move = [&](const std::wstring& from, const std::wstring& to) {
        return steps.move ? steps.move(from.c_str(), to.c_str())
                          : MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    };
    // No old file: a plain move; `temp.Keep()` stops the guard deleting what is now the target.
    if (oldSize < 0) {
        if (!move(temp.Path(), target))
            throw MakeFileException(GetLastError(), target);
        temp.Keep();
        return;
    }

    CopyCreationTimeAndRights(target, temp.Path());
    // The old file is kept under a name of our own while the new one moves in,
    // so no failure of the replace can leave the target with nothing.
    TempFileGuard backup(MakeTempFile(folder, target));
    const bool replaced =
        steps.replace ? steps.replace(target.c_str(), temp.Path().c_str(), backup.Path().c_str())
                      : ReplaceFileW(target.c_str(), temp.Path().c_str(), backup.Path().c_str(),
                                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE;
    if (replaced) {
        temp.Keep(); // it is the target now
        return;      // the backup, the old file, goes
    }
    // Taken before IsFile and SizeOf, which may overwrite the last error.
    const DWORD error = GetLastError();
    // A file at the target and none at the temporary name means the new file moved in; both
    // present means the old one stayed.
    if (IsFile(target)) {
        if (!IsFile(temp.Path())) {
            // The system moved the new file in after all: the save is done.
            temp.Keep();
            return;
        }
        // The old file is still in place; the new copy and the backup go.
        throw MakeFileException(error, target);
    }
    // The target is empty: the old file went to the backup name (or nowhere).
    // Put the old one back if it is there, else the complete new one.
    if (SizeOf(backup.Path()) == oldSize && move(backup.Path(), target)) {
        backup.Keep();
        throw MakeFileException(error, target);
    }
    // The old file could not be restored, so the complete new one takes the target and the save
    // counts as done.
    if (move(temp.Path(), target)) {
        temp.Keep();
        return;
    }
    // Neither copy could be moved: both stay where they are, whatever else.
    temp.Keep();
    if (SizeOf(backup.Path()) == oldSize)
        backup.Keep();
    throw MakeFileException(error, target);
}

// ---- Small files ----

std::wstring LongPathForm(const std::wstring& path) {
    constexpr std::wstring_view kPrefix = L"\\\\?\\";
    // An already prefixed path is returned as it stands, since the prefixed form is taken
    // literally.
    if (path.compare(0, kPrefix.size(), kPrefix) == 0)
        return path;
    const std::wstring full = FullPath(path);
    // Below this the plain form works for files and folders alike (a folder
    // must leave room for an 8.3 name in it).
    if (full.size() < MAX_PATH - 12)
        return full;
    // "\\server\share\x" becomes "\\?\UNC\server\share\x": the two leading backslashes are
    // dropped.
    if (full.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return std::wstring(kPrefix) + full;
}

std::wstring WorkFileBeside(const std::wstring& path) {
    std::random_device random;
    // Two 32-bit draws form the 64 bits.
    const std::uint64_t salt = (std::uint64_t{random()} << 32) | random();
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    std::wstring hex(16, L'0');
    // Most significant nibble first: i = 0 takes bits 60..63.
    for (int i = 0; i < 16; ++i)
        hex[i] = L"0123456789abcdef"[(salt >> ((15 - i) * 4)) & 15];
    return folder + L"~tb" + hex + L".tmp";
}

// Up to 8 names are tried; a name that exists moves on to the next, while any other failure stops
// at once and Ready() stays false.
CSmallFileReplacement::CSmallFileReplacement(const std::wstring& path, std::string_view bytes)
    : m_path(LongPathForm(path)) {
    // A name someone made first is passed over for another.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::wstring temp = WorkFileBeside(m_path);
        // A link made at the name is neither followed nor replaced.
        std::unique_ptr<void, HandleCloser> h(
            CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (h.get() == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return;
        }
        DWORD written = 0;
        const bool ok =
            WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                      nullptr) &&
            written == bytes.size() && FlushFileBuffers(h.get());
        // The handle is released and closed here so a failed close is seen; on any failure the
        // file is deleted and `m_temp` stays empty.
        if (!CloseHandle(h.release()) || !ok) {
            DeleteFileW(temp.c_str());
            return;
        }
        m_temp = std::move(temp);
        return;
    }
}

CSmallFileReplacement::~CSmallFileReplacement() {
    if (!m_temp.empty())
        DeleteFileW(m_temp.c_str());
}

// Replaces the target in one move; on failure the temporary file is deleted. `m_temp` is cleared
// either way, so the destructor never deletes the committed file and a second Commit returns
// false.
bool CSmallFileReplacement::Commit() {
    if (m_temp.empty())
        return false;
    const bool moved = MoveFileExW(m_temp.c_str(), m_path.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!moved)
        DeleteFileW(m_temp.c_str());
    m_temp.clear();
    return moved;
}

bool ReplaceSmallFile(const std::wstring& path, std::string_view bytes) {
    CSmallFileReplacement next(path, bytes);
    // Commit runs only when the temporary file was written.
    return next.Ready() && next.Commit();
}

// A missing or unreadable file, or a size over `cap`, gives nullopt before any buffer is
// allocated.
std::optional<std::string> ReadSmallFile(const std::wstring& path, std::size_t cap) {
    std::unique_ptr<void, HandleCloser> h(CreateFileW(LongPathForm(path).c_str(), GENERIC_READ,
                                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE)
        return std::nullopt;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > cap)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file returns an empty string without reading; any other file must be read whole in
    // one call.
    if (!bytes.empty() &&
        (!ReadFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size()))
        return std::nullopt;
    return bytes;
}
