/*
 * Base for aggregatable COM objects. owner_ is the outer unknown when one is given, else the
 * object's own inner unknown. A process-wide count, readable through liveObjects, tracks objects
 * from construction to destruction.
 */
#include "driverlink/CUnknown.h"

namespace headset::driverlink {
namespace {
std::atomic<long> liveObjectCount{0};
} // namespace

CUnknown::CUnknown(const char* name, IUnknown* outer) : name_(name), inner_(*this), owner_(outer ? outer : &inner_) {
    liveObjectCount.fetch_add(1);
}

CUnknown::~CUnknown() { liveObjectCount.fetch_sub(1); }

long CUnknown::liveObjects() { return liveObjectCount.load(); }

HRESULT CUnknown::nonDelegatingQueryInterface(const GUID& iid, void** object) {
    if (!object) return E_POINTER;
    // Only IID_IUnknown is answered here; derived classes such as MyAsio add their own interfaces
    // and then fall back to this.
    if (iid == IID_IUnknown) {
        *object = &inner_;
        inner_.AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::nonDelegatingAddRef() { return references_.fetch_add(1) + 1; }

ULONG CUnknown::nonDelegatingRelease() {
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

} // namespace headset::driverlink
