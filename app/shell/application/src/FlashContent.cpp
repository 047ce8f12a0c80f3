/*
 * Loads the splash picture once and stretches it over the whole 300 by 100 area.
 */
#include "shell/FlashContent.h"

#include "shell/DataFiles.h"

namespace headset::shell {

FlashContent::FlashContent() {
    picture.setImage(loadDataImage("imgs/icon/init-dlg.jpg"));
    addAndMakeVisible(picture);
    setSize(width, height);
}

void FlashContent::resized() { picture.setBounds(getLocalBounds()); }

} // namespace headset::shell
