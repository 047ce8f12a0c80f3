/*
 * Hands out COM class factories and builds objects through them. getClassObject finds the entry of
 * kFactoryTemplates whose class id matches and makes a CClassFactory for it. That factory's
 * CreateInstance calls the entry's create function and asks the new object for the requested
 * interface. Factories and objects free themselves when their reference count drops to zero.
 * LockServer only moves a counter shared by all factories.
 */
#include "driverlink/CClassFactory.h"

#include <new>

#include "platform/DebugOutput.h"

namespace headset::driverlink {
namespace {
// One counter for the whole process, read back by serverLocks.
std::atomic<long> lockCount{0};
} // namespace

CClassFactory::CClassFactory(const FactoryTemplate& entry) : entry_(entry) {}

long CClassFactory::serverLocks() { return lockCount.load(); }

HRESULT CClassFactory::QueryInterface(const GUID& iid, void** object) {
    platform::debugOutput("QueryInterface");
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() { return references_.fetch_add(1) + 1; }

ULONG CClassFactory::Release() {
    const ULONG left = references_.fetch_sub(1) - 1;
    // Past the delete no member may be touched, so the count comes from the local copy.
    if (left == 0) delete this;
    return left;
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, const GUID& iid, void** object) {
    platform::debugOutput("CreateInstance");
    if (!object) return E_POINTER;
    *object = nullptr;
    // An aggregated object can only hand its outer object the non-delegating unknown.
    if (outer && !(iid == IID_IUnknown)) return E_NOINTERFACE;

    HRESULT status = S_OK;
    // An entry without a create function gets the same out-of-memory answer as a failed
    // allocation.
    CUnknown* made = entry_.create ? entry_.create(outer, &status) : nullptr;
    if (!made) return E_OUTOFMEMORY;
    // A creator can return an object and still report failure through status. That object has
    // taken no reference yet, so it is deleted directly.
    if (!succeeded(status)) {
        delete made;
        return status;
    }
    // Our reference keeps the object alive through a QueryInterface that
    // fails; dropping it then destroys the object.
    made->nonDelegatingAddRef();
    const HRESULT answer = made->nonDelegatingQueryInterface(iid, object);
    made->nonDelegatingRelease();
    return answer;
}

HRESULT CClassFactory::LockServer(int lock) {
    if (lock)
        lockCount.fetch_add(1);
    else
        lockCount.fetch_sub(1);
    return S_OK;
}

HRESULT getClassObject(const GUID& classId, const GUID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Only the first entry with a matching class id is used.
    for (int i = 0; i < kFactoryTemplateCount; ++i) {
        if (!(*kFactoryTemplates[i].classId == classId)) continue;
        auto* factory = new (std::nothrow) CClassFactory(kFactoryTemplates[i]);
        if (!factory) return E_OUTOFMEMORY;
        // The factory is held across QueryInterface. On success the caller's reference outlives
        // this Release; on failure this Release ends the factory's last reference.
        factory->AddRef();
        const HRESULT answer = factory->QueryInterface(iid, object);
        factory->Release();
        return answer;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

} // namespace headset::driverlink
