/*
 * Stacks recorders so the hook, a plain function, reaches the newest through current_; destroy
 * them in reverse order.
 */
#include "testsupport/msgboxes.h"

namespace testsupport {

MessageBoxRecorder *MessageBoxRecorder::current_ = nullptr;

MessageBoxRecorder::MessageBoxRecorder(int answer) : outer_(current_), answer_(answer) {
    current_ = this;
    previous_ = UiSetMessageBoxHook(&MessageBoxRecorder::Hook);
}

MessageBoxRecorder::~MessageBoxRecorder() {
    UiSetMessageBoxHook(previous_);
    current_ = outer_;
}

int MessageBoxRecorder::Hook(HWND owner, const char *text, const char *caption, UINT style) {
    MessageBoxRecorder *r = current_;
    // Null strings become empty ones, because std::string cannot be built from a null pointer.
    r->boxes_.push_back({owner, text ? text : "", caption ? caption : "", style});
    return r->answer_;
}

}  // namespace testsupport
