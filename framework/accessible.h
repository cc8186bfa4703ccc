#pragma once
// What a screen reader is told about a window that draws its parts itself (the
// ribbon, its drop-downs, the status bar, later the list's rows). The window
// describes its parts as a tree of numbered nodes, node 0 being its client
// area; CAccessibleHost answers WM_GETOBJECT with IAccessible objects over that
// tree, one per node, and the system's own object stands for the window
// frame around it. Clients may keep an object after the window is gone: it
// then answers that it is no longer there, it never reaches the window.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// One part as a screen reader sees it.
struct CAccProps {
    long role = 0; // ROLE_SYSTEM_*
    std::wstring name, value, description, shortcut, defaultAction;
    long state = 0; // STATE_SYSTEM_*
    RECT screen{};  // where it is on the screen; empty when nowhere
};

class CAccessibleTree {
public:
    virtual ~CAccessibleTree() = default;
    // The children of `node`, in reading order (node 0: the window's client).
    virtual std::vector<int> AccChildren(int node) const = 0;
    // False when there is no such node now.
    virtual bool AccProps(int node, CAccProps& props) const = 0;
    // Runs the node's default action; false when it has none (or is disabled).
    virtual bool AccDoDefault(int node) = 0;
    // The node with the keyboard focus inside the window, or -1.
    virtual int AccFocus() const { return -1; }
    // The selected children of `node` (a list's selected rows), in order.
    virtual std::vector<int> AccSelection(int) const { return {}; }

    // A tree of many nodes (a list of tens of thousands of rows) answers
    // these itself, so no question walks or copies every node. The defaults
    // work from AccChildren and suit a small tree.
    static constexpr int kAskChildren = -2;
    // How many children `node` has, and the one at `index` (from 0; -1 when
    // there is none).
    virtual int AccChildCount(int node) const;
    virtual int AccChild(int node, int index) const;
    // Where `node` stands among its parent's children (from 0), or -1.
    virtual int AccIndexOf(int parent, int node) const;
    // The node whose children hold `node` (-1 for node 0 and unknown nodes),
    // or kAskChildren: found by walking the tree from node 0.
    virtual int AccParent(int) const { return kAskChildren; }
    // The deepest part shown at a screen point, or kAskChildren: found by
    // looking at every part.
    virtual int AccHitTest(POINT) const { return kAskChildren; }
};

class CAccessibleHost {
public:
    explicit CAccessibleHost(CAccessibleTree& tree);
    ~CAccessibleHost();
    CAccessibleHost(const CAccessibleHost&) = delete;
    CAccessibleHost& operator=(const CAccessibleHost&) = delete;

    // For WM_GETOBJECT sent to `hwnd`: true, with the answer in `result`,
    // when it asks for the client's object.
    bool Answer(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The window goes: objects handed out stop reaching the tree.
    void Disconnect();
    // Tells screen readers the keyboard focus is on `node` of `hwnd`'s tree.
    void NotifyFocus(HWND hwnd, int node) const;
    // Tells screen readers of another change of `node` (EVENT_OBJECT_*: its
    // state, its value, its name).
    void Notify(HWND hwnd, DWORD event, int node) const;

    // The child id an event names node `n` by: the client object's child of
    // that id is node n (ids 1..count name its direct children, as usual).
    static constexpr LONG kNodeIdBase = 0x10000;

    struct Link;

private:
    std::shared_ptr<Link> m_link;
};
