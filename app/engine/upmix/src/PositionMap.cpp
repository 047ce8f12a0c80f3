/*
 * Fills the position map. Each grid point stands for a level difference and a phase difference
 * between the inputs. For each point, build decodes a radius and an angle from the design tables
 * and warps both by the angle and radius parameters. It then stores the resulting x and y, each
 * held in [-1, 1]. Parameters pass through clamped() first, so out-of-range or non-finite settings
 * never reach the tables.
 */
#include "upmix/PositionMap.h"

#include <algorithm>
#include <cmath>

#include "upmix/BilinearLookup.h"
#include "upmix/UpmixDesignTables.h"

namespace headset::upmix {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSqrt2 = 1.41421356237310f;
// Passed to gridCell as the largest cell index, one below the last row and column of the design
// tables.
constexpr uint32_t kLast = kDesignTableSize - 2;

// Non-finite input takes the fallback instead of being clamped, because std::clamp returns a NaN
// unchanged.
float clampedOr(float v, float lo, float hi, float fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

} // namespace

PositionParameters PositionParameters::clamped() const {
    const PositionParameters defaults;
    PositionParameters p;
    p.angle = clampedOr(angle, kMinAngle, kMaxAngle, defaults.angle);
    p.radius = clampedOr(radius, kMinRadius, kMaxRadius, defaults.radius);
    p.frontSeparation = clampedOr(frontSeparation, kMinFrontSeparation, kMaxFrontSeparation, defaults.frontSeparation);
    return p;
}

void PositionMap::build(const PositionParameters& parameters) {
    const PositionParameters p = parameters.clamped();
    // Angle 0..2π maps onto table column 0..255, and radius -0.3..0.3 likewise; radius 0 gives
    // column 127.5.
    const float angleColumn = p.angle / (2.0f * kPi) * 255.0f;
    const float radiusColumn = (p.radius + 0.3f) / 0.6f * 255.0f;
    const float separation = p.frontSeparation;

    for (uint32_t i = 0; i < kSize; ++i) {
        const float level = i / 31.5f - 1.0f;
        for (uint32_t j = 0; j < kSize; ++j) {
            const float phase = j / 31.5f - 1.0f;
            // Level and phase in [-1, 1] map onto table coordinates 0..255; j = 63 gives phase 1
            // and coordinate 255.
            const GridCell decode = gridCell((level + 1.0f) * 127.5f, (phase + 1.0f) * 127.5f, kLast, kLast);
            const float r = bilinear(&upmixDecodeRadius[0][0], kDesignTableSize, decode);
            const float theta = bilinear(&upmixDecodeAngle[0][0], kDesignTableSize, decode) + kPi;

            const float warpedTheta = bilinear(&upmixAngleWarp[0][0], kDesignTableSize,
                                               gridCell(theta / (2.0f * kPi) * 255.0f, angleColumn, kLast, kLast));
            const float warpedR = bilinear(&upmixRadiusWarp[0][0], kDesignTableSize,
                                           gridCell(r / kSqrt2 * 255.0f, radiusColumn, kLast, kLast));

            // Polar to Cartesian, each coordinate clamped to [-1, 1] before the separation
            // scaling.
            const float x = std::clamp(warpedR * std::cos(warpedTheta), -1.0f, 1.0f);
            float y = std::clamp(warpedR * std::sin(warpedTheta), -1.0f, 1.0f);
            // Separation s scales y by 1 at the back and by s at the front.
            y = std::clamp(((separation - 1.0f) * x + separation + 1.0f) * 0.5f * y, -1.0f, 1.0f);
            positionX_[i][j] = x;
            positionY_[i][j] = y;
        }
    }
}

} // namespace headset::upmix
