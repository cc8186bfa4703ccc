/*
 * Keeps the list control's per-item records as owned rows in a vector parallel to the list's
 * items, plus one pending row awaiting its item and rows kept aside by Arrange. Erase, EraseRows
 * and Resync subtract the checks of rows that leave through ForgetChecks, SetCheck adjusts the
 * count by the change, and Arrange recounts checks over the rows shown. Texts are
 * reference-counted blocks, so SharedText lets equal texts of nearby cells share one allocation.
 * Free functions format a progress cell's text and choose its colours by contrast ratio.
 */
#include "controls/xlist_rows.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

// Empty text allocates nothing. Otherwise a Block header holding refs 1 and the length is followed
// by the characters and a terminator, all in one allocation.
XListText::XListText(std::wstring_view text) {
    if (text.empty())
        return;
    void* memory = ::operator new(sizeof(Block) + (text.size() + 1) * sizeof(wchar_t));
    m_block = new (memory) Block{1, text.size()};
    auto* chars = reinterpret_cast<wchar_t*>(m_block + 1);
    std::copy(text.begin(), text.end(), chars);
    chars[text.size()] = L'\0';
}

// The last holder frees the block; Block is trivially destructible, so releasing the raw memory is
// enough.
XListText::~XListText() {
    if (m_block && --m_block->refs == 0)
        ::operator delete(m_block);
}

XListRow* XListRows::Get(int nItem) const {
    return InRange(nItem) ? m_rows[static_cast<std::size_t>(nItem)].get() : nullptr;
}

// A linear search by address, so its cost grows with the row count.
int XListRows::Find(const XListRow* pRow) const {
    if (!pRow)
        return -1;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].get() == pRow)
            return static_cast<int>(i);
    return -1;
}

// Resizing fills the vector with nulls, one per existing item without records; checked counts
// start empty and mirroring is switched back on. The pending row is left as it is.
void XListRows::Reset(std::size_t count) {
    m_rows.clear();
    m_aside.clear();
    m_rows.resize(count);
    m_checkedCount.clear();
    m_bTextsMirrored = true;
}

// Each column gets a copy of blank and an empty mirrored text; column 0 alone takes the given
// colours.
std::unique_ptr<XListRow> XListRows::MakeRow(std::size_t columns, const XListCell& blank,
                                             XListColor clrText, XListColor clrBack) const {
    auto row = std::make_unique<XListRow>();
    row->cells.assign(columns, blank);
    row->texts.resize(columns);
    if (columns) {
        row->cells[0].clrText = clrText;
        row->cells[0].clrBack = clrBack;
    }
    return row;
}

XListRow* XListRows::PrepareRow(std::size_t columns, const XListCell& blank, XListColor clrText,
                                XListColor clrBack) {
    m_pendingRow = MakeRow(columns, blank, clrText, clrBack);
    return m_pendingRow.get();
}

// Example with rows A,B,C and at {1,3}: A is moved, a new row goes at 1, B is moved, a new row
// goes at 3, then C gives A,N,B,N,C. With {0,0}, the second 0 is below the merged size and is
// skipped. With rows A,B and at {5}, merged size 2 never reaches 5, so the loop stops and nothing
// is taken.
std::vector<int> XListRows::InsertRows(const std::vector<int>& at, std::size_t columns,
                                       const XListCell& blank, XListColor clrText,
                                       XListColor clrBack) {
    std::vector<int> taken;
    taken.reserve(at.size());
    std::vector<std::unique_ptr<XListRow>> merged;
    merged.reserve(m_rows.size() + at.size());
    std::size_t old = 0;
    for (int index : at) {
        if (index < 0 || static_cast<std::size_t>(index) < merged.size())
            continue; // out of order: already past that place
        // The old rows before the new one's place come first.
        while (merged.size() < static_cast<std::size_t>(index) && old < m_rows.size())
            merged.push_back(std::move(m_rows[old++]));
        if (merged.size() != static_cast<std::size_t>(index))
            break; // past the end with a gap: it and every later one
        merged.push_back(MakeRow(columns, blank, clrText, clrBack));
        taken.push_back(index);
    }
    while (old < m_rows.size())
        merged.push_back(std::move(m_rows[old++]));
    m_rows = std::move(merged);
    return taken;
}

