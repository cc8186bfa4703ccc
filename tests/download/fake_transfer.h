#pragma once
// A transfer that moves no bytes over a network: each block waits a little
// (or until the test releases it) and then "writes" through the run's gate,
// as the real transfer does. It records what the run did with it. A title
// may stall as a silent server does (the first block of its next transfer
// waits for the test, deaf to an abort, and then arrives and is written as a
// late read's bytes would be), and the writes may be held as a slow disk
// holds them.
//
// Block i of every body is the letter 'a' + i % 26, so a file continued from
// the wrong place shows. The "site" refuses a video address from the block
// given in `refuseFrom` on (0: at once): the transfer answers TransferExpired
// and keeps the blocks written; a transfer asked to continue the file goes
// on from its length.
#include "download/transfer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FakeTransfer : public ITransferEngine {
public:
    int DownloadVideo(CYoutubeFile& movie, CTransferControl& control) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++active;
            maxActive = std::max(maxActive, active);
            started.push_back(movie.m_strTitle);
            if (!inFlight.insert(&movie).second)
                sameRecordTwice = true;
        }
        bool stalls = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            stalls = stall.erase(movie.m_strTitle) > 0;
        }
        bool aborted = false;
        control.SetAbort([this, &aborted] {
            std::lock_guard<std::mutex> lock(m_mutex);
            aborted = true;
            m_cv.notify_all();
        });
        int result = failTitles.count(movie.m_strTitle) ? 1 : 0;
        const std::wstring url = movie.GetVideoUrl();
        int first = 0;
        int refusedAt = blocks + 1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            asked.push_back({url, control.ContinueFile()});
            if (const auto it = refuseFrom.find(url); it != refuseFrom.end())
                refusedAt = it->second;
        }
        control.Apply([&] {
            movie.m_dwSize = static_cast<std::uint32_t>(blocks);
            movie.m_nProgress = 0;
        });
        control.Write([&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::string& file = files[movie.m_strFilePath];
            if (control.ContinueFile())
                first = static_cast<int>(file.size());
            else
                file.clear();
        });
        for (int i = first; i < blocks; ++i) {
            if (i >= refusedAt) {
                result = TransferExpired;
                break;
            }
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait_for(lock, blockTime, [&] { return aborted; });
                m_cv.wait_for(lock, std::chrono::seconds(30),
                              [&] { return aborted || !hold.count(movie.m_strTitle); });
                if (stalls && i == first) {
                    ++stalled;
                    m_cv.notify_all();
                    m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return stallsReleased; });
                    ++lateBlocks;
                } else if (aborted) {
                    result = 1;
                    break;
                }
            }
            control.Write([&] {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (holdWrites) {
                    ++writesHeld;
                    m_cv.notify_all();
                    m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return !holdWrites; });
                }
                files[movie.m_strFilePath] += static_cast<char>('a' + i % 26);
            });
            control.CountReceived(1);
            control.Apply([&] { movie.m_nProgress = (i + 1) * 100 / blocks; });
        }
        control.ClearAbort();
        std::lock_guard<std::mutex> lock(m_mutex);
        inFlight.erase(&movie);
        --active;
        return result;
    }
    // Names are one file when they are equal, or listed together in
    // `sameFile` (as a file system's case rules or short names make them).
    FileCreation CreateOutputFile(const std::wstring& path) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (holdCreates) {
            ++createsHeld;
            m_cv.notify_all();
            m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return !holdCreates; });
        }
        for (const auto& [name, bytes] : files) {
            if (name == path || sameFile.count({name, path}) || sameFile.count({path, name}))
                return FileCreation::Exists;
        }
        files[path];
        return FileCreation::Created;
    }
    bool DropEmptyOutputFile(const std::wstring& path) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = files.find(path);
        if (found == files.end() || !found->second.empty())
            return false;
        files.erase(found);
        deleted.push_back(path);
        return true;
    }

    void DeleteOutputFile(const std::wstring& path) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        files.erase(path);
        deleted.push_back(path);
    }

    // A slow output folder: FolderExists waits while `holdFolder` is set.
    bool FolderExists(const std::wstring& folder) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++folderLooks;
        m_cv.notify_all();
        m_cv.wait_for(lock, std::chrono::seconds(30), [&] { return !holdFolder; });
        return existingFolders.count(folder) > 0;
    }
    void CreateOutputFolder(const std::wstring& folder) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        existingFolders.insert(folder);
        createdFolders.push_back(folder);
    }
    void HoldFolder(bool hold) {
        std::lock_guard<std::mutex> lock(m_mutex);
        holdFolder = hold;
        m_cv.notify_all();
    }
    bool WaitFolderLooks(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return folderLooks >= count; });
    }
    std::vector<std::wstring> CreatedFolders() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return createdFolders;
    }

    // Blocks of a title in `hold` wait until Release.
    void Hold(const std::wstring& title) {
        std::lock_guard<std::mutex> lock(m_mutex);
        hold.insert(title);
    }
    void Release(const std::wstring& title) {
        std::lock_guard<std::mutex> lock(m_mutex);
        hold.erase(title);
        m_cv.notify_all();
    }
    // The next transfer of `title` stalls until Unstall, whatever aborts it.
    void Stall(const std::wstring& title) {
        std::lock_guard<std::mutex> lock(m_mutex);
        stall.insert(title);
    }
    void Unstall() {
        std::lock_guard<std::mutex> lock(m_mutex);
        stallsReleased = true;
        m_cv.notify_all();
    }
    int LateBlocks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return lateBlocks;
    }
    bool WaitStalled(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return stalled >= count; });
    }
    // Every output file's creation waits while held (for up to 30 s), as on
    // a slow share.
    void HoldCreates(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        holdCreates = on;
        m_cv.notify_all();
    }
    bool WaitCreatesHeld(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return createsHeld >= count; });
    }
    // Every write waits while held (for up to 30 s).
    void HoldWrites(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        holdWrites = on;
        m_cv.notify_all();
    }
    bool WaitWritesHeld(int count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return writesHeld >= count; });
    }
    int Active() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return active;
    }
    std::vector<std::wstring> Started() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return started;
    }
    std::map<std::wstring, std::string> Files() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return files;
    }
    // The whole body of `count` blocks, as the site sends it.
    static std::string Body(int count) {
        std::string body;
        for (int i = 0; i < count; ++i)
            body += static_cast<char>('a' + i % 26);
        return body;
    }
    void RefuseFrom(const std::wstring& url, int block) {
        std::lock_guard<std::mutex> lock(m_mutex);
        refuseFrom[url] = block;
    }
    struct Asked {
        std::wstring url;
        bool continued;
        bool operator==(const Asked&) const = default;
    };
    std::vector<Asked> AskedFor() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return asked;
    }

    int blocks = 4;
    std::chrono::milliseconds blockTime{1};
    std::set<std::wstring> failTitles;
    std::map<std::wstring, int> refuseFrom; // video address -> first refused block
    std::vector<Asked> asked;               // every transfer, in order

    int active = 0;
    int maxActive = 0;
    bool sameRecordTwice = false;
    std::vector<std::wstring> started;
    std::vector<std::wstring> deleted;
    std::map<std::wstring, std::string> files; // changed only through the gate
    std::set<std::pair<std::wstring, std::wstring>> sameFile;
    std::set<std::wstring> hold;
    std::set<std::wstring> stall;
    int stalled = 0;
    bool stallsReleased = false;
    int lateBlocks = 0;
    bool holdWrites = false;
    int writesHeld = 0;
    bool holdCreates = false;
    int createsHeld = 0;
    std::set<const CYoutubeFile*> inFlight;
    bool holdFolder = false;
    int folderLooks = 0;
    std::set<std::wstring> existingFolders;
    std::vector<std::wstring> createdFolders; // changed only through the gate

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};
