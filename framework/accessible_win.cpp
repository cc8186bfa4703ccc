// IAccessible objects over a window's tree of parts (accessible.h).
#include "framework/accessible.h"

#include <oleacc.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// State shared by the host and by every node and enumerator object it hands out. Readers may keep
// those objects after the window ends, so each object holds this link rather than the tree itself.
// Disconnect clears the tree pointer, and from then on every call that reads the tree answers
// RPC_E_DISCONNECTED.
struct CAccessibleHost::Link {
    CAccessibleTree* tree = nullptr; // null once the window is gone
    // Set again by each Answer call. get_accParent of node 0 uses it to ask the system for this
    // window's standard object.
    HWND hwnd = nullptr;
};

namespace {

using Link = CAccessibleHost::Link;

// The node whose child list holds `node`, or -1 (node 0, or none).
int ParentOf(const CAccessibleTree& tree, int node) {
    // Node 0 is the client object at the top; get_accParent reaches its parent through the window
    // instead.
    if (node == 0)
        return -1;
    // The tree may know the parent directly. kAskChildren means it does not, and the parent is
    // then searched for from the root down.
    if (const int known = tree.AccParent(node); known != CAccessibleTree::kAskChildren)
        return known;
    // `pending` is read by index while it grows, so it works as a queue and the search goes level
    // by level. If children lists looped, the list would grow without end; the cap of 100000
    // entries ends the walk, and the node is then reported as parentless.
    std::vector<int> pending{0};
    // A tree of a window's parts is small; the walk is bounded by its size.
    for (std::size_t i = 0; i < pending.size() && i < 100000; ++i) {
        const int at = pending[i];
        for (int child : tree.AccChildren(at)) {
            if (child == node)
                return at;
            pending.push_back(child);
        }
    }
    // Not among the children of any node reached, so it is treated like the root.
    return -1;
}

// A part counts as shown only when it is not flagged invisible and its screen rectangle has
// positive width and height. For example, left 10 and right 10 is not shown. accHitTest uses this
// test to pick the deepest part under a point.
bool Visible(const CAccProps& p) {
    return !(p.state & STATE_SYSTEM_INVISIBLE) && p.screen.right > p.screen.left &&
           p.screen.bottom > p.screen.top;
}

// Shared by every text property. An empty text gives S_FALSE with a null BSTR, which is how
// IAccessible reports a property that has no value.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (text.empty())
        return S_FALSE;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A COM object that answers for `Interface` and the interfaces `ids` name,
// and ends itself with its last reference (COM's own ownership).
template <class Interface> class CComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        // IUnknown and every id in Ids() give the same pointer, cast to Interface. For CAccNode
        // this works because IAccessible derives from IDispatch. The AddRef makes the pointer the
        // caller's own reference.
        if (riid == IID_IUnknown ||
            std::any_of(Ids().begin(), Ids().end(), [&](const IID* id) { return riid == *id; })) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counter is atomic, so references taken and dropped on different threads never lose a
    // count.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Protected and virtual, so only Release deletes, and deleting through this base still runs
    // the derived destructor.
    virtual ~CComObject() = default;
    // The interfaces besides IUnknown that this object is.
    virtual const std::vector<const IID*>& Ids() const = 0;

private:
    // Starts at 1: the creator owns the first reference and hands it out without an AddRef, as
    // Make's result goes straight into an out parameter or a VARIANT.
    std::atomic<ULONG> m_refs{1};
};

// Declared here so that CAccNodes, defined before CAccNode, can make node objects on demand.
IDispatch* MakeNode(const std::shared_ptr<Link>& link, int node);

