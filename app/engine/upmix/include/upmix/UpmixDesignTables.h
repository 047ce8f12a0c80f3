#pragma once
// Fixed design tables of the upmix engine, generated at build time by
// tools/upmix-tables/UpmixTableGenerator.cpp (the design and its reasons live
// there). Coordinates of the square sound field: x back (-1) .. front (+1),
// y left (-1) .. right (+1).

namespace headset::upmix {

constexpr int kMapSpeakers = 7;
constexpr int kMapGrid = 21;
constexpr int kDesignTableSize = 256;

// Gain of speaker s at grid point [row][column]: row 0..20 is full left to full
// right, column 0..20 is full back to full front. Speakers in order: front left,
// front right, centre, side left, side right, rear left, rear right.
extern const float upmixChannelMaps[kMapSpeakers][kMapGrid][kMapGrid];

// Decoded position of a bin. Row: level difference (|R|-|L|)/(|L|+|R|) from -1
// (row 0) to 1 (row 255); column: phase difference from 0 (column 0) to pi.
extern const float upmixDecodeRadius[kDesignTableSize][kDesignTableSize]; // 0..sqrt 2
extern const float upmixDecodeAngle[kDesignTableSize][kDesignTableSize];  // -pi..pi, 0 ahead, < 0 left

// Row: angle + pi over 0..2 pi; column: angle parameter over 0..2 pi. Value in -pi..pi.
extern const float upmixAngleWarp[kDesignTableSize][kDesignTableSize];
// Row: radius over 0..sqrt 2; column: radius parameter over -0.3..0.3. Value in 0..sqrt 2.
extern const float upmixRadiusWarp[kDesignTableSize][kDesignTableSize];

} // namespace headset::upmix
