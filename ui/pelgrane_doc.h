#pragma once
// The project document: one movie collection and the state of the download run
// that works on it. It answers Add, Batch Add and Paste, takes what is dropped
// on the list, and saves itself to its own file, or to the default project
// when it has none: in the background a few seconds after each change (see
// OnSaveTick), and before it goes: when the program closes, when Windows ends
// the session, and before New or Open replaces the list. The project never
// asks whether to save: it always does.
#include "download/download_run.h"
#include "framework/document.h"
#include "model/movie_list.h"
#include "platform/hand_over_rules.h"
#include "settings/program_key.h"
#include "ui/run_end_dlg.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CPageReading;
class CWinInetTransfer;
class IOutputFolderSystem;
class ISystemPower;
struct CDroppedData;

// Said when a pasted or dropped text holds no watch-page address.
inline constexpr wchar_t kNoWatchAddress[] =
    L"The text holds no watch-page address: no http or https address with /watch?v= in it.";
// Dropped text files are read no further than this, all together.
inline constexpr std::uint64_t kMaxTextFileBytes = 16ull * 1024 * 1024;

class CPelgraneDoc : public CDocument {
public:
    // Fills `links` with the watch addresses found on the page at `url`.
    using LinkHarvester =
        std::function<void(const std::wstring& url, std::vector<std::wstring>& links)>;

    CPelgraneDoc();
    ~CPelgraneDoc() override;