// Example on five rows with {3,1,3,9}: it becomes {1,3}, rows 0, 2 and 4 are compacted to 0, 1 and
// 2, and {1,3} is returned.
std::vector<int> XListRows::EraseRows(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](int i) { return !InRange(i); }),
               rows.end());
    std::size_t kept = 0, next = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
            ++next;
            if (m_rows[i])
                ForgetChecks(*m_rows[i]);
            continue;
        }
        m_rows[kept++] = std::move(m_rows[i]);
    }
    m_rows.resize(kept);
    return rows;
}

// Continuing the InsertRows example with inserted {1,3}: old row 2 passes 1 to become 3, then
// passes 3 to become 4 (C in A,N,B,N,C); old row 1 becomes 2 and stops at 3.
int XListRows::IndexAfterInsert(const std::vector<int>& inserted, int nItem) {
    // Each new row at or before the place the old row reaches pushes it one on.
    int index = nItem;
    for (int at : inserted) {
        if (at > index)
            break;
        ++index;
    }
    return index;
}

// With erased {1,3}: row 3 gives -1, row 2 gives 2-1 = 1, and row 4 gives 4-2 = 2.
int XListRows::IndexAfterErase(const std::vector<int>& erased, int nItem) {
    const auto it = std::lower_bound(erased.begin(), erased.end(), nItem);
    if (it != erased.end() && *it == nItem)
        return -1;
    return nItem - static_cast<int>(it - erased.begin());
}

// With nothing pending, a null row is inserted, so the item has no records. The pending row is
// null afterwards unless the index was out of range.
void XListRows::InsertPending(int nItem) {
    if (nItem >= 0 && static_cast<std::size_t>(nItem) <= m_rows.size())
        m_rows.insert(m_rows.begin() + nItem, std::move(m_pendingRow));
}

void XListRows::InsertBare(int nItem) {
    if (nItem >= 0 && static_cast<std::size_t>(nItem) <= m_rows.size())
        m_rows.insert(m_rows.begin() + nItem, nullptr);
}

// The row's checks leave the counts before the row is destroyed.
bool XListRows::Erase(int nItem) {
    if (!InRange(nItem))
        return false;
    const auto i = static_cast<std::size_t>(nItem);
    if (m_rows[i])
        ForgetChecks(*m_rows[i]);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

// The pending row and the mirroring flag are left as they are.
void XListRows::Clear() {
    m_rows.clear();
    m_aside.clear();
    m_checkedCount.clear();
}

void XListRows::ReleaseRecords() {
    for (auto& row : m_rows)
        row.reset();
    m_aside.clear();
    m_checkedCount.clear();
}

// An item's data is its row's address, so rows are matched by address. Data that is 0 or unknown
// leaves a null slot; a repeated address gets the row only once, since the match is removed from
// the map. Rows that no item claims lose their checks and are freed with the map. Rows kept aside
// are untouched.
void XListRows::Resync(const std::vector<std::uintptr_t>& itemData) {
    std::unordered_map<std::uintptr_t, std::unique_ptr<XListRow>> owned;
    for (auto& row : m_rows)
        if (row)
            owned.emplace(reinterpret_cast<std::uintptr_t>(row.get()), std::move(row));
    m_rows.clear();
    m_rows.resize(itemData.size());
    for (std::size_t i = 0; i < itemData.size(); ++i) {
        auto it = owned.find(itemData[i]);
        if (it != owned.end()) {
            m_rows[i] = std::move(it->second);
            owned.erase(it);
        }
    }
    for (auto& [address, row] : owned)
        ForgetChecks(*row);
}

std::vector<int> XListRows::Arrange(const std::vector<XListRowId>& shown,
                                    const std::vector<XListRowId>& aside) {
    // Every row held, shown ones first, each knowing its slot: an id finds
    // its row in one step, and a row taken leaves its slot empty, so a
    // repeat finds nothing.
    const std::size_t before = m_rows.size();
    // Kept between arrangements: a list of tens of thousands of rows would
    // otherwise touch fresh memory each time, which costs more than the work.
    std::vector<std::unique_ptr<XListRow>>& all = m_arrangeScratch;
    all.clear();
    all.reserve(before + m_aside.size());
    for (auto& row : m_rows)
        all.push_back(std::move(row));
    for (auto& row : m_aside)
        all.push_back(std::move(row));
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i])
            all[i]->nArrangeSlot = i;
    // Sized to the old shown count; rows from aside have slots at or above before and are not
    // recorded.
    std::vector<int> moved(before, -1);
    auto take = [&](XListRowId id) -> std::unique_ptr<XListRow> {
        // The row counts only if its recorded slot still holds it; once taken, the slot is null,
        // so a repeated id yields nothing.
        if (!id || id->nArrangeSlot >= all.size() || all[id->nArrangeSlot].get() != id)
            return nullptr;
        return std::move(all[id->nArrangeSlot]);
    };
    m_rows.clear();
    m_rows.reserve(shown.size());
    for (XListRowId id : shown) {
        // Example: shown A,B,C, aside D, and Arrange({C,D},{}). Slots are 0 to 3, C gives moved[2]
        // = 0, D's slot 3 is not below 3, and moved is {-1,-1,0}; A and B are freed at
        // all.clear().
        const std::size_t slot = id ? id->nArrangeSlot : 0;
        if (auto row = take(id)) {
            if (slot < before)
                moved[slot] = static_cast<int>(m_rows.size());
            m_rows.push_back(std::move(row));
        }
    }
    m_aside.clear();
    m_aside.reserve(aside.size());
    for (XListRowId id : aside)
        if (auto row = take(id))
            m_aside.push_back(std::move(row));
    all.clear(); // rows no id named go here
    m_checkedCount.clear();
    for (const auto& row : m_rows) {
        if (!row)
            continue;
        if (m_checkedCount.size() < row->cells.size())
            m_checkedCount.resize(row->cells.size(), 0);
        for (std::size_t c = 0; c < row->cells.size(); ++c)
            m_checkedCount[c] += row->cells[c].nCheck == 1;
    }
    return moved;
}

