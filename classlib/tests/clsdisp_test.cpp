// Automation of command targets: the dispatch map, IDispatch's calls and errors, and the
// references the interface shares with its target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"

namespace {

// Drives command targets through IDispatch: GetIDsOfNames turns names into ids, Invoke turns ids
// into member calls, and the interface works on the target's own reference count. Two targets, one
// derived from the other, supply the dispatch maps. Their methods log to g_calls, which shows
// whose method ran, and g_targets counts the live objects. Both are shared by the tests, so each
// test clears the log first, and the one that counts objects also zeroes the counter.
int g_targets = 0;
std::vector<std::string> g_calls;

class CBaseTarget : public CCmdTarget {
public:
    CBaseTarget() {
        ++g_targets;
        // GetIDispatch returns null for a target that has not done this, as the plain CCmdTarget
        // in the last test shows.
        EnableAutomation();
    }
    ~CBaseTarget() override { --g_targets; }
    // Adds its two integer arguments; arguments come last to first.
    HRESULT Add(DISPPARAMS *pParams, VARIANT *pResult) {
        g_calls.push_back("base:add");
        // Checked before rgvarg is read: with one argument, rgvarg[1] would lie past the array.
        if (pParams->cArgs != 2) return DISP_E_BADPARAMCOUNT;
        pResult->vt = VT_I4;
        // For {5, 37}, rgvarg[1] is the first argument, 37, and rgvarg[0] the second, 5; the sum
        // is 42.
        pResult->lVal = pParams->rgvarg[1].lVal + pParams->rgvarg[0].lVal;
        return S_OK;
    }
    HRESULT Reset(DISPPARAMS *, VARIANT *) {
        g_calls.push_back("base:reset");
        return S_OK;
    }
    DECLARE_DISPATCH_MAP()
};

BEGIN_DISPATCH_MAP(CBaseTarget, CCmdTarget)
DISP_FUNCTION("Add", 1, Add)
DISP_FUNCTION("Reset", 2, Reset)
END_DISPATCH_MAP()

// Lists Reset again under the same id: its own is found first.
class CDerivedTarget : public CBaseTarget {
public:
    // Hides the base method instead of overriding it, since neither is virtual; the map entry that
    // is found decides which one runs.
    HRESULT Reset(DISPPARAMS *, VARIANT *) {
        g_calls.push_back("derived:reset");
        return S_OK;
    }
    // Drops the reference the creator held while called through the interface.
    HRESULT Drop(DISPPARAMS *, VARIANT *) {
        InternalRelease();
        // Reads only globals, so it works even if the release above deleted the object. The count
        // is 1 only while this target, the single one in its test, still lives.
        g_calls.push_back(g_targets == 1 ? "drop:alive" : "drop:gone");
        return S_OK;
    }
    DECLARE_DISPATCH_MAP()
};

// RESET differs from the base entry only in case and shares id 2, so both lookup by name and
// Invoke stop here. Add is not listed and is found in the base map.
BEGIN_DISPATCH_MAP(CDerivedTarget, CBaseTarget)
DISP_FUNCTION("RESET", 2, Reset)
DISP_FUNCTION("Drop", 3, Drop)
END_DISPATCH_MAP()

DISPID IdOf(IDispatch *pDisp, const wchar_t *name, HRESULT *pHr = nullptr) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    // No map entry uses this value, so an id that was never written cannot pass for a found one.
    DISPID id = 12345;
    HRESULT hr = pDisp->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (pHr != nullptr) *pHr = hr;
    return id;
}

HRESULT Call(IDispatch *pDisp, DISPID id, std::vector<VARIANT> args, VARIANT *pResult, WORD flags = DISPATCH_METHOD,
             UINT named = 0) {
    // One element is enough, since the tests pass 0 or 1 for named.
    DISPID namedIds[] = {0};
    DISPPARAMS params = {args.empty() ? nullptr : args.data(), named ? namedIds : nullptr,
                         static_cast<UINT>(args.size()), named};
    UINT argErr = 99;
    return pDisp->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, pResult, nullptr, &argErr);
}

VARIANT Long(LONG v) {
    VARIANT var;
    ::VariantInit(&var);
    var.vt = VT_I4;
    var.lVal = v;
    return var;
}

}  // namespace

