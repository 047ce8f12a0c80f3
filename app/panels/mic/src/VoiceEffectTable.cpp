#include "mic/VoiceEffectTable.h"

namespace mic {
namespace {

const VoiceEffect kEffects[] = {
    {0, 0, "原声/纯原声", 25, {34, 60, 111, 61}},
    {1, 0, "唱歌/外星人", 27, {34, 362, 111, 61}},
    {1, 1, "唱歌/魔音效果", 28, {145, 362, 111, 61}},
    {1, 2, "唱歌/低音磁性5", 29, {256, 362, 111, 61}},
    {1, 3, "唱歌/电台效果5", 30, {367, 362, 111, 61}},
    {1, 4, "唱歌/压声喊麦", 31, {}},
    {1, 5, "唱歌/变年轻一点", 32, {}},
    {2, 0, "变声/男变女", 34, {367, 271, 111, 61}},
    {2, 1, "变声/女变男", 35, {256, 271, 111, 61}},
    {2, 2, "变声/电话效果", 36, {}},
    {2, 3, "变声/怪兽", 37, {34, 271, 111, 61}},
    {2, 4, "变声/小黄人", 38, {145, 271, 111, 61}},
    {2, 5, "变声/魔音效果", 39, {}},
};

} // namespace

std::span<const VoiceEffect> voiceEffects() { return kEffects; }

int rowOf(int type, int index) {
    if (type == 0) return kPlainVoiceRow;
    if (type != 1 && type != 2) return -1;
    for (size_t row = 0; row < std::size(kEffects); ++row)
        if (kEffects[row].type == type && kEffects[row].index == index) return static_cast<int>(row);
    return -1;
}

} // namespace mic
