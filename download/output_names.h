#pragma once
// Which movie's file each output path is, so that two movies never write one
// file: neither two running at once, nor a later one over the video of an
// earlier one of the same title.
//
// A path is another movie's while that movie is downloading into it, has
// completed into it, or was stopped with its partial file there (the next
// run continues that file). A movie that would take such a path gets
// "<title> (2).flv", "(3)" and so on instead; a movie downloaded again keeps
// the path it had, so it replaces (or continues) its own file.
//
// Paths are compared as the file system does, ignoring the case of ASCII
// letters. One object serves one run; Claim may be called from any thread.
#include "model/movie.h"

#include <mutex>
#include <string>
#include <unordered_map>

class COutputNames {
public:
    // Records the file a movie of the list already has (its m_strFilePath),
    // before the run starts any worker.
    void Keep(const MoviePtr& movie);
    // Chooses the movie's output path in `folder`, stores it (and the folder)
    // in the record and holds it for the movie.
    std::wstring Claim(const MoviePtr& movie, const std::wstring& folder);

private:
    bool TakenByOther(const std::wstring& path, const CYoutubeFile& movie) const;

    std::mutex m_mutex;
    // Folded path -> the movie whose file it is (or was).
    std::unordered_map<std::wstring, std::weak_ptr<CYoutubeFile>> m_owners;
};