    // Loads the list, or stores it as it is now on this thread; the saves
    // themselves store a snapshot (TakeSnapshot) in the same format.
    void Serialize(CArchive& ar) override;
    // Empties the list (entries go; records a row or a worker holds live on).
    // Runs before every load too, so an empty project file opens as an empty
    // list instead of showing the previous project's movies under its name.
    void DeleteContents() override;
    // Ends a run as Stop does, saves (see SaveAtClose), then closes the
    // windows, which ends the program.
    void OnCloseDocument() override;
    // New and Open keep the list as the close does: a run is stopped and the
    // project saved first. A save that fails (its error shown) or a Save As
    // cancelled keeps the list in place, and nothing is opened.
    bool KeepBeforeReplacing() override;
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::wstring& path) override;
    bool OnSaveDocument(const std::wstring& path) override;
    // The movies as they are now, written later on the writer's thread.
    DocumentWriter TakeSnapshot() override;
    // Never asks (the document is never marked modified). While Add or Batch
    // Add is reading pages the document cannot close yet: the close is
    // refused and taken up again once the pages read are in the list.
    bool SaveModified() override;

    // Removes every movie with this watch address; the list view drops its
    // rows. A removed movie that is downloading has its transfer ended at once.
    // Each removal is one step that Undo takes back.
    void RemoveMovie(const std::wstring& url);
    // RemoveMovie for many addresses, in one walk of the collection.
    void RemoveMovies(const std::vector<std::wstring>& urls);
    // Removes the Completed movies for which `shown` holds (all of them when
    // it is empty) from the list; their files stay. One step for Undo; the
    // number removed.
    std::size_t RemoveCompleted(const std::function<bool(const CYoutubeFile&)>& shown = nullptr);

    // ---- Undo ----
    // Brings back what the last removal (Delete, Remove completed) still on
    // the list of steps took out, each movie at its place with its status,
    // check mark and file, and returns those movies (none when there was
    // nothing to undo). A movie that was waiting in a run comes back with the
    // status it had before that run (a run going on does not take it; the
    // next Download does, its check mark kept); one that was downloading
    // comes back Cancelled: the removal ended its transfer and deleted its
    // partial file, so its next download starts anew. A list without room
    // for them all raises the full-list error and keeps the step.
    std::vector<MoviePtr> Undo();
    bool CanUndo() const { return !m_undo.empty(); }
    // Steps kept: the oldest goes when a newer one would pass this many.
    // New, Open and the close forget them all.
    static constexpr std::size_t kUndoSteps = 100;

    // ---- Commands ----
    void OnAddMovie();
    void OnBatchAdd();
    // Adds the watch pages whose addresses the clipboard's text holds (at
    // most kMaxPastedChars of it; the user is told when it was cut).
    void OnPaste();
    // Adds the watch pages whose addresses `text` holds (WatchAddressesInText
    // on the site root), read and added as Batch Add reads and adds the links
    // of a page. A text without any raises the error that says so.
    void AddFromText(const std::wstring& text);
    // What was dropped on the window: project files (.torvane) open, one
    // after the other, as Open opens them; the addresses in text files (.txt,
    // read up to kMaxTextFileBytes together) are added, after them, in one
    // go; other files are passed over. When no file was either, the link's
    // address is added, or else the addresses in the text.
    void AddDropped(const CDroppedData& data);
    // Adds the watch pages whose addresses the text `source` gives holds:
    // the source runs on the reading worker (reading the clipboard or files,
    // then looking through the text), so the window answers meanwhile. It
    // sets its argument to what the user is told when it cut the text.
    using TextSource = std::function<std::wstring(std::wstring& cutNote)>;
    void AddFromSource(TextSource source);
    // Shows the folder chooser and stores the chosen output folder.
    void OnOutputFolder();

    // ---- The download run ----
    // Queues the checked movies and starts the run, also while a thread of
    // the last run that outlived its stop is still ending (it can change
    // nothing any more).
    void StartDownload();
    // Ends the run: statuses rewritten first, then the run's threads stopped;
    // the views are updated.
    void StopDownload();
    // The output folder, created when missing.
    std::wstring GetOutputFolder() const;
    // How many movies download at the same time: the user's setting, read at
    // the first question and again at the start of every run.
    std::int32_t GetSimultaneousDownloads();
    // The user's choice: stored, and taken up at once, by a run going on too.
    void SetSimultaneousDownloads(std::int32_t count);
    // Over how many connections one movie downloads (1 to 8): the user's
    // setting, read and kept like the number at once.
    std::int32_t GetConnectionsPerMovie();
    void SetConnectionsPerMovie(std::int32_t count);
    // The speed limit of the whole run in bytes per second (0: none): the
    // user's setting, read and kept like the number at once; a change holds
    // within a second, also during a run.
    std::uint32_t GetSpeedLimit();
    void SetSpeedLimit(std::uint32_t bytesPerSecond);

    // ---- The end of a run ----
    // What the next run does when it ends by itself; back to Nothing once
    // it has been offered (carried out or cancelled), so a shut-down never
    // stays armed for a run the user did not mean.
    void SetRunEndAction(RunEndAction action) { m_runEndAction = action; }
    RunEndAction GetRunEndAction() const { return m_runEndAction; }
    // The view's tick saw the run end by itself: the project is saved, and
    // the action chosen follows after its countdown; a run whose outcome
    // someone waits for (SetRunOutcome) is saved and reported instead. While
    // a dialog of the program is open (the main window is held off) the
    // save, the countdown and the action wait, and the view's ticks call
    // again until none is (RunEndWaiting): no countdown appears over a
    // dialog, and no close destroys the window under one.
    void OnRunEnded();
    bool RunEndWaiting() const { return m_bRunEndWaiting || m_bCloseWaiting; }
    // Who hears how the next run ends, once: when it ends by itself (after
    // the project is saved: Completed or SomeFailed), when it is stopped, or
    // when the program closes or the session ends first (Interrupted). A
    // "/download" copy ends with that code; a copy that handed the project
    // over waits for it. Dropped unheard, `report` is destroyed without a call.
    using RunOutcome = std::function<void(EDownloadExit code, const std::wstring& reason)>;
    void SetRunOutcome(RunOutcome report) { m_runOutcome = std::move(report); }
    void ReportRunOutcome(EDownloadExit code, const std::wstring& reason);
    // The project was handed over by another copy to be downloaded: the end
    // of the next run saves it, as that copy would have.
    void SetSaveWhenRunEnds() { m_bSaveWhenRunEnds = true; }
    // Nobody is there to answer (a scheduled "/download", a hand-over being
    // carried out): the project is saved where the background save writes
    // it, never through the Save As dialog; its errors go where the
    // application's messages go.
    void SetNobodyToAsk(bool bNobody) { m_bNobodyToAsk = bNobody; }
    bool NobodyToAsk() const { return m_bNobodyToAsk; }
    // A run goes or pages are read: the project in hand is in use.
    // The program closing counts too.
    bool IsBusy() const { return m_bReading || m_bClosing || m_bDownloading.load() != 0; }
    // Saves to the project's own file, or to the default project when it has
    // none; failures are reported to the user. False when it failed or the
    // user cancelled the Save As dialog.
    bool SaveProject();

    // ---- Saving while the user works ----
    // The view's tick: once the list has held still for kQuietSpell after a
    // change, or has kept changing for kLongestUnsaved (a run), a snapshot
    // is written in the background to where the close would write it
    // (without the Save As dialog: a missing own file is written anew). A
    // failed save is tried again after kRetryAfter; it shows no message box,
    // only SaveFailure.
    void OnSaveTick(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    static constexpr std::chrono::milliseconds kQuietSpell{2000};
    static constexpr std::chrono::milliseconds kLongestUnsaved{5000};
    static constexpr std::chrono::milliseconds kRetryAfter{10000};
    // What the user reads while the last background save failed (the
    // failure's own text after "Not saved: "); empty once a save succeeded.
    std::wstring SaveFailure() const;
    // Windows ends the session (log off, shut down, restart): a run ends as
    // Stop ends it and the project is written at once, without a dialog or
    // a message box, since nobody may be there to answer.
    void OnEndSession();
    // Tests shorten the countdown and see the system's sleep and shut-down
    // without the computer doing either; `power` is kept alive by the caller
    // (nullptr: the system's own).
    void SetRunEndCountdown(int seconds) { m_nRunEndCountdown = seconds; }
    void SetSystemPower(ISystemPower* power) { m_pPower = power; }

    // ---- Wiring, set by the application before the document is used ----
    // The site: the watch-page reader, the link harvester and the site root the
    // dialogs' example addresses are built from.
    // Pages are read on a worker that a Cancel may leave behind, still reading:
    // it holds `reader` (and what `harvester` holds) until it ends.
    void SetSite(std::shared_ptr<IWatchPageReader> reader, LinkHarvester harvester,
                 std::wstring siteRoot);
    // The same with a reader the caller keeps alive for as long as any page
    // may still be read.
    void SetSite(IWatchPageReader* reader, LinkHarvester harvester, std::wstring siteRoot);
    // Where a project without a file of its own goes at close.
    void SetDefaultProjectPath(std::wstring path) { m_strDefaultProject = std::move(path); }
    const std::wstring& GetDefaultProjectPath() const { return m_strDefaultProject; }
    // The close-time save, the background saves and the saves before New,
    // Open and the end of the session are armed only once the program has
    // started with this document: a start-up whose load failed writes
    // nothing, so neither the default project nor any other file is replaced
    // by a partial read.
    void EnableSaveAtClose(bool bEnable = true) { m_bSaveAtClose = bEnable; }
    // The output folder's store, chooser and shell that the folder commands
    // use: the program's registry-backed one, or `system` (kept alive by the
    // caller) when given; nullptr returns to the program's.
    void SetOutputFolderSystem(IOutputFolderSystem* system) { m_pOutputFolder = system; }
    IOutputFolderSystem& GetOutputFolderSystem() const;
    // The key below HKEY_CURRENT_USER that holds the user's numbers (movies
    // at once); the program's own unless a test gives another.
    void SetSettingsKey(std::wstring key) {
        m_strSettingsKey = std::move(key);
        m_bSettingsRead = false;
    }

    CYoutubeFileList m_movies;
    std::atomic<std::int32_t> m_bDownloading{0};
    // The run's threads and slots; works on the two members above.
    CDownloadRun m_run{m_movies, m_bDownloading};

private:
    // Asks for one address with the address dialog; true when the user confirmed.
    bool AskAddress(bool bBatch, std::wstring& address);
    // Reads the page (Add) or the link page and its watch pages (Batch Add)
    // on a worker while the window keeps answering, then adds what was read.
    void ReadAndAdd(const std::wstring& address, bool bBatch);
    // How many movies the collection can still take.
    std::size_t Room() const;
    // Waits for `reading`, then adds what it read and reports its error.
    void AddWhatIsRead(CPageReading& reading);
    void SaveAtClose();
    // A run going on ends as Stop ends it: its movies Cancelled, their bytes
    // kept for the next run.
    void StopRunBeforeSave();
    // Where the project is saved without asking: its own file, else the
    // default project (empty: nowhere).
    std::wstring QuietSavePath() const;
    // The list as just loaded or written counts as saved.
    void MarkSaved() { m_savedDigest = m_nSeenDigest = m_movies.StoredStateDigest(); }
    // The user's numbers for a run (at once, connections, speed limit, the
    // transfer's limits), read and handed to the run.
    void TakeRunSettings();

    // Keeps a removal for Undo.
    void RememberRemoval(CYoutubeFileList::Removed removed);

    // The removals Undo can take back, oldest first.
    std::vector<CYoutubeFileList::Removed> m_undo;
    std::shared_ptr<IWatchPageReader> m_reader;
    LinkHarvester m_getWatchLinks;
    std::wstring m_strSiteRoot;
    std::wstring m_strDefaultProject;
    IOutputFolderSystem* m_pOutputFolder = nullptr;
    std::wstring m_strSettingsKey{kSettingsKey};
    // The run's transfer over the internet, which takes its limits from
    // the settings with the rest.
    std::shared_ptr<CWinInetTransfer> m_pInternetTransfer;
    bool m_bSettingsRead = false;
    bool m_bSaveAtClose = false;
    bool m_bReading = false;       // inside ReadAndAdd
    bool m_bCloseWhenRead = false; // a close came meanwhile
    RunEndAction m_runEndAction = RunEndAction::Nothing;
    RunOutcome m_runOutcome;
    bool m_bSaveWhenRunEnds = false;
    bool m_bNobodyToAsk = false;
    bool m_bClosing = false;
    bool m_bRunEndWaiting = false; // the run ended while a dialog was open
    bool m_bCloseWaiting = false;  // the countdown's close waits for a dialog
    int m_nRunEndCountdown = CRunEndDlg::kSeconds;
    ISystemPower* m_pPower = nullptr;
    // The background save's view of the list: the digest last written (or
    // loaded), the one last seen, when it last changed and when the list
    // first differed from what is on disk.
    std::optional<std::uint64_t> m_savedDigest; // none: unknown or failed
    std::uint64_t m_nSeenDigest = 0;
    std::chrono::steady_clock::time_point m_lastChange{}, m_firstUnsaved{}, m_retryAt{};
    bool m_bUnsaved = false;
    std::uint64_t m_nOutcomesSeen = 0; // the writer's saves already looked at
};
