#pragma once
// The document's only view: a form on template 101 whose list control covers
// the whole client area, one row per movie of the document's collection (check
// box, address, title, size, status; the status cell turns into a progress bar
// while the movie downloads). Its 500 ms timer drives the status bar clock and,
// during a download run, the refresh of the rows, since the run's threads
// change the records without telling anybody. It carries the user's check
// marks into the records and answers the commands that concern the list and
// the run (Download, Stop, Delete, Open URL, output folder, web links).
//
// Rows hold the collection's shared records: a row keeps its record alive, so
// a movie removed from the collection (Delete, New, Open) never leaves a row
// pointing at freed memory, and the view never creates or destroys a record.
#include "controls/xlist_ctrl.h"
#include "download/run_summary.h"
#include "framework/gdi.h"
#include "framework/view.h"
#include "model/movie.h"
#include "model/movie_view.h"
#include "platform/shell.h"

#include <commctrl.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class CPelgraneDoc;
class CYoutubeFileList;

// What is at the path of a movie's video: an ordinary file of that name in
// its folder (not a link, not a folder, no other name), nothing, or
// something else.
enum class CVideoCheck { Video, Missing, Refused };
CVideoCheck CheckVideoFile(const std::wstring& path);

// The find box above the list: Esc empties it (or, empty, goes back to the
// list), Enter and Down go to the list; what it does with the text is the
// view's.
class CFindEdit : public CWnd {
public:
    std::function<void()> m_onEscape;
    std::function<void()> m_onLeave;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

class CPelgraneView : public CFormView {
public:
    static constexpr UINT_PTR kTimerId = 100;
    static constexpr UINT kTimerPeriodMs = 500;
    // ShowMovieRow's row index meaning "append a new row".
    static constexpr int kAppendRow = 2147483647;
    enum Column { colCheck = 0, colUrl = 1, colTitle = 2, colSize = 3, colStatus = 4 };

    CPelgraneView();
    ~CPelgraneView() override;

    CPelgraneDoc* GetDocument() const;
    void OnInitialUpdate() override;
    // Every drop on the main window ends here, whichever way it came: the
    // list's drop target, and files dropped on the list or elsewhere on the
    // window by a source that does not drag through OLE (WM_DROPFILES).
    // Taken only while the main window is not held off, and carried out
    // once the drop is over (see QueueDrop).
    void TakeDrop(CDroppedData data);
    // The same for a shell drop of files; the drop is finished here.
    void TakeDroppedFiles(HDROP drop);
    void OnUpdate(CView* pSender, LPARAM lHint, void* pHint) override;

    // Writes `movie` into row `nRow` (kAppendRow: a new row at the end);
    // returns the row, negative when no row could be appended.
    int ShowMovieRow(int nRow, const MoviePtr& movie);
    // The per-tick refresh during a run: a downloading row with a known size
    // gets its bar (and its texts, once); the other rows show their records.
    void RefreshRunRows();
    // The record a row shows, or null for a row out of range.
    CYoutubeFile* GetRowMovie(int nRow) const;

    // ---- The movies shown ----
    // The list shows the movies the find text and the "Show" choice let
    // through, in the order of the column sorted by (else the collection's).
    // This is what every command that acts on "the movies shown" takes: list
    // row i shows GetShownMovies()[i]. Hidden movies keep their rows aside.
    std::vector<MoviePtr> GetShownMovies() const;
    int GetShownCount() const { return static_cast<int>(m_rows.size()); }
    // Every movie the list has a row for, shown or not.
    int GetListedCount() const { return static_cast<int>(m_rows.size() + m_aside.size()); }
    // Some movie is hidden, or the rows are in another order than the collection's.
    bool IsViewActive() const;
    // The find text as typed, and setting it (as typing it does).
    std::wstring GetFindText() const;
    void SetFindText(const std::wstring& text);
    MovieShow GetShow() const { return m_show; }
    void SetShow(MovieShow show);
    MovieSortColumn GetSortColumn() const { return m_sortColumn; }
    bool IsSortDescending() const { return m_bSortDescending; }
    // "1,204 of 65,534 shown" while some are hidden, else empty.
    std::wstring ShownCountText() const;
    // Ctrl+F: the find box takes the focus, its text selected.
    void OnFind();
    // Esc in the find box: empties it; when empty, the list takes the focus.
    void OnFindEscape();
    HWND GetFindBox() const { return m_findEdit.m_hWnd; }
    HWND GetShowBox() const { return m_hShowCombo; }

