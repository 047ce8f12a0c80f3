// Generates the fixed design tables of the upmix engine as a C++ source file.
//
// The sound field is the square [-1, 1] x [-1, 1] around the listener:
//   x  back (-1) .. front (+1)
//   y  left (-1) .. right (+1)
// Seven speakers sit on its border: front left (x=1, y=-1), centre (x=1, y=0),
// front right (x=1, y=1), side left (x=0, y=-1), side right (x=0, y=1), rear
// left (x=-1, y=-1) and rear right (x=-1, y=1). There is no rear centre: the
// middle of the back edge is shared by the two rear speakers.
//
// Tables written (all row-major floats):
//   upmixChannelMaps[7][21][21]   gain of each speaker at grid point (row, col);
//                                 row 0..20 is y = -1..1, column 0..20 is x = -1..1
//   upmixDecodeRadius[256][256]   distance from the middle of the decoded position
//   upmixDecodeAngle[256][256]    its angle, 0 straight ahead, negative to the left;
//                                 row: level difference d = (|R|-|L|)/(|L|+|R|) -1..1,
//                                 column: phase difference 0..pi
//   upmixAngleWarp[256][256]      row: angle + pi (0..2 pi), column: angle parameter
//                                 0..2 pi; value: warped angle in -pi..pi
//   upmixRadiusWarp[256][256]     row: radius 0..sqrt 2, column: radius parameter
//                                 -0.3..0.3; value: warped radius 0..sqrt 2
//
// Usage: upmix_table_generator <output.cpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.41421356237309504880;

enum Speaker { FrontLeft,
               FrontRight,
               Centre,
               SideLeft,
               SideRight,
               RearLeft,
               RearRight,
               SpeakerCount };
using Gains = std::array<double, SpeakerCount>;

// ---------------------------------------------------------------------------
// Channel maps.
//
// On the border every point lies between two neighbouring speakers and is
// panned between them with a sine/cosine law, so the squared gains add up to
// one everywhere on the border. Inside the square a point at Chebyshev radius
// rho = max(|x|, |y|) blends the pan of the border point in the same direction
// (weight rho) with a diffuse spread (weight 1 - rho) in which every speaker
// takes a share; the rear pair takes more since a diffuse field is heard mostly
// from behind. The diffuse share of a front corner speaker stays on its own
// half, so a front speaker never sounds for a position on the other side.

constexpr double kDiffuseFront = 0.13; // front pair, centre and sides
constexpr double kDiffuseRear = 0.23;  // rear pair

// Pan law between two neighbours: t = 0 is all on the first, t = 1 on the second.
double fadeOut(double t) { return std::cos(0.5 * kPi * t); }
double fadeIn(double t) { return std::sin(0.5 * kPi * t); }

// Gains for a border point on the left half (y <= 0).
Gains leftHalfBorderGains(double x, double y) {
    Gains g{};
    const double edge = 1.0 - 1e-12;
    if (x >= edge) { // front edge, from the front-left corner to the centre
        const double t = y + 1.0;
        g[FrontLeft] = fadeOut(t);
        g[Centre] = fadeIn(t);
    } else if (x <= -edge) { // back edge, from the rear-left corner to its middle
        const double t = 0.5 * (y + 1.0);
        g[RearLeft] = fadeOut(t);
        g[RearRight] = fadeIn(t);
    } else if (x >= 0.0) { // left edge, front half: side left to front left
        g[SideLeft] = fadeOut(x);
        g[FrontLeft] = fadeIn(x);
    } else { // left edge, back half: rear left to side left
        const double t = x + 1.0;
        g[RearLeft] = fadeOut(t);
        g[SideLeft] = fadeIn(t);
    }
    return g;
}

Gains mirrored(const Gains& g) {
    Gains m = g;
    std::swap(m[FrontLeft], m[FrontRight]);
    std::swap(m[SideLeft], m[SideRight]);
    std::swap(m[RearLeft], m[RearRight]);
    return m;
}

Gains borderGains(double x, double y) {
    if (y <= 0.0) return leftHalfBorderGains(x, y);
    return mirrored(leftHalfBorderGains(x, -y));
}

Gains diffuseGains(double y) {
    Gains g{};
    g[FrontLeft] = y <= 0.0 ? kDiffuseFront : 0.0;
    g[FrontRight] = y >= 0.0 ? kDiffuseFront : 0.0;
    g[Centre] = kDiffuseFront;
    g[SideLeft] = g[SideRight] = kDiffuseFront;
    g[RearLeft] = g[RearRight] = kDiffuseRear;
    return g;
}

Gains speakerGains(double x, double y) {
    const double rho = std::max(std::fabs(x), std::fabs(y));
    const Gains diffuse = diffuseGains(y);
    if (rho <= 0.0) return diffuse;
    const Gains border = borderGains(x / rho, y / rho);
    Gains g{};
    for (int s = 0; s < SpeakerCount; ++s) {
        const double v = rho * border[s] + (1.0 - rho) * diffuse[s];
        g[s] = std::fabs(v) < 1e-9 ? 0.0 : v;
    }
    return g;
}

