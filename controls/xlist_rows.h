#pragma once
// The list control's rows as records, kept without a window: one record per
// cell, a mirror of the texts the list holds, how many rows of each column are
// checked, and the header's check-all states as last read. The control reports
// every change of its items here (insert, delete, reorder) and asks here what a
// cell holds and which state a column's check-all box should show.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A colour as the system stores it: 0x00BBGGRR.
using XListColor = std::uint32_t;

// A text of a cell (its text or its tooltip), never changed in place but
// replaced whole, so cells showing the same text hold it once: a row shows
// its address in one cell and as another's tooltip, and most rows show the
// status their neighbours show.
class XListText {
public:
    XListText() = default;
    XListText(std::wstring_view text);
    XListText(const std::wstring& text) : XListText(std::wstring_view(text)) {}
    XListText(const wchar_t* text) : XListText(std::wstring_view(text ? text : L"")) {}
    XListText(const XListText& other) noexcept : m_block(other.m_block) {
        if (m_block)
            ++m_block->refs;
    }
    XListText(XListText&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    XListText& operator=(XListText other) noexcept {
        std::swap(m_block, other.m_block);
        return *this;
    }
    ~XListText();

    std::wstring_view view() const {
        return m_block ? std::wstring_view(Chars(), m_block->length) : std::wstring_view();
    }
    std::wstring str() const { return std::wstring(view()); }
    bool empty() const { return !m_block; }
    std::size_t size() const { return m_block ? m_block->length : 0; }
    const wchar_t* c_str() const { return m_block ? Chars() : L""; }
    friend bool operator==(const XListText& a, std::wstring_view b) { return a.view() == b; }

private:
    // The count of texts holding it and the length, then the characters and
    // a terminator, in one allocation. The cells live on one thread only.
    struct Block {
        std::size_t refs;
        std::size_t length;
    };
    const wchar_t* Chars() const { return reinterpret_cast<const wchar_t*>(m_block + 1); }
    Block* m_block = nullptr; // null for the empty text
};

// The properties of one cell. Flags are 32-bit values holding 0 or 1.
struct XListCell {
    XListCell() = default;
    XListCell(XListColor text, XListColor back) : clrText(text), clrBack(back) {}

    int bRowEnabled = 1; // column 0's record governs the whole row
    int bBoldText = 0;
    int bChanged = 0; // the user changed the cell; never cleared by the control
    int nImageIndex = -1;
    XListText strTip;
    int bComboCell = 0;                                     // a click opens a drop-down choice list
    const std::vector<std::wstring>* pComboItems = nullptr; // its choices, not owned
    int nComboRows = 10;
    int nComboInitial = -1; // choice applied when the drop-down next opens
    int bEditCell = 0;      // a click opens an in-place text editor
    XListColor clrText = 0;
    XListColor clrBack = 0;
    int bProgress = 0; // a progress bar instead of the text
    int nPercent = 0;
    XListText strProgressFormat; // one integer placeholder; empty: "%d%%"
    int bProgressText = 1;
    int nCheck = -1;             // -1 no check box, 0 unchecked, 1 checked
    std::uintptr_t pAppData = 0; // the application's value (column 0's record)
};

// The text a progress cell shows: `format` with "%d" replaced by the
// percentage and "%%" by a percent sign; anything else stands as it is, so an
// application's format can never read arguments that are not there. An empty
// format is "%d%%".
std::wstring FormatProgressText(std::wstring_view format, int nPercent);

// How far apart two colours are to the eye: the ratio of their relative
// luminances (each + 0.05), from 1 (the same) to 21 (black and white).
double ContrastRatio(XListColor a, XListColor b);

// The colours of a progress bar: the fill's background, the text over it,
// the filled part and the text over that.
struct XListProgressColors {
    XListColor back, text, fill, fillText;
    friend bool operator==(const XListProgressColors&, const XListProgressColors&) = default;
};
// The bar's fixed light grey with the cell's text colour, unless the system
// asks for its own colours (high contrast) or that text cannot be read on
// the grey (a dark scheme's light text): then the window's colours. The
// filled part is the highlight with its text either way.
struct XListSystemColors {
    XListColor window, windowText, highlight, highlightText;
};
XListProgressColors ChooseProgressColors(bool bHighContrast, XListColor cellText,
                                         const XListSystemColors& system);
inline constexpr XListColor kProgressBackColor = 0xE0E0E0; // RGB(224, 224, 224)
// Below this contrast a short text is hard to read (the least a common rule
// asks for large text and for the parts of a control); a colour the owner
// chose above it (red on the grey: 3.0) keeps the fixed look.
inline constexpr double kReadableContrast = 3.0;

// One row's records, one per column. `texts` mirrors the (sub)item texts the
// list holds, so drawing and comparing a text costs no round trip to the list
// (an owner-data list holds none: they are only here).
struct XListRow {
    std::vector<XListCell> cells;
    std::vector<XListText> texts;
    // Where Arrange last found the row among all it holds; used by it only.
    std::size_t nArrangeSlot = 0;
};

// A row as the owner names it to choose which rows are shown: stays the same
// while the row exists, shown or kept aside.
using XListRowId = const XListRow*;

class XListRows {
public:
    // ---- Rows, by item index, in step with the list's items ----
    std::size_t Count() const { return m_rows.size(); }
    bool Empty() const { return m_rows.empty(); }
    // The row's records; null out of range and for an item without records.
    XListRow* Get(int nItem) const;
    // The index of the item carrying these records now; -1 when they are gone.
    int Find(const XListRow* pRow) const;
    // The list has `count` items that carry no records (it had them before the
    // control took it over); checks are counted and texts mirrored afresh.
    void Reset(std::size_t count);

