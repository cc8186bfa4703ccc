#pragma once
// A list control in a top-level host window on the test display, the host
// recording what the list tells its parent.
#include "controls/xlist_ctrl.h"
#include "support/capture_win.h"
#include "support/input_win.h"
#include "support/pump_win.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace tb::test;

// The parent of the list: a window object, so the list's notifications are
// reflected to it, and a log of what reached the parent, in order.
class CHostWnd : public CWnd {
public:
    struct Event {
        enum Kind { checkboxClicked, itemChanged, columnClick, rightClick, contextMenu } kind;
        int row, column; // contextMenu: the point asked for
        int headerCheck; // the list's header state of the column at that moment
    };
    std::vector<Event> m_events;
    int m_nToggledMessages = 0; // WM_XLISTCTRL_CHECKBOXES_TOGGLED received
    CXListCtrl* m_pList = nullptr;
    int Count(Event::Kind kind) const;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

struct ListFixture {
    // The movie list's columns: check box, then four texts.
    struct Column {
        const wchar_t* text;
        int width;
        int format;
    };
    static const std::vector<Column>& MovieColumns();

    static constexpr DWORD kMovieListStyle = LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES;
    ListFixture(int rows = 5, const std::vector<Column>& columns = MovieColumns(),
                DWORD exStyle = kMovieListStyle);
    ~ListFixture();
    ListFixture(const ListFixture&) = delete;
    ListFixture& operator=(const ListFixture&) = delete;

    // Gives the header of column 0 the check-all image from the host.
    void UseHeaderCheck(int state = 1);
    POINT CellCenter(int row, int column) const; // client coordinates
    RECT Cell(int row, int column) const;
    std::vector<int> SelectedRows() const;
    int FocusedRow() const;

    CHostWnd host;
    CXListCtrl list;
};
