#pragma once
// What a screen reader's probe reads through oleacc: a window's client
// object as AccessibleObjectFromWindow gives it, and its parts walked the way
// a screen reader walks them.
#include <windows.h>

#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

namespace tb::test {

struct ComRelease {
    void operator()(IUnknown* p) const { p->Release(); }
};
using AccPtr = std::unique_ptr<IAccessible, ComRelease>;

// One part as a reader reads it (its own object, asked with CHILDID_SELF).
struct AccPart {
    AccPtr acc;
    std::wstring name, value, description, shortcut, action;
    long role = 0, state = 0;
};

using AccTextGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
using AccNumberGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, VARIANT*);
// A text or number of `child` of `acc` (empty or -1 when it has none).
std::wstring ReadAccText(IAccessible* acc, AccTextGetter get, long child = CHILDID_SELF);
long ReadAccNumber(IAccessible* acc, AccNumberGetter get, long child = CHILDID_SELF);
// Every field of the object `acc` itself (the part takes a reference).
AccPart ReadAccPart(IAccessible* acc);

// The window's client object (null when it gives none).
AccPtr AccessibleOf(HWND hwnd);
// The object an answer names (VT_DISPATCH: get_accFocus, accHitTest, an
// enumerator's item...), the answer cleared; null when it names none.
AccPtr TakeAccObject(VARIANT& answer);
// The object of child `id` of `acc` (null when the child is no object).
AccPtr AccChildObject(IAccessible* acc, long id);
// Every part below `acc`, depth first, each an object of its own; false when
// a child is not an object or the tree is deeper than `maxDepth`.
bool WalkAccessible(IAccessible* acc, std::vector<AccPart>& parts, int maxDepth = 10);

} // namespace tb::test