    // Column widths at 96 DPI, as the list shows them now.
    std::vector<int> GetColumnWidths96() const;
    // The list at `dpi`: column widths and the header's check box scaled.
    void OnDpiChanged(int dpi) override;
    int GetDpi() const { return m_nDpi; }
    // Where the column widths the user set are kept between runs (the
    // program's profile branch; tests give their own). Empty: not kept.
    void SetColumnStore(std::wstring keyPath, std::wstring valueName);
    // Takes the stored widths (false when none valid are stored); stores the
    // list's widths once they are the user's (false while the list still
    // fits its columns to the window, see FitColumnsToWindow).
    bool LoadColumnWidths();
    bool SaveColumnWidths() const;
    // Until the user gives widths (stored ones, or a column dragged), the
    // address and title columns share the list's width, so no part of the
    // list is left empty; the other columns keep their widths.
    void FitColumnsToWindow();
    // Whether the widths are the user's: stored ones were taken, or they
    // differ from what fitting last set.
    bool ColumnWidthsAreUsers() const;

    // ---- Commands ----
    void OnDownload();
    void OnStop();
    void OnUpdateDownload(CCmdUI* pCmdUI);
    void OnUpdateStop(CCmdUI* pCmdUI);
    void OnDeleteMovies();
    void OnOpenUrl();
    // A web address to m_shellOpen; anything else refused with a message naming it.
    void OpenAddress(const std::wstring& address);
    void OnOpenOutputFolder();
    // Brings back what the last Delete or Remove completed took out, the
    // movies selected.
    void OnUndo();
    void OnUpdateUndo(CCmdUI* pCmdUI);
    // Removes the completed movies shown from the list; their files stay.
    void OnRemoveCompleted();
    // Checks the failed movies shown and clears the other marks shown.
    void OnCheckFailed();
    // The selected movies' watch addresses to the clipboard, one a line.
    void OnCopyAddresses();
    // The current movie's video, with the program Windows associates with
    // it (Enter), or its folder with the file selected; only a video lying
    // in the output folder is handed to the shell, and a file that is gone
    // is said.
    void OnOpenVideo();
    void OnShowInFolder();
    // Enabled while a row is selected.
    void OnUpdateSelectedMovie(CCmdUI* pCmdUI);
    // The movies of the selected rows, in row order; the focused selected
    // one (else the first selected).
    std::vector<MoviePtr> SelectedMovies() const;
    MoviePtr CurrentMovie() const;
    // Whether the list shows this movie now (commands on many act on these).
    bool IsShown(const CYoutubeFile& movie) const;
    // Selects the rows of `movies` and shows the first.
    void SelectMovies(const std::vector<MoviePtr>& movies);
    void OnLinkHome();
    void OnLinkProduct();
    void OnLinkContact();
    // Takes up the oldest drop (the document adds it).
    void OnAddDropped();
    // Keeps what was dropped for the command that takes it up,
    // posted to the main window: the drag's source waits until a drop
    // returns, so the pages are read afterwards.
    void QueueDrop(CDroppedData data);
    // Nothing is taken while a dialog or a reading holds the main window off.
    bool AcceptsDrops() const;

    CXListCtrl m_listMovies;
    // Takes links, text and files dragged onto the list while the main window
    // is not held off; each drop waits in m_dropped for its command.
    CDropTarget m_dropTarget;
    std::deque<CDroppedData> m_dropped;
    std::int32_t m_bInitialized = 0;
    std::int32_t m_bRunning = 0;
    // Hands a web address to the browser (Open URL, web links); tests put a
    // recorder here. Only addresses OpenAddress lets through reach it.
    std::function<void(const std::wstring&)> m_shellOpen;
    // Hand a checked video path to the shell (open it; show it in its
    // folder); empty: the system's own. Tests put recorders here.
    std::function<bool(const std::wstring&)> m_openVideo, m_showInFolder;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnContextMenu(HWND hWnd, POINT ptScreen) override;
    void OnDestroy() override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // The path of the movie's video once it is checked, or empty after
    // telling the user why not.
    std::wstring CheckedVideoPath(const CYoutubeFile& movie);
    // What a row holds beside the control's own cells: its record (one
    // reference, keeping it alive) and the values the row shows now, so a tick
    // skips the rows whose record has not changed without asking the control.
    struct RowState {
        MoviePtr movie;
        std::int32_t nStatus = 0;
        std::uint64_t nSize = 0;
        std::int32_t bChecked = -1;
        XListRowId id = nullptr; // the list's row, shown or aside
        // The place in the collection's order: unique among the rows.
        int nOrder = 0;
        // What the view was chosen by: the status and size when it was last
        // applied, and the folded texts a find looks in (made when first needed).
        std::int32_t nViewStatus = 0;
        std::uint64_t nViewSize = 0;
        bool bKeyMade = false;
        bool bAside = false; // its row was aside: the cells may be old
        CMovieFindKey key;
    };
    // The header's check-box images; destroyed with the view.
    struct ImageList {
        HIMAGELIST h = nullptr;
        ~ImageList() {
            if (h)
                ImageList_Destroy(h);
        }
    };