    // Records for an item about to be inserted, one `blank` cell per column
    // and column 0 in the given colours, held until the item exists. Their
    // address is what the item carries as its data.
    XListRow* PrepareRow(std::size_t columns, const XListCell& blank, XListColor clrText,
                         XListColor clrBack);
    bool HasPendingRow() const { return m_pendingRow != nullptr; }
    // The list inserted an item at `nItem`: it takes the prepared records,
    // or none when nothing is prepared. An index past the end changes nothing.
    void InsertPending(int nItem);
    // The list inserted an item from outside, which carries no records.
    void InsertBare(int nItem);
    void DropPending() { m_pendingRow.reset(); }
    // Rows inserted in one pass, each with records as PrepareRow makes them:
    // `at` holds, in ascending order, the indexes the new rows have once all
    // are in (so {0, 1, 2} puts three rows at the top). Indexes that would
    // leave a gap are dropped. Returns the indexes really taken.
    std::vector<int> InsertRows(const std::vector<int>& at, std::size_t columns,
                                const XListCell& blank, XListColor clrText, XListColor clrBack);
    // The item at `nItem` went with its records; false when out of range.
    bool Erase(int nItem);
    // The rows at `rows` (any order, repeats and indexes out of range
    // ignored) go with their records in one pass. Returns the indexes really
    // erased, ascending.
    std::vector<int> EraseRows(std::vector<int> rows);
    // Where a row that was at `nItem` stands after InsertRows took `inserted`
    // (ascending, as returned), or after EraseRows dropped `erased`
    // (ascending, as returned; -1 for a row erased).
    static int IndexAfterInsert(const std::vector<int>& inserted, int nItem);
    static int IndexAfterErase(const std::vector<int>& erased, int nItem);
    // ---- Rows shown and rows kept aside ----
    // The rows shown become `shown`, in that order; the rows in `aside` are
    // kept with their records but are no item of the list; every other row
    // goes. Each id must be one of the rows held here now (shown or aside);
    // repeats are taken once. Returns, for each row shown before, its index
    // now (-1 when it is no longer shown). The checked counts then count the
    // rows shown: a check-all box speaks for what is shown.
    std::vector<int> Arrange(const std::vector<XListRowId>& shown,
                             const std::vector<XListRowId>& aside);
    std::size_t AsideCount() const { return m_aside.size(); }

