// Program entry of vazez-app.
#include "shell/vazezApplication.h"

START_JUCE_APPLICATION(headset::shell::vazezApplication)
