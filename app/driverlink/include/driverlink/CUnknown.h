#pragma once
// Reference-counted base of our COM objects, with delegation: an object
// created as part of an outer object forwards its IUnknown calls to the
// outer one, and answers for itself only through its non-delegating
// unknown (which the outer object holds). Without an outer object the
// owner is that non-delegating unknown, so the object delegates to itself.
//
// Every live object counts in a process-wide total, which tells a server
// whether it may unload.
#include <atomic>

#include "driverlink/ComBasics.h"

namespace headset::driverlink {

class CUnknown {
public:
    CUnknown(const char* name, IUnknown* outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    // Answers IUnknown with the non-delegating unknown; subclasses add
    // their interfaces and fall back to this.
    virtual HRESULT nonDelegatingQueryInterface(const GUID& iid, void** object);
    ULONG nonDelegatingAddRef();
    // Destroys the object when the count reaches zero.
    ULONG nonDelegatingRelease();

    // Where IUnknown calls go: the outer object, or our own non-delegating unknown.
    IUnknown* owner() const { return owner_; }
    IUnknown* nonDelegatingUnknown() { return &inner_; }
    const char* objectName() const { return name_; }

    static long liveObjects();

private:
    // IUnknown that never delegates: the reference-counting interface.
    class Inner : public IUnknown {
    public:
        explicit Inner(CUnknown& object) : object_(object) {}
        HRESULT QueryInterface(const GUID& iid, void** object) override { return object_.nonDelegatingQueryInterface(iid, object); }
        ULONG AddRef() override { return object_.nonDelegatingAddRef(); }
        ULONG Release() override { return object_.nonDelegatingRelease(); }

    private:
        CUnknown& object_;
    };

    const char* name_;
    Inner inner_;
    IUnknown* owner_;
    std::atomic<ULONG> references_{0};
};

} // namespace headset::driverlink
