// A map view over the shipped world whose dialogs are answered by the test: the
// answer function gets each dialog before it would run (and may fill what the dialog
// holds after a run); every run is logged by its template id.
#pragma once

#include <functional>
#include <vector>

#include "app/registry.h"
#include "app/tests/viewcmdtest.h"

namespace answeredview {

inline std::function<int(CDialog &)> &Answer() {
    static std::function<int(CDialog &)> answer;
    return answer;
}
inline std::vector<UINT> &Asked() {
    static std::vector<UINT> asked;
    return asked;
}
inline int AnsweredRun(CDialog &dialog) {
    auto *w = dynamic_cast<WDialog *>(&dialog);
    Asked().push_back(w != nullptr ? w->m_nIDTemplate : 0);
    return Answer() ? Answer()(dialog) : IDOK;
}

class AnsweredViewFixture : public viewcmdtest::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        if (HasFatalFailure()) return;
        UseShippedWorld();
        CRegistryDomain::FlushIndexCache();
        Asked().clear();
        Answer() = nullptr;
        AppSetDialogRunner(&AnsweredRun);
        ASSERT_TRUE(MakeView());
    }
    void TearDown() override {
        Answer() = nullptr;
        DropView();
        CRegistryDomain::FlushIndexCache();
        doctest::ForgetEngineFiles();
        ViewFixture::TearDown();
    }
};

}  // namespace answeredview