// Columns past the counted ones are skipped.
void XListRows::ForgetChecks(const XListRow& row) {
    for (std::size_t c = 0; c < row.cells.size() && c < m_checkedCount.size(); ++c)
        if (row.cells[c].nCheck == 1)
            --m_checkedCount[c];
}

// The count changes by the difference. 0 to 1 adds one, 1 to 0 subtracts one, and -1 to 0 changes
// nothing. nSubItem must index the row's cells; nothing here checks it.
void XListRows::SetCheck(XListRow& row, int nSubItem, int nCheck) {
    const auto column = static_cast<std::size_t>(nSubItem);
    XListCell& cell = row.cells[column];
    if (m_checkedCount.size() <= column)
        m_checkedCount.resize(column + 1, 0);
    m_checkedCount[column] += (nCheck == 1) - (cell.nCheck == 1);
    cell.nCheck = nCheck;
}

int XListRows::CountChecked(int nSubItem) const {
    if (nSubItem < 0 || static_cast<std::size_t>(nSubItem) >= m_checkedCount.size())
        return 0;
    return m_checkedCount[static_cast<std::size_t>(nSubItem)];
}

// Rows counted include rows without records or a box, so any such row keeps the state at 1. With
// no rows, 0 equals 0 and gives 2.
int XListRows::HeaderStateFor(int nSubItem) const {
    return static_cast<std::size_t>(CountChecked(nSubItem)) == m_rows.size() ? 2 : 1;
}

// The control-wide flag is set even when the cell is null.
void XListRows::MarkChanged(XListCell* pCell) {
    if (pCell)
        pCell->bChanged = 1;
    m_bChanged = true;
}

