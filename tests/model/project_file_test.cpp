// Project files on disk under Wine: the safe replace, and the user's messages
// for files that cannot be opened.
#include "model/movie_list.h"
#include "platform/archive.h"
#include "platform/disk_file.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {

using Bytes = std::vector<char>;

// A scratch folder with the names and bytes of what a save left in it.
class TempFolder {
public:
    // Joins a name onto the scratch folder, giving the full path that the save and load calls take
    // and that the expected messages quote.
    std::wstring Path(const std::wstring& name) const { return m_folder / name; }
    std::vector<std::wstring> Files() const {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        // The pattern matches every entry directly in the folder. If nothing can be listed, the
        // list comes back empty, and the equality checks below then fail.
        HANDLE find = FindFirstFileW((m_folder.Prefix() + L"*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do {
            // Only plain files count, so a directory left at the project's name does not show
            // here; Snapshot covers that case.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(data.cFileName);
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return names;
    }

    // Every entry with its bytes; a directory shows as "<dir>" and its entries.
    std::map<std::wstring, Bytes> Snapshot() const;

private:
    tb::test::ScratchFolder m_folder{L"tb_project_"};
};

// Reads the whole file in binary. A file that cannot be opened gives no bytes, not an error.
Bytes ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates the file. An empty vector leaves a zero-length file, which is the case the
// empty-file test needs.
void WriteAll(const std::wstring& path, const Bytes& bytes) {
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The map is ordered by name, so two snapshots compare equal whatever order the directory walk
// visits the entries in.
std::map<std::wstring, Bytes> TempFolder::Snapshot() const {
    namespace fs = std::filesystem;
    std::map<std::wstring, Bytes> entries;
    for (const auto& e : fs::recursive_directory_iterator(m_folder.Path())) {
        const std::wstring name = fs::relative(e.path(), m_folder.Path()).wstring();
        // The "<dir>" marker keeps a directory distinct from an empty file with the same name.
        entries[name] = e.is_directory() ? Bytes{'<', 'd', 'i', 'r', '>'} : ReadAll(e.path());
    }
    return entries;
}

// Gives each address a fixed title and video address with no network, so what is loaded can only
// come from the file.
struct NamedReader : IWatchPageReader {
    std::wstring GetVideoUrl(const std::wstring& url, std::wstring& title) override {
        title = L"T " + url;
        return L"v " + url;
    }
};

} // namespace

TEST(ProjectFile, SaveAndLoadThroughTheDisk) {
    TempFolder folder;
    NamedReader reader;
    CYoutubeFileList list(&reader);
    // 300 movies make the archive flush its buffer more than once on the way to disk.
    for (int i = 0; i < 300; ++i) // larger than one archive buffer
        list.AddMovie(L"http://site/watch?v=" + std::to_wstring(i));
    const std::wstring path = folder.Path(L"a.torvane");
    SaveToFile(path, [&](CArchive& ar) { list.Serialize(ar); });

    CYoutubeFileList loaded(&reader);
    EXPECT_TRUE(LoadFromFile(path, [&](CArchive& ar) { loaded.Serialize(ar); }));
    EXPECT_EQ(loaded.GetCount(), 300u);

    // Saved again, the replacement goes through a temporary that is gone after.
    SaveToFile(path, [&](CArchive& ar) { loaded.Serialize(ar); });
    // After the second save, the temporary the replace went through must be gone, leaving only the
    // project.
    EXPECT_EQ(folder.Files(), std::vector<std::wstring>{L"a.torvane"});
}

TEST(ProjectFile, FailedSaveLeavesTheOldFileByteForByte) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"keep.torvane");
    // Any bytes will do here; the test only checks that they come back unchanged.
    const Bytes old = {1, 0, 0, 0, 0, 0, 0, 0, 1, 'a', 1, 'b', 0,
                       0, 0, 0, 1, 0, 0, 0, 0, 0, 0,   0, 0};
    WriteAll(path, old);

    const auto failingWriter = [](CArchive& ar) {
        // 5000 four-byte values, so part of the temporary is already written when the throw
        // arrives.
        for (std::uint32_t i = 0; i < 5000; ++i) // past several buffer flushes
            ar << i;
        throw CArchiveException(CArchiveException::badLength);
    };
    // The writer's own exception comes out of the save, the old file keeps its bytes, and no
    // temporary stays.
    EXPECT_THROW(SaveToFile(path, failingWriter), CArchiveException);
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(folder.Files(), std::vector<std::wstring>{L"keep.torvane"});

