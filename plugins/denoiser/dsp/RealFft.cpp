/*
 * Wraps FFTW single-precision real transforms of one size. prepare allocates FFTW buffers and
 * makes both plans, and release destroys them, both under one shared mutex. forward and inverse
 * only execute the plans on the owned buffers, so they need a successful prepare first.
 */
#include "RealFft.h"

#include <fftw3.h>

#include <mutex>

namespace headset::denoiser {

namespace {
// A function-local static is built on first use, so the lock exists before any plan is made.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
}  // namespace

RealFft::~RealFft()
{
    release();
}

void RealFft::release()
{
    const std::lock_guard lock(plannerMutex());
    if (forwardPlan_ != nullptr)
        fftwf_destroy_plan(static_cast<fftwf_plan>(forwardPlan_));
    if (inversePlan_ != nullptr)
        fftwf_destroy_plan(static_cast<fftwf_plan>(inversePlan_));
    fftwf_free(time_);
    fftwf_free(spectrum_);
    forwardPlan_ = inversePlan_ = nullptr;
    time_ = nullptr;
    spectrum_ = nullptr;
    size_ = 0;
}

bool RealFft::prepare(int size)
{
    if (size == size_ && forwardPlan_ != nullptr)
        return true;
    // Releasing before the size check leaves a rejected size with no buffers or plans.
    release();
    if (size < 2)
        return false;

    const std::lock_guard lock(plannerMutex());
    time_ = fftwf_alloc_real(static_cast<size_t>(size));
    auto* bins = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
    spectrum_ = reinterpret_cast<std::complex<float>*>(bins);
    // On failure, anything already allocated stays owned and is freed by the next release.
    if (time_ == nullptr || bins == nullptr)
        return false;
    // FFTW_DESTROY_INPUT lets the inverse transform use its input as scratch;
    // the spectrum is rebuilt for every frame anyway.
    forwardPlan_ = fftwf_plan_dft_r2c_1d(size, time_, bins, FFTW_ESTIMATE);
    inversePlan_ = fftwf_plan_dft_c2r_1d(size, bins, time_, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (forwardPlan_ == nullptr || inversePlan_ == nullptr)
        return false;
    // size_ is set only after both plans exist, so a failed prepare is retried in full next time.
    size_ = size;
    return true;
}

void RealFft::forward()
{
    fftwf_execute(static_cast<fftwf_plan>(forwardPlan_));
}

void RealFft::inverse()
{
    fftwf_execute(static_cast<fftwf_plan>(inversePlan_));
}

}  // namespace headset::denoiser
