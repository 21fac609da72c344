// Records every message box the code under test shows, instead of showing it.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "base/base.h"

namespace testsupport {

struct RecordedBox {
    HWND owner;
    std::string text, caption;
    UINT style;
};

// While alive, boxes are recorded and answered with `answer`.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = IDOK);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    const std::vector<RecordedBox> &boxes() const { return boxes_; }
    void setAnswer(int answer) { answer_ = answer; }
    // Forgets the boxes recorded so far (a test that expected them has checked them).
    void clear() { boxes_.clear(); }

private:
    static int Hook(HWND owner, const char *text, const char *caption, UINT style);
    static MessageBoxRecorder *current_;
    UiMessageBoxHook previous_;
    MessageBoxRecorder *outer_;
    std::vector<RecordedBox> boxes_;
    int answer_;
};

}  // namespace testsupport
