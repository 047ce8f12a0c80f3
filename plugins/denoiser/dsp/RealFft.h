#pragma once

#include <complex>

namespace headset::denoiser {

// Real-input FFT of one fixed size on buffers it owns, backed by FFTW in single
// precision. FFTW is used because it is fast for every size on every x86
// machine (SIMD codelets), widely reviewed, and packaged by Debian; the plans
// are made with FFTW_ESTIMATE so that preparation is quick and the results are
// the same on every run.
//
// Plan creation and destruction go through one process-wide lock (FFTW's
// planner is not thread-safe); execution is lock-free and allocation-free.
class RealFft {
public:
    RealFft() = default;
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // Allocates buffers and plans; returns false when FFTW could not plan.
    bool prepare(int size);

    int size() const { return size_; }
    float* timeData() { return time_; }                 // size() samples
    std::complex<float>* spectrum() { return spectrum_; }  // size() / 2 + 1 bins

    void forward();  // timeData() -> spectrum()
    void inverse();  // spectrum() -> timeData(), unnormalised (scaled by size())

private:
    void release();

    int size_ = 0;
    float* time_ = nullptr;
    std::complex<float>* spectrum_ = nullptr;
    void* forwardPlan_ = nullptr;
    void* inversePlan_ = nullptr;
};

}  // namespace headset::denoiser
