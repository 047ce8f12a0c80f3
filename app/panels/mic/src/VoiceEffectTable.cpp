/*
 * Holds the fixed table of voice effects, whose row order is the toggle order of the microphone
 * page, and maps a stored type and index back to a row.
 */
#include "mic/VoiceEffectTable.h"

namespace headset::mic {
namespace {

using shell::TextId;

// Row i drives toggle i of the page, so reordering rows changes which button loads which effect.
// Rows with empty bounds stay in the table so stored choices still resolve.
const VoiceEffect kEffects[] = {
    {0, 0, "原声/纯原声", TextId::PlainVoice, {34, 60, 111, 61}},
    {1, 0, "唱歌/外星人", TextId::SingingAlien, {34, 362, 111, 61}},
    {1, 1, "唱歌/魔音效果", TextId::SingingMagic, {145, 362, 111, 61}},
    {1, 2, "唱歌/低音磁性5", TextId::SingingDeep, {256, 362, 111, 61}},
    {1, 3, "唱歌/电台效果5", TextId::SingingRadio, {367, 362, 111, 61}},
    {1, 4, "唱歌/压声喊麦", TextId::SingingShout, {}},
    {1, 5, "唱歌/变年轻一点", TextId::SingingYounger, {}},
    {2, 0, "变声/男变女", TextId::VoiceMaleToFemale, {367, 271, 111, 61}},
    {2, 1, "变声/女变男", TextId::VoiceFemaleToMale, {256, 271, 111, 61}},
    {2, 2, "变声/电话效果", TextId::VoiceTelephone, {}},
    {2, 3, "变声/怪兽", TextId::VoiceMonster, {34, 271, 111, 61}},
    {2, 4, "变声/小黄人", TextId::VoiceSqueaky, {145, 271, 111, 61}},
    {2, 5, "变声/魔音效果", TextId::VoiceMagic, {}},
};

} // namespace

std::span<const VoiceEffect> voiceEffects() { return kEffects; }

int rowOf(int type, int index) {
    // Type 0 ignores the index, so any stored index gives the plain voice.
    if (type == 0) return kPlainVoiceRow;
    if (type != 1 && type != 2) return -1;
    // A linear search over all rows; an index outside 0 to 5 matches nothing and gives -1.
    for (size_t row = 0; row < std::size(kEffects); ++row)
        if (kEffects[row].type == type && kEffects[row].index == index) return static_cast<int>(row);
    return -1;
}

} // namespace headset::mic