    // A successful save replaces it. (That the creation time is carried over
    // cannot be seen here: Wine on a Linux file system keeps no settable one.)
    SaveToFile(path, [](CArchive& ar) { ar << std::int32_t{0}; });
    // One int32 zero is stored as four zero bytes, the whole new file.
    EXPECT_EQ(ReadAll(path), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(folder.Files(), std::vector<std::wstring>{L"keep.torvane"});
}

TEST(ProjectFile, OpenErrorsCarryTheUsersMessageWithTheFullPath) {
    TempFolder folder;
    const std::wstring missing = folder.Path(L"missing.torvane");
    try {
        LoadFromFile(missing, [](CArchive&) {});
        FAIL() << "no error";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e.GetErrorMessage(), missing + L" was not found.");
    }
    try {
        // The missing folders make the system report a bad path, and the message quotes the path
        // exactly as it was given.
        LoadFromFile(folder.Path(L"no\\such\\folder.torvane"), [](CArchive&) {});
        FAIL() << "no error";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetErrorMessage(),
                  folder.Path(L"no\\such\\folder.torvane") + L" contains an incorrect path.");
    }
}

TEST(ProjectFile, EmptyFileIsOpenedWithoutReading) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"empty.torvane");
    WriteAll(path, {});
    bool ran = false;
    // A zero-length file counts as opened: it returns false and the serializer is never called.
    EXPECT_FALSE(LoadFromFile(path, [&](CArchive&) { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(ProjectFile, TruncatedFileGivesUnexpectedFormat) {
    TempFolder folder;
    const std::wstring path = folder.Path(L"cut.torvane");
    WriteAll(path, {2, 0, 0, 0, 0, 0, 0, 0});
    // Built without a reader; a load only reads records and never asks a reader for anything.
    CYoutubeFileList list;
    try {
        LoadFromFile(path, [&](CArchive& ar) { list.Serialize(ar); });
        FAIL() << "no error";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetErrorMessage(), L"Unexpected file format.");
    }
}

namespace {

const Bytes kOld = {1, 0, 0, 0, 0, 0, 0, 0, 1, 'a', 1, 'b', 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
// These are exactly the four bytes that WriteNew stores.
const Bytes kNew = {0, 0, 0, 0};

void WriteNew(CArchive& ar) {
    ar << std::int32_t{0};
}

// A write that gives out after `room` bytes as a full disk does.
WriteStep DiskFullAfter(std::size_t room) {
    // The count is shared, so every copy of the returned step draws on one budget across all the
    // writes of a save.
    auto left = std::make_shared<std::size_t>(room);
    return [left](void* handle, const void* data, unsigned long size, unsigned long* written) {
        // A write is refused whole once it needs more than is left. For example, with
        // DiskFullAfter(0) the very first write fails, even one of four bytes.
        if (*left < size) {
            *written = 0;
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        *left -= size;
        return WriteFile(handle, data, size, written, nullptr) != FALSE;
    };
}

// Turns a save into one comparable text: the exception's message, or "(saved)" when nothing was
// thrown.
std::wstring MessageOf(const std::function<void()>& save) {
    try {
        save();
    } catch (const CException& e) {
        return e.GetErrorMessage();
    }
    return L"(saved)";
}

} // namespace

// The system's replace can fail after it has moved the old file away. Whatever
// it left, the target ends up holding a complete old or new project, and only
// a copy that can be moved nowhere is kept beside it.
TEST(ProjectFile, ReplaceThatStopsHalfWayNeverLeavesTheTargetWithout) {
    using Replace = decltype(SaveSteps::replace);
    using Move = decltype(SaveSteps::move);
    // Reports failure the way the system calls do: the last error is set and false is returned.
    const auto failWith = [](DWORD error) {
        SetLastError(error);
        return false;
    };
    // The old file went to the backup name, the new one kept its temporary name.
    const Replace oldToBackup = [&](const wchar_t* replaced, const wchar_t*,
                                    const wchar_t* backup) {
        // This plays out the 1177 outcome: the old file has moved to the backup name, and the new
        // one is still under its temporary name.
        MoveFileExW(replaced, backup, MOVEFILE_REPLACE_EXISTING);
        return failWith(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
    };
    // An empty step. The cases that expect a file to move still rely on SaveToFile doing the move
    // itself.
    const Move realMove = {};
    const Move noMoves = [&](const wchar_t*, const wchar_t*) {
        return failWith(ERROR_SHARING_VIOLATION);
    };
    struct Case {
        const char* name;
        Replace replace;
        Move move;
        const Bytes* target;           // what the target holds afterwards, if anything
        std::vector<Bytes> leftBeside; // copies kept under other names
    };
    const Case cases[] = {
        {"1176: both files keep their names",
         [&](const wchar_t*, const wchar_t*, const wchar_t*) {
             return failWith(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
         },
         realMove,
         &kOld,
         {}},
        {"1177: the old file is moved back", oldToBackup, realMove, &kOld, {}},
        {"1177 and the old file cannot move back: the new one goes in",
         oldToBackup,
         [&](const wchar_t* from, const wchar_t* to) {
             // Refuses only one move: a file with "MFC" in its name that still holds the old
             // bytes, which is the backup going back. Every other move goes through.
             return std::wstring(from).find(L"MFC") != std::wstring::npos && ReadAll(from) == kOld
                        ? failWith(ERROR_SHARING_VIOLATION)
                        : MoveFileExW(from, to, 0) != FALSE;
         },
         &kNew,
         {}},
        {"1177 and nothing can move: both copies stay",
         oldToBackup,
         noMoves,
         nullptr,
         {kNew, kOld}},
        {"1176 without a backup: the old file is gone, the new one goes in",
         [&](const wchar_t* replaced, const wchar_t*, const wchar_t*) {
             // The old file is deleted with no backup kept, so only the new file can fill the
             // name.
             DeleteFileW(replaced);
             return failWith(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
         },
         realMove,
         &kNew,
         {}},
        {"an error reported after the new file moved in",
         [&](const wchar_t* replaced, const wchar_t* replacement, const wchar_t* backup) {
             // The real replace completes, and a failure is reported afterwards; the save must
             // then count as done.
             ReplaceFileW(replaced, replacement, backup, 0, nullptr, nullptr);
             return failWith(ERROR_UNABLE_TO_REMOVE_REPLACED);
         },
         realMove,
         &kNew,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::wstring path = folder.Path(L"p.torvane");
        WriteAll(path, kOld);
        SaveSteps steps;
        steps.replace = c.replace;
        steps.move = c.move;
        const std::wstring message = MessageOf([&] { SaveToFile(path, WriteNew, steps); });
        // A save that ends with the new file at the target gives no message. Any other outcome
        // must name the project's path, not a temporary.
        if (c.target == &kNew) {
            EXPECT_EQ(message, L"(saved)");
        } else {
            EXPECT_EQ(message.substr(message.find(L" while accessing ")),
                      L" while accessing " + path + L".");
        }

        // Whatever is not the target must match the expected copies by content alone, so the names
        // of the kept copies play no part.
        auto entries = folder.Snapshot();
        EXPECT_EQ(entries.count(L"p.torvane"), c.target ? 1u : 0u);
        if (c.target) {
            EXPECT_EQ(entries[L"p.torvane"], *c.target);
        }
        entries.erase(L"p.torvane");
        std::vector<Bytes> beside;
        for (const auto& [name, bytes] : entries)
            beside.push_back(bytes);
        std::sort(beside.begin(), beside.end());
        auto expected = c.leftBeside;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(beside, expected);
    }
}

// A save that cannot finish leaves the folder exactly as it was and names the
// project, not a temporary file, in its message.
TEST(ProjectFile, FailedSaveChangesNothingInTheFolder) {
    struct Case {
        const char* name;
        bool existed;
        std::function<void(const std::wstring& path)> prepare;
        SerializeFn serialize;
        WriteStep write;
        const wchar_t* message; // after the full path
        FlushStep flush = nullptr;
    };
    // Stays open through the save and is closed afterwards. Because it shares only reading,
    // writing or replacing the file meets a sharing violation.
    HANDLE held = INVALID_HANDLE_VALUE;
    // 3000 four-byte values, 12000 bytes in all, so the archive flushes several times.
    const SerializeFn big = [](CArchive& ar) {
        for (std::uint32_t i = 0; i < 3000; ++i) // past several buffer flushes
            ar << i;
    };
    const Case cases[] = {
        {"disk full over an old project", true, nullptr, big, DiskFullAfter(8192),
         L"Disk full while accessing %."},
        {"disk full for a new project", false, nullptr, big, DiskFullAfter(100),
         L"Disk full while accessing %."},
        {"disk full in the last flush", true, nullptr, WriteNew, DiskFullAfter(0),
         L"Disk full while accessing %."},
        {"held open by another program", true,
         [&](const std::wstring& path) {
             held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
         },
         big, nullptr, L"Encountered a sharing violation while accessing %."},
        {"the disk fails to take the written bytes", true, nullptr, big, nullptr,
         L"Encountered a hardware I/O error while accessing %.",
         [](void*) {
             // Every write succeeds, and only the final flush to the disk fails.
             SetLastError(ERROR_IO_DEVICE);
             return false;
         }},
        {"a directory at the path", false,
         [](const std::wstring& path) {
             // A directory holding an entry sits at the project's name, and the save must leave
             // both exactly in place.
             CreateDirectoryW(path.c_str(), nullptr);
             CreateDirectoryW((path + L"\\inside").c_str(), nullptr);
         },
         WriteNew, nullptr, L"Access to % was denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::wstring path = folder.Path(L"p.torvane");
        if (c.existed)
            WriteAll(path, kOld);
        if (c.prepare)
            c.prepare(path);
        // Taken after prepare, so the held file and the directory are part of what must stay as it
        // was.
        const auto before = folder.Snapshot();
        SaveSteps steps;
        steps.write = c.write;
        steps.flush = c.flush;
        std::wstring expected = c.message;
        // The % in each case's message stands for the full project path.
        expected.replace(expected.find(L'%'), 1, path);
        EXPECT_EQ(MessageOf([&] { SaveToFile(path, c.serialize, steps); }), expected);
        if (held != INVALID_HANDLE_VALUE) {
            // Closed before the next case, so each case starts with no handle held open.
            CloseHandle(held);
            held = INVALID_HANDLE_VALUE;
        }
        EXPECT_EQ(folder.Snapshot(), before);
    }
}

// A power cut must not find the project's name on blocks that were never
// written: the new file reaches the disk before it takes the name, for a
// first save and for a replace alike, and once per save.
TEST(ProjectFile, NewFileIsFlushedBeforeItTakesTheProjectsName) {
    for (const bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing" : "first save");
        TempFolder folder;
        const std::wstring path = folder.Path(L"p.torvane");
        if (existed)
            WriteAll(path, kOld);
        std::vector<std::string> calls;
        SaveSteps steps;
        // The flush step and the two naming steps log their calls. Each save must flush exactly
        // once, and before its single naming step, whether that is a move or a replace.
        steps.flush = [&](void* handle) {
            calls.push_back("flush");
            return FlushFileBuffers(handle) != FALSE;
        };
        steps.move = [&](const wchar_t* from, const wchar_t* to) {
            calls.push_back("name");
            return MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != FALSE;
        };
        steps.replace = [&](const wchar_t* replaced, const wchar_t* replacement,
                            const wchar_t* backup) {
            calls.push_back("name");
            return ReplaceFileW(replaced, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                nullptr, nullptr) != FALSE;
        };
        SaveToFile(path, WriteNew, steps);
        EXPECT_EQ(calls, (std::vector<std::string>{"flush", "name"}));
        EXPECT_EQ(ReadAll(path), kNew);
    }
}

TEST(ProjectFile, SaveIntoAMissingFolderCreatesNothing) {
    TempFolder folder;
    // The project's folder does not exist, so the save fails with a path message and must create
    // neither the folder nor a temporary.
    const std::wstring path = folder.Path(L"gone\\p.torvane");
    EXPECT_EQ(MessageOf([&] { SaveToFile(path, WriteNew); }),
              path + L" contains an incorrect path.");
    EXPECT_TRUE(folder.Snapshot().empty());
}
