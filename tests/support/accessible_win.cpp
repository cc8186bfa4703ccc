/*
 * Reads texts and numbers of accessible objects through oleacc and walks their children depth
 * first. Each object is held in an AccPtr that owns one reference. TakeAccObject turns a VARIANT
 * answer into such a pointer for both AccChildObject and WalkAccessible.
 */
#include "support/accessible_win.h"

namespace tb::test {

namespace {

VARIANT ChildId(long id) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

} // namespace

// The getter fills a BSTR that the caller frees; SysFreeString on a null BSTR does nothing, so the
// free runs either way.
std::wstring ReadAccText(IAccessible* acc, AccTextGetter get, long child) {
    BSTR text = nullptr;
    std::wstring out;
    if (SUCCEEDED((acc->*get)(ChildId(child), &text)) && text)
        out = text;
    SysFreeString(text);
    return out;
}

long ReadAccNumber(IAccessible* acc, AccNumberGetter get, long child) {
    VARIANT value{};
    // A value given as anything but VT_I4 also reads as -1.
    return SUCCEEDED((acc->*get)(ChildId(child), &value)) && value.vt == VT_I4 ? value.lVal : -1;
}

AccPart ReadAccPart(IAccessible* acc) {
    AccPart part;
    // The part's AccPtr releases once when it goes, so a reference is added here and the caller
    // keeps its own.
    acc->AddRef();
    part.acc.reset(acc);
    part.name = ReadAccText(acc, &IAccessible::get_accName);
    part.value = ReadAccText(acc, &IAccessible::get_accValue);
    part.description = ReadAccText(acc, &IAccessible::get_accDescription);
    part.shortcut = ReadAccText(acc, &IAccessible::get_accKeyboardShortcut);
    part.action = ReadAccText(acc, &IAccessible::get_accDefaultAction);
    part.role = ReadAccNumber(acc, &IAccessible::get_accRole);
    part.state = ReadAccNumber(acc, &IAccessible::get_accState);
    return part;
}

AccPtr AccessibleOf(HWND hwnd) {
    IAccessible* acc = nullptr;
    if (AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                   reinterpret_cast<void**>(&acc)) != S_OK)
        return nullptr;
    return AccPtr(acc);
}

AccPtr TakeAccObject(VARIANT& answer) {
    IAccessible* part = nullptr;
    if (answer.vt == VT_DISPATCH && answer.pdispVal)
        answer.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&part));
    VariantClear(&answer);
    return AccPtr(part);
}

AccPtr AccChildObject(IAccessible* acc, long id) {
    VARIANT child{};
    // For a simple element, get_accChild answers S_FALSE with no object, and that counts as none.
    if (acc->get_accChild(ChildId(id), &child.pdispVal) != S_OK || !child.pdispVal)
        return nullptr;
    child.vt = VT_DISPATCH;
    return TakeAccObject(child);
}

bool WalkAccessible(IAccessible* acc, std::vector<AccPart>& parts, int maxDepth) {
    if (maxDepth <= 0)
        return false;
    long count = 0;
    if (acc->get_accChildCount(&count) != S_OK)
        return false;
    if (count == 0)
        return true;
    std::vector<VARIANT> kids(static_cast<std::size_t>(count));
    long got = 0;
    if (FAILED(AccessibleChildren(acc, 0, count, kids.data(), &got)))
        return false;
    bool whole = true;
    for (long i = 0; i < got; ++i) {
        // Every part is an object of its own.
        AccPtr child = TakeAccObject(kids[static_cast<std::size_t>(i)]);
        if (!child) {
            whole = false;
            continue;
        }
        parts.push_back(ReadAccPart(child.get()));
        // The walk comes before `&& whole`, so an earlier failure never skips this child's
        // subtree. The object pointer stays valid when the vector grows. With maxDepth 1, every
        // child's walk gets 0 and returns false.
        whole = WalkAccessible(parts.back().acc.get(), parts, maxDepth - 1) && whole;
    }
    return whole;
}

} // namespace tb::test
