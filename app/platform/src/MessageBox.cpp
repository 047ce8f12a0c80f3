/*
 * Hands a title and text to one process-wide presenter callback with its context, or prints them
 * to standard error when none is set; both are read together under the lock so they stay a
 * matching pair.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace headset::platform {
namespace {
std::mutex presenterLock;
MessageBoxPresenter currentPresenter = nullptr;
void* currentContext = nullptr;
} // namespace

// A null title or text is passed on as an empty string.
void showMessageBox(const char* title, const char* text) {
    MessageBoxPresenter presenter = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(presenterLock);
        presenter = currentPresenter;
        context = currentContext;
    }
    // Called outside the lock: a modal box may run for a long time.
    if (presenter)
        presenter(title ? title : "", text ? text : "", context);
    else
        std::fprintf(stderr, "[%s] %s\n", title ? title : "", text ? text : "");
}

void setMessageBoxPresenter(MessageBoxPresenter presenter, void* context) {
    std::lock_guard<std::mutex> lock(presenterLock);
    currentPresenter = presenter;
    currentContext = context;
}

} // namespace headset::platform