TEST(Automation, NamesFindTheMapsEntriesWithoutRegardToCaseDerivedFirst) {
    g_calls.clear();
    auto *pTarget = new CDerivedTarget;
    // FALSE takes no reference: the pointer lives on the creator's one, so the InternalRelease at
    // the end returns 0.
    IDispatch *pDisp = pTarget->GetIDispatch(FALSE);
    ASSERT_NE(pDisp, nullptr);
    struct {
        const wchar_t *name;
        DISPID id;
        HRESULT hr;
    } const cases[] = {
        {L"Add", 1, S_OK},  {L"aDD", 1, S_OK}, {L"reset", 2, S_OK}, {L"Drop", 3, S_OK},
        {L"Ad", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME}, {L"", DISPID_UNKNOWN, DISP_E_UNKNOWNNAME},
    };
    for (const auto &c : cases) {
        HRESULT hr = E_FAIL;
        EXPECT_EQ(IdOf(pDisp, c.name, &hr), c.id) << c.name;
        EXPECT_EQ(hr, c.hr) << c.name;
    }
    // A second name (an argument's) is not known; the member still is.
    LPOLESTR two[] = {const_cast<LPOLESTR>(L"Add"), const_cast<LPOLESTR>(L"x")};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(pDisp->GetIDsOfNames(IID_NULL, two, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(pDisp->GetIDsOfNames(IID_IDispatch, two, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
    // No type information.
    UINT count = 7;
    EXPECT_EQ(pDisp->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // Starts non-null, so the check below proves that a failing GetTypeInfo clears it.
    ITypeInfo *pInfo = reinterpret_cast<ITypeInfo *>(1);
    EXPECT_EQ(pDisp->GetTypeInfo(0, 0, &pInfo), DISP_E_BADINDEX);
    EXPECT_EQ(pInfo, nullptr);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(pTarget->InternalRelease(), 0u);
}

TEST(Automation, InvokeCallsTheMethodAndRefusesWhatIsNoMethodCall) {
    g_calls.clear();
    auto *pTarget = new CDerivedTarget;
    IDispatch *pDisp = pTarget->GetIDispatch(FALSE);
    VARIANT result;
    ::VariantInit(&result);
    ASSERT_EQ(Call(pDisp, 1, {Long(5), Long(37)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 42);
    EXPECT_EQ(Call(pDisp, 2, {}, nullptr), S_OK);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"base:add", "derived:reset"}));
    g_calls.clear();
    // Apart from the first row the id exists, so the flags or the named argument cause the
    // refusal. The property put has a named argument too, yet fails on its flags.
    struct {
        const char *what;
        DISPID id;
        WORD flags;
        UINT named;
        HRESULT hr;
    } const refused[] = {
        {"unknown id", 77, DISPATCH_METHOD, 0, DISP_E_MEMBERNOTFOUND},
        {"property get", 1, DISPATCH_PROPERTYGET, 0, DISP_E_MEMBERNOTFOUND},
        {"property put", 1, DISPATCH_PROPERTYPUT, 1, DISP_E_MEMBERNOTFOUND},
        {"named arguments", 1, DISPATCH_METHOD, 1, DISP_E_NONAMEDARGS},
    };
    for (const auto &c : refused)
        EXPECT_EQ(Call(pDisp, c.id, {Long(1), Long(2)}, &result, c.flags, c.named), c.hr) << c.what;
    // The method's own error comes back.
    EXPECT_EQ(Call(pDisp, 1, {Long(1)}, &result), DISP_E_BADPARAMCOUNT);
    // The single entry comes from the one-argument call; the four refused calls never reached Add.
    EXPECT_EQ(g_calls, std::vector<std::string>{"base:add"});
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Had Add run with no arguments, the result would be DISP_E_BADPARAMCOUNT, so the interface id
    // is checked first.
    EXPECT_EQ(pDisp->Invoke(1, IID_IDispatch, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(pTarget->InternalRelease(), 0u);
}

TEST(Automation, TheInterfaceSharesTheTargetsReferencesAndIdentity) {
    g_calls.clear();
    g_targets = 0;
    // Without automation there is no interface.
    CCmdTarget plain;
    EXPECT_FALSE(plain.IsAutomationEnabled());
    EXPECT_EQ(plain.GetIDispatch(TRUE), nullptr);
    EXPECT_EQ(CCmdTarget::FromIDispatch(nullptr), nullptr);

    auto *pTarget = new CDerivedTarget;
    IDispatch *pDisp = pTarget->GetIDispatch(TRUE);  // the creator's and this one
    EXPECT_EQ(CCmdTarget::FromIDispatch(pDisp), pTarget);
    // One identity: IUnknown and IDispatch are the one interface; others are refused.
    IUnknown *pUnk = nullptr;
    ASSERT_EQ(pDisp->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&pUnk)), S_OK);
    EXPECT_EQ(pUnk, static_cast<IUnknown *>(pDisp));
    void *pNone = reinterpret_cast<void *>(1);
    EXPECT_EQ(pDisp->QueryInterface(IID_IOleObject, &pNone), E_NOINTERFACE);
    EXPECT_EQ(pNone, nullptr);
    // QueryInterface added a third reference; the creator's and pDisp's remain.
    EXPECT_EQ(pUnk->Release(), 2u);

    // Leaves only the creator's reference, on which pDisp still works for the next call.
    EXPECT_EQ(pDisp->Release(), 1u);
    // The only reference goes during a call: the call keeps the target to its end.
    EXPECT_EQ(Call(pDisp, 3, {}, nullptr), S_OK);
    EXPECT_EQ(g_calls, std::vector<std::string>{"drop:alive"});
    EXPECT_EQ(g_targets, 0) << "the last reference went when the call ended";
    // The last Release through the interface deletes the target (OnFinalRelease).
    auto *pOther = new CDerivedTarget;
    EXPECT_EQ(g_targets, 1);
    // Gives up the creator's reference through the borrowed pointer, so pOther is gone after this
    // line.
    EXPECT_EQ(pOther->GetIDispatch(FALSE)->Release(), 0u);
    EXPECT_EQ(g_targets, 0);
}