// Several selected nodes, as get_accSelection hands them out: each one's
// object is made when the reader comes to it, so a selection of tens of
// thousands of rows costs a list of numbers until it is read.
class CAccNodes final : public CComObject<IEnumVARIANT> {
public:
    // `nodes` is shared with every clone, so cloning never copies the list. `at` is the position
    // this enumerator starts from.
    CAccNodes(std::shared_ptr<Link> link, std::shared_ptr<const std::vector<int>> nodes,
              std::size_t at = 0)
        : m_link(std::move(link)), m_nodes(std::move(nodes)), m_at(at) {}
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        if (fetched)
            *fetched = 0;
        if (!out)
            return E_POINTER;
        // When more than one element is asked for, fewer may come, so the caller must supply a
        // place for the fetched count.
        if (count > 1 && !fetched)
            return E_INVALIDARG;
        ULONG made = 0;
        for (; made < count && m_at < m_nodes->size(); ++made, ++m_at) {
            VariantInit(&out[made]);
            IDispatch* node = MakeNode(m_link, (*m_nodes)[m_at]);
            // On failure, every VARIANT already filled is cleared, which releases its node object.
            // The fetched count stays 0, so the caller owns nothing.
            if (!node) {
                for (ULONG i = 0; i < made; ++i)
                    VariantClear(&out[i]);
                return E_OUTOFMEMORY;
            }
            out[made].vt = VT_DISPATCH;
            out[made].pdispVal = node;
        }
        if (fetched)
            *fetched = made;
        // S_FALSE when the list ran out first. For example, asking for 3 with 2 left fetches 2 and
        // returns S_FALSE.
        return made == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        // m_at never passes the list's size, so `left` cannot wrap around.
        const std::size_t left = m_nodes->size() - m_at;
        // With 10 nodes and the position at 8, Skip(5) moves to 10 and returns S_FALSE; Skip(2)
        // moves to 10 and returns S_OK.
        m_at += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        m_at = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
        if (!out)
            return E_POINTER;
        *out = new (std::nothrow) CAccNodes(m_link, m_nodes, m_at);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

private:
    const std::vector<const IID*>& Ids() const override {
        static const std::vector<const IID*> ids{&IID_IEnumVARIANT};
        return ids;
    }

    // Node objects made later still see a Disconnect that happened after this enumerator was made.
    std::shared_ptr<Link> m_link;
    std::shared_ptr<const std::vector<int>> m_nodes;
    std::size_t m_at;
};

// One node of the tree as an IAccessible; node 0 is the window's client object. An object holds
// only the shared link and its node number. Every property is read from the tree when it is asked
// for, so an answer reflects the tree at that moment.
class CAccNode final : public CComObject<IAccessible> {
public:
    CAccNode(std::shared_ptr<Link> link, int node) : m_link(std::move(link)), m_node(node) {}

    // Null when memory runs out; every caller turns that into E_OUTOFMEMORY. The one reference of
    // the new object belongs to the caller.
    static IDispatch* Make(const std::shared_ptr<Link>& link, int node) {
        auto* made = new (std::nothrow) CAccNode(link, node);
        return made;
    }

