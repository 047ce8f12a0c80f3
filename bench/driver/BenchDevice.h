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
        kernel::setKernelLogLevel(kernel::LogLevel::Error);
        dir = (std::filesystem::temp_directory_path() / ("driver-bench-" + std::to_string(getpid()))).string();
        hive = std::make_unique<kernel::RegistryHive>(dir);
        driver = std::make_unique<driver::Driver>(*hive, "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\bench");
        headset = std::make_unique<headset::SoftwareHeadset>(*headset::findHeadsetModel(model), clock);
        device = driver->addDevice(*headset, {});
        driver->startDevice(*device);
    }
    ~BenchDevice() {
        device.reset();
        headset.reset();
        driver.reset();
        hive.reset();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::unique_ptr<kernel::RegistryHive> hive;
    std::unique_ptr<driver::Driver> driver;
    headset::FrameClock clock{headset::FrameClock::Mode::Manual};
    std::unique_ptr<headset::SoftwareHeadset> headset;
    std::unique_ptr<driver::DeviceContext> device;
};