// ---------------------------------------------------------------------------
// Decode of level and phase difference into a position.
//
// A stereo mix places a source left or right by level and in front or behind
// by phase: in-phase content is frontal, opposite-phase content comes from
// behind. Lateral position: y = sign(d) (1 - (1 - |d|)^s) with the lateral
// sensitivity s growing from 1 in front to kRearLateralGain behind, because an
// encoder that feeds a rear source to both channels in opposite phase leaves
// only a small level difference between them. Front/back position: the cosine
// of the phase difference, scaled to kFrontDepth in front (a centred in-phase
// source sits just inside the front edge) and to the full back edge behind.
// As one channel dominates, its phase carries no information and the position
// moves to that side's front corner (weight d^2), where a hard-panned source of
// an ordinary stereo mix belongs.

constexpr double kFrontDepth = 0.986;
constexpr double kBackDepth = 1.0;
constexpr double kRearLateralGain = 5.8;

struct Polar {
    double radius;
    double angle;
};

Polar decodePosition(double d, double phase) {
    const double c = std::cos(phase);
    const double sensitivity = 1.0 + (kRearLateralGain - 1.0) * 0.5 * (1.0 - c);
    const double a = std::fabs(d);
    const double y = std::copysign(1.0 - std::pow(1.0 - a, sensitivity), d);
    const double depth = 0.5 * (kFrontDepth + kBackDepth) + 0.5 * (kFrontDepth - kBackDepth) * c;
    const double x0 = c * depth;
    const double w = a * a;
    const double x = x0 * (1.0 - w) + w;
    return {std::sqrt(x * x + y * y), std::atan2(y, x)};
}

// ---------------------------------------------------------------------------
// Angle warp: tan(theta' / 2) = k tan(theta / 2) with k = tan(alpha / 4).
// It keeps straight ahead and straight behind, is smooth and monotonic, and
// sends the sides (theta = +-pi/2) to +-alpha/2: alpha is the angular width
// that the front half of the field takes after warping (pi leaves it as is,
// larger values spread frontal sources towards the sides).

double warpAngle(double theta, double alpha) {
    return 2.0 * std::atan2(std::sin(0.25 * alpha) * std::sin(0.5 * theta),
                            std::cos(0.25 * alpha) * std::cos(0.5 * theta));
}

// Radius warp: r' = sqrt2 (r / sqrt2)^e with e = (1 - p) / (1 + p). p > 0 moves
// positions towards the border (a wider, more enveloping field), p < 0 towards
// the middle; e(-p) = 1 / e(p), so opposite settings undo each other.

double warpRadius(double radius, double p) {
    const double u = std::clamp(radius / kSqrt2, 0.0, 1.0);
    return kSqrt2 * std::pow(u, (1.0 - p) / (1.0 + p));
}

// ---------------------------------------------------------------------------

void writeTable(std::FILE* f, const char* name, const char* dims, const std::vector<float>& v, int perLine) {
    std::fprintf(f, "\nconst float %s%s = {", name, dims);
    for (size_t i = 0; i < v.size(); ++i) {
        if (i % perLine == 0) std::fprintf(f, "\n");
        // 9 significant digits reproduce the float exactly.
        std::fprintf(f, "%.9g,", static_cast<double>(v[i]));
    }
    std::fprintf(f, "\n};\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    constexpr int kGrid = 21;
    constexpr int kTable = 256;

    std::vector<float> maps(SpeakerCount * kGrid * kGrid);
    for (int row = 0; row < kGrid; ++row) {
        const double y = row / 10.0 - 1.0;
        for (int col = 0; col < kGrid; ++col) {
            const double x = col / 10.0 - 1.0;
            const Gains g = speakerGains(x, y);
            for (int s = 0; s < SpeakerCount; ++s)
                maps[(s * kGrid + row) * kGrid + col] = static_cast<float>(g[s]);
        }
    }

    std::vector<float> radius(kTable * kTable), angle(kTable * kTable);
    std::vector<float> angleWarp(kTable * kTable), radiusWarp(kTable * kTable);
    for (int row = 0; row < kTable; ++row) {
        for (int col = 0; col < kTable; ++col) {
            const size_t i = static_cast<size_t>(row) * kTable + col;
            const double d = row / 127.5 - 1.0;
            const double phase = col / 255.0 * kPi;
            const Polar p = decodePosition(d, phase);
            radius[i] = static_cast<float>(p.radius);
            angle[i] = static_cast<float>(p.angle);

            const double theta = row / 255.0 * 2.0 * kPi - kPi;
            const double alpha = col / 255.0 * 2.0 * kPi;
            angleWarp[i] = static_cast<float>(warpAngle(theta, alpha));

            const double r = row / 255.0 * kSqrt2;
            const double param = col / 255.0 * 0.6 - 0.3;
            radiusWarp[i] = static_cast<float>(warpRadius(r, param));
        }
    }

    std::FILE* f = std::fopen(argv[1], "w");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(f, "// Generated by upmix_table_generator (tools/upmix-tables). Do not edit.\n");
    std::fprintf(f, "#include \"upmix/UpmixDesignTables.h\"\n\nnamespace headset::upmix {\n");
    writeTable(f, "upmixChannelMaps", "[7][21][21]", maps, 21);
    writeTable(f, "upmixDecodeRadius", "[256][256]", radius, 16);
    writeTable(f, "upmixDecodeAngle", "[256][256]", angle, 16);
    writeTable(f, "upmixAngleWarp", "[256][256]", angleWarp, 16);
    writeTable(f, "upmixRadiusWarp", "[256][256]", radiusWarp, 16);
    std::fprintf(f, "\n} // namespace headset::upmix\n");
    if (std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