    // The run's summary in the status bar and its progress on the taskbar
    // button, from the run's figures; cleared once the run is over.
    void ShowRunProgress();
    void InitMovieList();
    // The widths in pixels, as the list shows them now.
    std::vector<int> GetColumnWidths() const;
    // Widths at 96 DPI shown at the list's DPI.
    void ApplyColumnWidths(const std::vector<int>& widths96);
    // The header's check-box images at the list's DPI.
    void MakeHeaderImages();
    void Update(bool bRebuild);
    void StretchList();
    // The find bar: its controls, and its height at the list's DPI.
    void CreateFindBar();
    int FindBarHeight() const;
    void LayoutFindBar();
    // The rows shown chosen again from every movie (`bNarrowing`: the find
    // text only grew, so no hidden movie can come back).
    void ApplyView(bool bNarrowing = false);
    // `bUseView` false: every row, in the collection's order.
    void ApplyViewAs(bool bUseView, bool bNarrowing = false);
    // The statuses or sizes the view was chosen by have changed (a run).
    bool ViewOutdated() const;
    // Every row shown again, in the collection's order (before the rows change).
    void LeaveView();
    // nOrder from the rows' places, after the rows followed the collection.
    void RenumberRows();
    bool Passes(RowState& state, const std::wstring& query);
    bool SortsBefore(const RowState& a, const RowState& b) const;
    void ShowShownCount();
    // A shown row brought up to its record (status, size, check, progress).
    void RefreshRow(int nRow, bool bForce);
    void OnFindChanged();
    void OnShowChanged();
    // A click on a column header: sort by it, the other way when it already is.
    void SortByColumn(int nColumn);
    void ShowSortArrow();
    void ShowContextMenu(POINT ptScreen);
    void RememberShown(int nRow);
    // The row's check mark into its record: after a click on its box, or on
    // a selection change when the box differs from what the view last wrote.
    void CheckMarkToRecord(int nRow, bool bClicked);
    // After a column-0 header click: every record takes the header's state.
    void HeaderCheckToRecords(int nColumn);
    // Drops the rows whose record is no longer in the collection, in one go.
    void DropRemovedRows();
    // Rows for movies that joined the collection, each in its place in the
    // enumeration order, without touching the others; false when the rows
    // are in another order than the collection, which takes a rebuild.
    bool MergeRows(const CYoutubeFileList& movies);
    // New rows at `places` (ascending, as InsertRows takes them), showing
    // `added` (one movie a place).
    void ShowNewRows(const std::vector<int>& places, const std::vector<MoviePtr>& added);

    // A flag raised for a while: m_bChangingRows while the view inserts or
    // deletes rows (the list notifies meanwhile), m_bPassingUpdate.
    struct RaisedFlag {
        explicit RaisedFlag(bool& flag) : m_flag(flag), m_saved(flag) { m_flag = true; }
        ~RaisedFlag() { m_flag = m_saved; }
        bool& m_flag;
        bool m_saved;
    };

    std::vector<RowState> m_rows;  // one per list row, same order
    std::vector<RowState> m_aside; // movies not shown now; their rows kept aside
    bool m_bArranged = false;      // the rows were last arranged by an active view
    std::wstring m_strQuery;       // the find text as compared (FindQuery)
    MovieShow m_show = MovieShow::All;
    MovieSortColumn m_sortColumn = MovieSortColumn::None;
    bool m_bSortDescending = false;
    CFindEdit m_findEdit;
    HWND m_hFindLabel = nullptr;
    HWND m_hShowLabel = nullptr;
    HWND m_hShowCombo = nullptr;
    // ApplyView's work vectors, kept for the next call.
    std::vector<RowState> m_viewScratch;
    std::vector<int> m_viewOrder, m_viewSlot;
    std::vector<char> m_viewTaken;
    std::vector<XListRowId> m_shownIds, m_asideIds;
    CRunSummary m_runSummary;
    bool m_bRunProgressShown = false;
    bool m_bChangingRows = false;
    bool m_bPassingUpdate = false; // the form's initial update runs; a rebuild follows
    ImageList m_headerImages;
    int m_nDpi = 96;
    // The list's font as the template gave it, at the DPI it was made for,
    // and the one made from it for another DPI.
    HFONT m_hBaseFont = nullptr;
    int m_nBaseFontDpi = 96;
    CFontHandle m_scaledFont;
    std::wstring m_strColumnKey, m_strColumnValue;
    bool m_bUserWidths = false;      // stored widths were taken
    std::vector<int> m_fittedWidths; // what fitting set last (pixels)
};