    // Every item went, and the rows kept aside with them.
    void Clear();
    // The items stay but carry no records any more.
    void ReleaseRecords();
    // The list reordered its items: `itemData[i]` is the data item i carries
    // now (0 when it could not be read). Records no item carries are dropped.
    void Resync(const std::vector<std::uintptr_t>& itemData);

    // ---- Checks ----
    // Sets the cell's check state, keeping its column's count of checked rows.
    void SetCheck(XListRow& row, int nSubItem, int nCheck);
    // Rows whose record for the column is checked.
    int CountChecked(int nSubItem) const;
    // The state a shown check-all box (1 or 2) of the column must take: 2
    // (checked) exactly when every row is checked.
    int HeaderStateFor(int nSubItem) const;
    // A click on a column's check-all box: every cell of the column that has
    // a box takes `nCheck` and counts as changed by the user; `onCell(row)`
    // hears of each, in row order.
    template <class OnCell> void CheckColumn(int nSubItem, int nCheck, OnCell&& onCell) {
        const auto column = static_cast<std::size_t>(nSubItem);
        for (std::size_t i = 0; i < m_rows.size(); ++i) {
            XListRow* row = m_rows[i].get();
            if (!row || column >= row->cells.size() || row->cells[column].nCheck == -1)
                continue;
            SetCheck(*row, nSubItem, nCheck);
            MarkChanged(&row->cells[column]);
            onCell(static_cast<int>(i));
        }
    }
    // The system's colours changed: cells in the old text or background
    // colour take the new one (cells an owner coloured keep theirs).
    void ReplaceColors(XListColor oldText, XListColor newText, XListColor oldBack,
                       XListColor newBack);
    // The user changed the cell (null: a cell whose row is gone).
    void MarkChanged(XListCell* pCell);
    // Some cell was changed by the user since the control was made.
    bool AnyChanged() const { return m_bChanged; }

    // ---- Text mirror ----
    // False once a text the mirror cannot follow was set (a callback text,
    // columns changed under rows): texts are then read from the list.
    bool TextsMirrored() const { return m_bTextsMirrored; }
    void StopMirroring() { m_bTextsMirrored = false; }
    // The mirrored text of a cell; null when texts are not mirrored or the
    // cell has no mirror.
    XListText* MirroredText(int nItem, int nSubItem);
    const XListText* MirroredText(int nItem, int nSubItem) const;
    // `text` as a cell's text or tooltip of row `nItem`, held once with an
    // equal text of the same row or of the same column in the rows next to
    // it when there is one.
    XListText SharedText(int nItem, int nSubItem, const std::wstring& text) const;

    // ---- Header check-all states as last read ----
    // The state of a column's box as last read, -2 when it must be read. What
    // was read stays good while the header's item count of changes stays
    // `version`; a new version forgets the `columns` states read before.
    int CachedHeaderCheck(int nSubItem, unsigned version, std::size_t columns) const;
    // A state read from the header or known without asking; the column's
    // state must have been asked for under the current version first.
    void RememberHeaderCheck(int nSubItem, int state) const;

private:
    void ForgetChecks(const XListRow& row);
    std::unique_ptr<XListRow> MakeRow(std::size_t columns, const XListCell& blank,
                                      XListColor clrText, XListColor clrBack) const;
    bool InRange(int nItem) const {
        return nItem >= 0 && static_cast<std::size_t>(nItem) < m_rows.size();
    }

    // Null for an item without records. Each item's data points at its own.
    std::vector<std::unique_ptr<XListRow>> m_rows;
    std::unique_ptr<XListRow> m_pendingRow;                  // prepared until the item exists
    std::vector<std::unique_ptr<XListRow>> m_aside;          // rows the owner does not show now
    std::vector<std::unique_ptr<XListRow>> m_arrangeScratch; // empty between arrangements
    std::vector<int> m_checkedCount;                         // per column
    bool m_bChanged = false;
    bool m_bTextsMirrored = true;
    mutable std::vector<int> m_headerCheck; // by column; -2 not read yet
    mutable unsigned m_nHeaderVersion = 0;
};