// The text is sought first in any text or tooltip of its own row, then in the same column's text
// and tooltip of the rows above and below. The first equal one is copied, sharing its block;
// otherwise a new block is made. Empty text or a negative column gives the empty text.
XListText XListRows::SharedText(int nItem, int nSubItem, const std::wstring& text) const {
    if (text.empty() || nSubItem < 0)
        return {};
    const auto column = static_cast<std::size_t>(nSubItem);
    const XListText* found = nullptr;
    auto look = [&](const XListText& candidate) {
        if (!found && !candidate.empty() && candidate == text)
            found = &candidate;
    };
    if (const XListRow* row = Get(nItem)) {
        for (const XListText& t : row->texts)
            look(t);
        for (const XListCell& cell : row->cells)
            look(cell.strTip);
    }
    for (int near : {nItem - 1, nItem + 1}) {
        const XListRow* row = Get(near);
        if (row && column < row->texts.size())
            look(row->texts[column]);
        if (row && column < row->cells.size())
            look(row->cells[column].strTip);
    }
    return found ? *found : XListText(text);
}

XListText* XListRows::MirroredText(int nItem, int nSubItem) {
    XListRow* row = Get(nItem);
    if (!m_bTextsMirrored || !row || nSubItem < 0 ||
        static_cast<std::size_t>(nSubItem) >= row->texts.size())
        return nullptr;
    return &row->texts[static_cast<std::size_t>(nSubItem)];
}

const XListText* XListRows::MirroredText(int nItem, int nSubItem) const {
    // The non-const overload changes nothing, so casting away const here only reuses it.
    return const_cast<XListRows*>(this)->MirroredText(nItem, nSubItem);
}

// A new version resets every column to -2, sized to columns; a column past the end grows the cache
// with -2. This must be called before RememberHeaderCheck, which indexes without a check.
int XListRows::CachedHeaderCheck(int nSubItem, unsigned version, std::size_t columns) const {
    if (m_nHeaderVersion != version) {
        m_headerCheck.assign(columns, -2);
        m_nHeaderVersion = version;
    }
    const auto column = static_cast<std::size_t>(nSubItem);
    if (column >= m_headerCheck.size())
        m_headerCheck.resize(column + 1, -2);
    return m_headerCheck[column];
}

void XListRows::RememberHeaderCheck(int nSubItem, int state) const {
    m_headerCheck[static_cast<std::size_t>(nSubItem)] = state;
}

// Example with 42: "%d of 100" gives "42 of 100", "%s%%" gives "%s%", and a lone trailing "%" is
// copied as it is.
std::wstring FormatProgressText(std::wstring_view format, int nPercent) {
    if (format.empty())
        format = L"%d%%";
    std::wstring out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const wchar_t c = format[i];
        const wchar_t next = i + 1 < format.size() ? format[i + 1] : L'\0';
        if (c == L'%' && next == L'd') {
            out += std::to_wstring(nPercent);
            ++i;
        } else if (c == L'%' && next == L'%') {
            out += L'%';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Each channel is linearised from 0 to 255, then weighted; red is the low byte and blue the third,
// matching 0x00BBGGRR. White gives 1 and black gives 0.
double Luminance(XListColor colour) {
    auto channel = [](unsigned value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour & 0xFF) + 0.7152 * channel((colour >> 8) & 0xFF) +
           0.0722 * channel((colour >> 16) & 0xFF);
}

} // namespace

// Example: white against black gives (1+0.05)/(0+0.05) = 21.
double ContrastRatio(XListColor a, XListColor b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The grey's luminance is about 0.745. Black text gives 0.795/0.05, about 15.9, which keeps the
// fixed look; white text gives 1.05/0.795, about 1.32, which falls below 3 and takes the window
// colours.
XListProgressColors ChooseProgressColors(bool bHighContrast, XListColor cellText,
                                         const XListSystemColors& system) {
    if (bHighContrast || ContrastRatio(cellText, kProgressBackColor) < kReadableContrast)
        return {system.window, system.windowText, system.highlight, system.highlightText};
    return {kProgressBackColor, cellText, system.highlight, system.highlightText};
}

// Rows kept aside are included; text and background are matched independently, so a cell may take
// either or both.
void XListRows::ReplaceColors(XListColor oldText, XListColor newText, XListColor oldBack,
                              XListColor newBack) {
    for (const auto* rows : {&m_rows, &m_aside})
        for (const auto& row : *rows) {
            if (!row)
                continue;
            for (XListCell& cell : row->cells) {
                if (cell.clrText == oldText)
                    cell.clrText = newText;
                if (cell.clrBack == oldBack)
                    cell.clrBack = newBack;
            }
        }
}
