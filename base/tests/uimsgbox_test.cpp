// Message boxes reach the installed hook, never the screen, and nest.
#include <gtest/gtest.h>

#include "testsupport/msgboxes.h"
#include "base/base.h"

TEST(UiMessageBox, RecorderTakesTheBoxAndAnswers) {
    testsupport::MessageBoxRecorder boxes(IDRETRY);
    EXPECT_EQ(UiMessageBox(nullptr, "File x.cpp, Line 3", "Assertion Failed!", MB_ABORTRETRYIGNORE | MB_ICONSTOP),
              IDRETRY);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "File x.cpp, Line 3");
    EXPECT_EQ(boxes.boxes()[0].caption, "Assertion Failed!");
    EXPECT_EQ(boxes.boxes()[0].style, UINT(MB_ABORTRETRYIGNORE | MB_ICONSTOP));
    {
        // The inner recorder takes over the hook until its scope closes. Its box is not also
        // recorded by the outer one, so the outer ends with two boxes, not three, and answers
        // IDRETRY again once the inner is gone.
        testsupport::MessageBoxRecorder inner(IDIGNORE);
        EXPECT_EQ(UiMessageBox(nullptr, "inner", "c", MB_OK), IDIGNORE);
        EXPECT_EQ(inner.boxes().size(), 1u);
    }
    EXPECT_EQ(UiMessageBox(nullptr, "outer again", "c", MB_OK), IDRETRY);
    EXPECT_EQ(boxes.boxes().size(), 2u);
}
