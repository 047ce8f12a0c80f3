/*
 * Builds the engine by finding its entry in the factory table by class identifier, wrapping that
 * entry in a class factory and asking the factory for one instance. The factory's own reference is
 * dropped as soon as the instance request returns. A replaceable maker function lets
 * makeAsioEngine return something else.
 */
#include "asiodevice/AsioDriverLoader.h"

#include <new>

#include "driverlink/AsioClassId.h"
#include "driverlink/CClassFactory.h"
#include "platform/DebugOutput.h"

namespace headset::asiodevice {

using namespace driverlink;

namespace {

const FactoryTemplate* engineEntry() {
    // Linear search; the first entry whose class identifier matches wins.
    for (int i = 0; i < kFactoryTemplateCount; ++i)
        if (*kFactoryTemplates[i].classId == kMyAsioClassId) return &kFactoryTemplates[i];
    return nullptr;
}

} // namespace

IASIO* createAsioEngine() {
    platform::debugOutput("DllGetClassObject");
    const FactoryTemplate* entry = engineEntry();
    if (!entry) return nullptr;
    auto* factory = new (std::nothrow) CClassFactory(*entry);
    if (!factory) return nullptr;
    factory->AddRef();
    platform::debugOutput("DllGetClassObject1");
    platform::debugOutput("DllGetClassObject_OK");

    IASIO* engine = nullptr;
    const HRESULT status = factory->CreateInstance(nullptr, kMyAsioClassId, reinterpret_cast<void**>(&engine));
    // Released on both paths, so the factory's reference never outlives this call.
    factory->Release();
    // A failed status yields nullptr even if the out pointer was written.
    return succeeded(status) ? engine : nullptr;
}

} // namespace headset::asiodevice

namespace headset::asiodevice {

namespace {
// nullptr means createAsioEngine is used; a plain pointer, not atomic, so it is set only from the
// message thread.
AsioEngineMaker currentMaker = nullptr;
} // namespace

void setAsioEngineMaker(AsioEngineMaker maker) { currentMaker = maker; }

driverlink::IASIO* makeAsioEngine() { return currentMaker ? currentMaker() : createAsioEngine(); }

} // namespace headset::asiodevice
