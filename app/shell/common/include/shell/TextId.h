#pragma once
// The interface texts by name: each value is the text's position in the
// language file ("setting/lang.xml", child N of each language). The file
// keeps every position, used or not, so these numbers never change.
namespace headset::shell {

enum class TextId : int {
    // The page buttons down the left edge.
    VolumePageCaption = 3,
    EqualiserPageCaption = 4,
    SurroundPageCaption = 5,
    MicrophonePageCaption = 6,
    // Volume page.
    VolumeTitle = 7,
    MicrophoneMonitor = 8,
    MicrophoneLevelCaption = 9,
    HeadphoneLevelCaption = 10,
    // Equaliser page.
    EqualiserTitle = 12,
    EqualiserSwitch = 13,
    PresetGame = 14,
    PresetPro = 15,
    PresetGentle = 16,
    EqualiserReset = 20,
    // 7.1 page.
    SurroundTitle = 21,
    SurroundSwitch = 22,
    SurroundSizeCaption = 23,
    // Microphone page and its voice effects.
    MicrophoneTitle = 24,
    PlainVoice = 25,
    VoiceChangeCaption = 26,
    SingingAlien = 27,
    SingingMagic = 28,
    SingingDeep = 29,
    SingingRadio = 30,
    SingingShout = 31,
    SingingYounger = 32,
    SingingCaption = 33, // not shown
    VoiceMaleToFemale = 34,
    VoiceFemaleToMale = 35,
    VoiceTelephone = 36,
    VoiceMonster = 37,
    VoiceSqueaky = 38,
    VoiceMagic = 39,
    // Settings window.
    AutostartCaption = 40,
    LanguageCaption = 41,
    SettingsTitle = 44,
    // About window, equaliser slots, main window.
    AboutTitle = 46,
    EqualiserSlot1Placeholder = 47,
    EqualiserSlot2Placeholder = 48,
    EqualiserSlot3Placeholder = 49,
    EqualiserSave = 50,
    ApplicationTitle = 52, // main window title, tray tooltip
    WebAddress = 53,       // the logo button's and the about link's target
    AboutLine1 = 54,
    AboutLine2 = 55,
    AboutLine3 = 56,
    AboutLinkText = 57,
    SettingsTip = 58,
    HelpTip = 59,
};

} // namespace headset::shell
