#pragma once
// Which movie's file each output path is, so that two movies never write one
// file: neither two running at once, nor a later one over the video of an
// earlier one of the same title.
//
// A movie's file is one that the list's download of it created: recorded in
// the movie (and kept in the project across starts), it stays that movie's
// whatever became of the download (completed, stopped, failed with its bytes
// kept). A new name is taken only by creating the file exclusively, so the
// file system itself says which names are free: a file already in the
// folder, one of another movie, or a name Windows sees as the same file (a
// case pair beyond ASCII, a short 8.3 alias) is never opened; the movie
// gets "<title> (2).flv", "(3)" and so on instead. A movie downloaded again
// keeps the path it had, so it replaces (or continues) its own file.
//
// Paths of the list's movies are also compared here, ignoring the case of
// ASCII letters, so that a name another movie owns is passed by even while
// its file is missing. One object serves one run; Claim may be called from
// any thread. Claim makes files and may take long (a slow disk or share):
// it changes no record, so it runs outside every lock the window waits on;
// Take then stores its answer in the record, inside the run's gate.
#include "model/movie.h"

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

// What the file system answers when a file is created only if no file of
// that name exists.
enum class FileCreation {
    Created,
    Exists, // the name is taken (a file, a folder, or the same file by another name)
    Failed, // nothing can be created there (a missing or read-only folder)
};
using CreateNewFile = std::function<FileCreation(const std::wstring& path)>;

class COutputNames {
public:
    // Records the file a movie of the list already has (its m_strFilePath),
    // before the run starts any worker.
    void Keep(const MoviePtr& movie);
    // Chooses the movie's output path in `folder` for its `title`: its own
    // file (`kept`, the record's path as it stood) when it has one there,
    // made again through `create` when it has gone, else the first name
    // `create` makes anew. Holds it for the movie; the record is not
    // touched. Empty when no file could be made.
    std::wstring Claim(const MoviePtr& movie, const std::wstring& folder,
                       const std::wstring& title, const std::wstring& kept,
                       const CreateNewFile& create);
    // Stores the path Claim chose (and its folder) in the record.
    void Take(const MoviePtr& movie, const std::wstring& folder, const std::wstring& path);
    // The movie gives its file up (it held nothing and was removed).
    void Release(const MoviePtr& movie);

    // Names tried for one movie before it fails: a folder with this many
    // files of one title is not one to guess further in.
    static constexpr unsigned kMaxNames = 9999;

private:
    bool TakenByOther(const std::wstring& path, const CYoutubeFile& movie) const;

    std::mutex m_mutex;
    // Folded path -> the movie whose file it is (or was).
    std::unordered_map<std::wstring, std::weak_ptr<CYoutubeFile>> m_owners;
};
