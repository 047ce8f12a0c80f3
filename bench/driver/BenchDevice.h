/*
 * Builds a started device for benchmarks: a registry hive in a per-process temporary directory, a
 * driver on that hive, and a software headset of the named model on a manual clock, added to the
 * driver and started. The destructor tears these down and deletes the directory.
 */
#pragma once
// A started device on the software headset with a manual clock, in a
// temporary registry, for benchmarks.
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/DeviceContext.h"
#include "core/Driver.h"
#include "headset/FrameClock.h"
#include "headset/HeadsetModel.h"
#include "headset/SoftwareHeadset.h"
#include "kernel/KernelLog.h"
#include "kernel/Registry.h"

struct BenchDevice {
    explicit BenchDevice(const char* model) {
        headset::kernel::setKernelLogLevel(headset::kernel::LogLevel::Error);
        // The process id keeps concurrent benchmark processes from sharing one registry directory.
        dir = (std::filesystem::temp_directory_path() / ("driver-bench-" + std::to_string(getpid()))).string();
        hive = std::make_unique<headset::kernel::RegistryHive>(dir);
        driver = std::make_unique<headset::driver::Driver>(*hive, "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\bench");
        headset = std::make_unique<headset::softheadset::SoftwareHeadset>(*headset::softheadset::findHeadsetModel(model), clock);
        device = driver->addDevice(*headset, {});
        driver->startDevice(*device);
    }
    // The resets release each object before the ones it was built on, and release the hive before
    // its directory is removed; member destruction would only run after this body.
    ~BenchDevice() {
        device.reset();
        headset.reset();
        driver.reset();
        hive.reset();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::unique_ptr<headset::kernel::RegistryHive> hive;
    std::unique_ptr<headset::driver::Driver> driver;
    headset::softheadset::FrameClock clock{headset::softheadset::FrameClock::Mode::Manual};
    std::unique_ptr<headset::softheadset::SoftwareHeadset> headset;
    std::unique_ptr<headset::driver::DeviceContext> device;
};
