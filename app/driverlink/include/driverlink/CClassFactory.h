#pragma once
// The class factory of our in-process COM classes. Each class is one entry
// of a template table (name, class identifier, create function); a factory
// makes objects of one entry. getClassObject hands out the factory for a
// class identifier, as a server's entry point does.
#include <atomic>

#include "driverlink/CUnknown.h"

namespace headset::driverlink {

// Makes an object, or returns nullptr when memory ran out; a failure during
// construction is reported through *status (the object is still returned).
using CreateFunction = CUnknown* (*)(IUnknown* outer, HRESULT* status);

struct FactoryTemplate {
    const char* name;
    const GUID* classId;
    CreateFunction create;
};

// The classes this server makes.
extern const FactoryTemplate kFactoryTemplates[];
extern const int kFactoryTemplateCount;

class CClassFactory : public IClassFactory {
public:
    explicit CClassFactory(const FactoryTemplate& entry);
    virtual ~CClassFactory() = default;

    HRESULT QueryInterface(const GUID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** object) override;
    HRESULT LockServer(int lock) override;

    // Process-wide count of LockServer(true) minus LockServer(false).
    static long serverLocks();

private:
    const FactoryTemplate& entry_;
    std::atomic<ULONG> references_{0};
};

// The factory for `classId`, asked for `iid`; CLASS_E_CLASSNOTAVAILABLE
// when no table entry has that class identifier.
HRESULT getClassObject(const GUID& classId, const GUID& iid, void** object);

} // namespace headset::driverlink