    // IDispatch: screen readers use the vtable; no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!Alive())
            return RPC_E_DISCONNECTED;
        // The root's parent is the window's standard object from the system, so a reader can climb
        // from the client area to the window itself.
        if (m_node == 0)
            return CreateStdAccessibleObject(m_link->hwnd, OBJID_WINDOW, IID_IDispatch,
                                             reinterpret_cast<void**>(out));
        const int parent = ParentOf(*m_link->tree, m_node);
        // The node is not found among any children in the tree.
        if (parent < 0)
            return S_FALSE;
        *out = Make(m_link, parent);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        if (!Alive())
            return RPC_E_DISCONNECTED;
        *count = m_link->tree->AccChildCount(m_node);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        int node = -1;
        HRESULT hr = Resolve(child, node);
        if (hr != S_OK)
            return hr;
        // CHILDID_SELF, or on the root an id naming node 0, names this very object; a child object
        // of itself is refused.
        if (node == m_node)
            return E_INVALIDARG;
        *out = Make(m_link, node);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        return Text(child, out, &CAccProps::name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        return Text(child, out, &CAccProps::value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return Text(child, out, &CAccProps::description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        return Number(child, out, &CAccProps::role);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        return Number(child, out, &CAccProps::state);
    }
    // No help text is kept, so this always answers S_FALSE.
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* out) override {
        return ReturnText({}, out);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        // No help file or topic is kept: the topic is 0 and the file is null, with S_FALSE.
        if (topic)
            *topic = 0;
        return ReturnText({}, file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        return Text(child, out, &CAccProps::shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        if (!Alive())
            return RPC_E_DISCONNECTED;
        const int focus = m_link->tree->AccFocus();
        // The focused node is answered on whichever node is asked. A negative result means nothing
        // has focus (S_FALSE), this node gives CHILDID_SELF, and any other node gives its own
        // object.
        return Point(focus, out);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        if (!Alive())
            return RPC_E_DISCONNECTED;
        // Copying the selection into a shared vector can throw bad_alloc, which must not cross the
        // COM boundary.
        try {
            auto chosen =
                std::make_shared<const std::vector<int>>(m_link->tree->AccSelection(m_node));
            if (chosen->empty())
                return S_FALSE;
            // A single selected node is answered the same way as the focus.
            if (chosen->size() == 1)
                return Point(chosen->front(), out);
            // Several selected nodes are handed over as an enumerator under VT_UNKNOWN; its first
            // reference goes to the VARIANT.
            auto* nodes = new (std::nothrow) CAccNodes(m_link, std::move(chosen));
            if (!nodes)
                return E_OUTOFMEMORY;
            out->vt = VT_UNKNOWN;
            out->punkVal = nodes;
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        return Text(child, out, &CAccProps::defaultAction);
    }
    // Selecting through accessibility is not offered.
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return DISP_E_MEMBERNOTFOUND; }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* cx, long* cy,
                                          VARIANT child) override {
        if (!x || !y || !cx || !cy)
            return E_POINTER;
        *x = *y = *cx = *cy = 0;
        CAccProps p;
        // Width and height come from the screen rectangle. For example, left 10 and right 110 give
        // x 10 and cx 100.
        HRESULT hr = Props(child, p);
        if (hr != S_OK)
            return hr;
        *x = p.screen.left;
        *y = p.screen.top;
        *cx = p.screen.right - p.screen.left;
        *cy = p.screen.bottom - p.screen.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* out) override {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        int from = -1;
        // Resolve also checks that the link is alive, so the tree dereferenced next exists.
        HRESULT hr = Resolve(start, from);
        if (hr != S_OK)
            return hr;
        const CAccessibleTree& tree = *m_link->tree;
        int to = -1;
        if (dir == NAVDIR_FIRSTCHILD || dir == NAVDIR_LASTCHILD) {
            const int count = tree.AccChildCount(from);
            // FIRSTCHILD takes position 0 and LASTCHILD takes position count-1. A node without
            // children gives no answer.
            if (count > 0)
                to = tree.AccChild(from, dir == NAVDIR_FIRSTCHILD ? 0 : count - 1);
        } else if (dir == NAVDIR_NEXT || dir == NAVDIR_PREVIOUS || dir == NAVDIR_DOWN ||
                   dir == NAVDIR_UP || dir == NAVDIR_LEFT || dir == NAVDIR_RIGHT) {
            // The spatial directions are all treated as sibling order: NEXT, DOWN and RIGHT move
            // forward, while PREVIOUS, UP and LEFT move back.
            const int parent = ParentOf(tree, from);
            if (parent < 0)
                return S_FALSE;
            // -1 when the parent's list does not contain `from`, and then there is no answer.
            const int at = tree.AccIndexOf(parent, from);
            const bool forward = dir == NAVDIR_NEXT || dir == NAVDIR_DOWN || dir == NAVDIR_RIGHT;
            if (at >= 0) {
                if (forward && at + 1 < tree.AccChildCount(parent))
                    to = tree.AccChild(parent, at + 1);
                else if (!forward && at > 0)
                    to = tree.AccChild(parent, at - 1);
            }
        }
        // Unknown directions also end here with S_FALSE. A target that is this object itself comes
        // back as CHILDID_SELF.
        return to < 0 ? S_FALSE : Point(to, out);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* out) override {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        if (!Alive())
            return RPC_E_DISCONNECTED;
        const CAccessibleTree& tree = *m_link->tree;
        const POINT pt{x, y};
        CAccProps p;
        // PtInRect leaves out the right and bottom edges. A point outside this node's own
        // rectangle gets no answer.
        if (!tree.AccProps(m_node, p) || !PtInRect(&p.screen, pt))
            return S_FALSE;
        // When the tree can tell which part is hit, the walk below is skipped.
        if (const int known = tree.AccHitTest(pt); known != CAccessibleTree::kAskChildren) {
            // Only this node or a part below it answers for this object.
            int up = known;
            // Climbs at most 64 levels. For example, if hit node 7 has parent 3, whose parent is
            // this node, then `up` goes 7, 3, this node, and the answer is 7. A hit outside this
            // node's subtree, or deeper than 64 levels, is answered as this node itself.
            for (int depth = 0; up >= 0 && up != m_node && depth < 64; ++depth)
                up = ParentOf(tree, up);
            return Point(up == m_node ? known : m_node, out);
        }
        // The deepest shown part under the point. A container need not hold
        // its children's area (a tab's panels lie below the tab), so every
        // part is looked at; the walk is bounded by the tree's size and depth.
        int at = m_node, atDepth = 0;
        // Pairs of node and depth, searched breadth-first from this node.
        std::vector<std::pair<int, int>> pending{{m_node, 0}};
        for (std::size_t i = 0; i < pending.size() && i < 100000; ++i) {
            const auto [node, depth] = pending[i];
            // Parts at depth 64 or more are not searched further.
            if (depth >= 64)
                continue;
            for (int child : tree.AccChildren(node)) {
                CAccProps c;
                // A child flagged invisible is skipped along with everything below it. A child
                // that is merely empty-sized is not skipped, so its own children are still
                // searched.
                if (!tree.AccProps(child, c) || (c.state & STATE_SYSTEM_INVISIBLE))
                    continue;
                pending.emplace_back(child, depth + 1);
                // Only a strictly deeper hit replaces the current one. Among overlapping parts at
                // the same depth, the first one reached in child order wins.
                if (Visible(c) && PtInRect(&c.screen, pt) && depth + 1 > atDepth) {
                    at = child;
                    atDepth = depth + 1;
                }
            }
        }
        // With no part below it hit, the answer is this node, as CHILDID_SELF.
        return Point(at, out);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        int node = -1;
        HRESULT hr = Resolve(child, node);
        if (hr != S_OK)
            return hr;
        // A node without a default action makes the tree answer false.
        return m_link->tree->AccDoDefault(node) ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    const std::vector<const IID*>& Ids() const override {
        static const std::vector<const IID*> ids{&IID_IDispatch, &IID_IAccessible};
        return ids;
    }
    // Checked at the start of every call that reads the tree.
    bool Alive() const { return m_link && m_link->tree; }

    // The node a child id names: CHILDID_SELF this node, 1..n its children,
    // and on the client object, kNodeIdBase + n node n (what events name).
    HRESULT Resolve(const VARIANT& child, int& node) const {
        if (!Alive())
            return RPC_E_DISCONNECTED;
        // Only VT_I4 ids are accepted.
        if (child.vt != VT_I4)
            return E_INVALIDARG;
        const LONG id = child.lVal;
        if (id == CHILDID_SELF) {
            node = m_node;
            return S_OK;
        }
        const CAccessibleTree& tree = *m_link->tree;
        // Only the root takes these ids. For example, kNodeIdBase + 5 names node 5 anywhere in the
        // tree, as Notify sends it. AccProps confirms that such a node exists.
        if (m_node == 0 && id >= CAccessibleHost::kNodeIdBase) {
            CAccProps p;
            node = static_cast<int>(id - CAccessibleHost::kNodeIdBase);
            return tree.AccProps(node, p) ? S_OK : E_INVALIDARG;
        }
        // Ids 1 to n are child positions: id 1 is AccChild(m_node, 0).
        if (id < 1 || id > tree.AccChildCount(m_node))
            return E_INVALIDARG;
        node = tree.AccChild(m_node, static_cast<int>(id - 1));
        return node >= 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT Props(const VARIANT& child, CAccProps& p) const {
        int node = -1;
        HRESULT hr = Resolve(child, node);
        if (hr != S_OK)
            return hr;
        // A node the tree no longer describes is reported as an invalid child id.
        return m_link->tree->AccProps(node, p) ? S_OK : E_INVALIDARG;
    }
    HRESULT Text(const VARIANT& child, BSTR* out, std::wstring CAccProps::*field) const {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        CAccProps p;
        HRESULT hr = Props(child, p);
        // `field` picks which text of the props is returned, so one helper serves each text
        // property.
        return hr == S_OK ? ReturnText(p.*field, out) : hr;
    }
    HRESULT Number(const VARIANT& child, VARIANT* out, long CAccProps::*field) const {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        CAccProps p;
        HRESULT hr = Props(child, p);
        if (hr != S_OK)
            return hr;
        out->vt = VT_I4;
        out->lVal = p.*field;
        return S_OK;
    }
    // `node` as an answer: this object itself, another node's object, or none.
    HRESULT Point(int node, VARIANT* out) const {
        // Callers have already set `out` to VT_EMPTY, which is what S_FALSE leaves behind.
        if (node < 0)
            return S_FALSE;
        if (node == m_node) {
            out->vt = VT_I4;
            out->lVal = CHILDID_SELF;
            return S_OK;
        }
        IDispatch* made = Make(m_link, node);
        if (!made)
            return E_OUTOFMEMORY;
        out->vt = VT_DISPATCH;
        out->pdispVal = made;
        return S_OK;
    }

    std::shared_ptr<Link> m_link;
    int m_node;
};

IDispatch* MakeNode(const std::shared_ptr<Link>& link, int node) {
    return CAccNode::Make(link, node);
}

} // namespace

// Each of these three helpers builds the full children list on every call. For example, a sibling
// step in accNavigate asks for the parent's list up to three times.
int CAccessibleTree::AccChildCount(int node) const {
    return static_cast<int>(AccChildren(node).size());
}

int CAccessibleTree::AccChild(int node, int index) const {
    const std::vector<int> kids = AccChildren(node);
    // An index out of range gives -1, which callers treat as no node.
    return index >= 0 && static_cast<std::size_t>(index) < kids.size()
               ? kids[static_cast<std::size_t>(index)]
               : -1;
}

int CAccessibleTree::AccIndexOf(int parent, int node) const {
    const std::vector<int> kids = AccChildren(parent);
    const auto at = std::find(kids.begin(), kids.end(), node);
    // The position of the first match, or -1 when `node` is not among the children.
    return at == kids.end() ? -1 : static_cast<int>(at - kids.begin());
}

// The link is made here. It can outlive the host for as long as any object made from it is held.
CAccessibleHost::CAccessibleHost(CAccessibleTree& tree) : m_link(std::make_shared<Link>()) {
    m_link->tree = &tree;
}

CAccessibleHost::~CAccessibleHost() {
    // Objects that readers still hold stop reaching the tree once the host is gone.
    Disconnect();
}

void CAccessibleHost::Disconnect() {
    m_link->tree = nullptr;
}

bool CAccessibleHost::Answer(HWND hwnd, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Only the client object is answered here. lParam is compared as a LONG because OBJID values
    // are negative 32-bit numbers, while LPARAM may be wider.
    if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT) || !m_link->tree)
        return false;
    m_link->hwnd = hwnd;
    // Each request gets a new root object. LresultFromObject is given the request's wParam.
    IDispatch* root = CAccNode::Make(m_link, 0);
    if (!root)
        return false;
    result = LresultFromObject(IID_IAccessible, wParam, root);
    root->Release(); // the result holds its own reference
    return true;
}

void CAccessibleHost::NotifyFocus(HWND hwnd, int node) const {
    Notify(hwnd, EVENT_OBJECT_FOCUS, node);
}

void CAccessibleHost::Notify(HWND hwnd, DWORD event, int node) const {
    // Nothing is sent without a window or for a negative node. Node 0 is sent as CHILDID_SELF and
    // node n as kNodeIdBase + n, which the root's Resolve turns back into node n.
    if (hwnd && node >= 0)
        NotifyWinEvent(event, hwnd, OBJID_CLIENT, node == 0 ? CHILDID_SELF : kNodeIdBase + node);
}
