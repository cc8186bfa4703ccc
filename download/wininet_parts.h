#pragma once
// A movie fetched in parts over several WinInet connections (Windows only),
// written at their offsets into its one output file (see download/parts.h
// for how the parts are cut and handed out).
//
// Every connection asks for its part a piece at a time (bounded Range
// requests of 1 MiB, kept alive between them), so that no answer is ever
// left half read: WinInet reads the rest of an answer closed early before it
// lets go of it, at the server's pace, which would hold a split or a stop up
// for as long as that rest takes to arrive.
//
// The first connection asks from the first missing byte. Only a 206 for
// exactly the piece asked, its first and its last byte, whose total matches
// the size the record knows (when it knows one), starts the parts; anything
// else (200, a 206 running on to the end of the body, 416, an error, a
// failed connection) leaves the movie to the single request, as a server
// without ranges wants it, with the file as it was or, when it held parts of
// an earlier try, emptied. A later piece answered with other bytes is a
// failed piece; no answer that is not taken is read on (see
// download/transfer_rules.h for the rules both ways share). Further connections, up to
// the run's number per movie (more once no movie waits), each take a part;
// one that the server refuses gives its part back and no more are opened.
// A part cut off is asked for again from its last byte on disk, 3 times
// after waits of 1, 2 and 4 s; what is left of a connection that gives up is
// fetched by the others.
//
// Beside the partial file a side file (<file>.parts) lists the ranges on
// disk. It is written before the first byte, then about every megabyte, and
// last by the stop itself as the run's gate closes (so it names every byte
// written), each time under a temporary name and renamed into place, so
// after a stop, a crash or the program's end it names only bytes that are in
// the file. A stopped movie continues from it: only the missing ranges are
// asked for. What a stop costs again is what was under way: the reads (at
// most 256 KiB a connection) and what the connections held unread.
// A side file that does not fit (another size, ranges past the end of the
// movie or the file, unreadable) starts the movie over. It is removed when
// the movie completes or its file is deleted.
#include "download/transfer.h"
#include "platform/read_limits.h"
#include "site/internet_opener.h"
#include "platform/disk_file.h"

#include <chrono>
#include <string>

enum class PartsResult {
    Done,          // the file is complete
    Failed,        // a failure, or stopped
    OneConnection, // not in parts: the single request takes the movie
    // The site refused the video address: the file and its side file keep
    // what is on disk, for a fresh address to continue in parts.
    Expired,
};

// Whether the movie is fetched in parts: the run allows more than one
// connection per movie, or a download in parts is continued (a stopped one,
// or one whose address was refused and has been renewed). A side
// file left beside a file that starts over is removed here.
bool ChooseParts(const CYoutubeFile& movie, CTransferControl& control);
// Each connection keeps to `limits` as a transfer over one does (too slow
// for a while: dropped and asked again; past the whole time: the movie
// fails) and follows only redirects that `redirectRule` allows.
// `flush` stands in for the system's flush of the output file (empty: the
// system's).
PartsResult DownloadInParts(CYoutubeFile& movie, CTransferControl& control,
                            std::chrono::milliseconds firstRetryWait, const CReadLimits& limits,
                            const RedirectRule& redirectRule, const FlushStep& flush);
// The side file of the partial file at `path`.
std::wstring PartsRecordPath(const std::wstring& path);
