#pragma once
// A modal message box with an OK button and no owner window. The library
// has no window system of its own: the application installs a presenter
// (its framework's alert window); without one the text goes to standard
// error, which is all a process without a display can do.
namespace headset::platform {

using MessageBoxPresenter = void (*)(const char* title, const char* text, void* context);

void showMessageBox(const char* title, const char* text);
// nullptr restores the default.
void setMessageBoxPresenter(MessageBoxPresenter presenter, void* context);

} // namespace headset::platform
