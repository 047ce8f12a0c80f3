#pragma once

namespace headset::eq2 {

// The part of a peaking section's design that depends only on its centre,
// its Q and the sample rate, computed once per prepare.
struct PeakingShape {
    double cosW0 = 1.0; // cosine of the centre's angular frequency
    double alpha = 0.0; // bandwidth term: sin(w0) / (2 Q), widened near Nyquist

    static PeakingShape make(double centreHz, double q, double sampleRate);
};

// Coefficients of a second-order peaking section (bilinear design with the
// centre frequency and the bandwidth pre-warped), normalised so that a0 = 1:
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
// The gain at the centre is exactly gainDb; at DC and at Nyquist it is 0 dB.
// Sections with opposite gains are exact inverses, and 0 dB gives b == a.
struct PeakingCoefficients {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    static PeakingCoefficients design(const PeakingShape& shape, double gainDb);

    // Magnitude response in dB at the angular frequency w, given as
    // phi = sin^2(w / 2). This form keeps its precision at low frequencies,
    // where the coefficients approach 1, -2, 1; callers that evaluate many
    // sections at the same frequencies compute phi once.
    double magnitudeDb(double phi) const;

    static double phiAt(double hz, double sampleRate);
};

} // namespace headset::eq2
