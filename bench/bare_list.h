#pragma once
// Bare report list views for the list benchmarks' floors, with the movie
// list's five columns and styles: one that stores its items and texts, and
// one that stores none (owner data), whose parent answers its questions for
// texts from rows kept in memory.
#include "framework/wnd.h"
#include "model/movie_list.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

// The parent of a bare owner-data list: the texts of its rows, five a row.
class CBareHost : public CWnd {
public:
    std::vector<std::wstring> m_texts;

    // The texts of every movie's row, as the movie list shows them.
    void TakeTexts(const CYoutubeFileList& movies) {
        m_texts.clear();
        m_texts.reserve(movies.GetCount() * 5);
        movies.Walk([&](const MoviePtr& m) {
            for (std::wstring text :
                 {std::wstring(), m->m_strUrl, m->m_strTitle, m->GetSizeText(), m->GetStatusText()})
                m_texts.push_back(std::move(text));
            return true;
        });
    }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFOW) {
            LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(lParam)->item;
            const std::size_t at = static_cast<std::size_t>(item.iItem) * 5 + item.iSubItem;
            if ((item.mask & LVIF_TEXT) && at < m_texts.size())
                lstrcpynW(item.pszText, m_texts[at].c_str(), item.cchTextMax);
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

// A bare list filling `parent`'s client area; `extra` adds LVS_OWNERDATA.
inline HWND MakeBareList(HWND parent, DWORD extra) {
    RECT rc{};
    GetClientRect(parent, &rc);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | extra, 0,
                                0, rc.right, rc.bottom, parent, nullptr, nullptr, nullptr);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    const int widths[] = {25, 150, 80, 80, 80};
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH | LVCF_TEXT;
        column.cx = widths[i];
        column.pszText = const_cast<wchar_t*>(L"");
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    return list;
}

// Gives a bare list that stores its items every movie's row and texts, with
// drawing held meanwhile.
inline void FillBareItems(HWND list, const CYoutubeFileList& movies) {
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    SendMessageW(list, LVM_SETITEMCOUNT, movies.GetCount(), 0);
    movies.Walk([&](const MoviePtr& m) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = INT_MAX;
        item.pszText = const_cast<wchar_t*>(L"");
        const int row = static_cast<int>(
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        const std::wstring texts[] = {m->m_strUrl, m->m_strTitle, m->GetSizeText(),
                                      m->GetStatusText()};
        for (int c = 0; c < 4; ++c) {
            LVITEMW sub{};
            sub.iSubItem = c + 1;
            sub.pszText = const_cast<wchar_t*>(texts[c].c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&sub));
        }
        return true;
    });
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}
