// The class factory and the reference counting beneath our COM objects:
// creation failures, aggregation, server locks, live-object counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverlink/AsioClassId.h"
#include "driverlink/CClassFactory.h"
#include "driverlink/MyAsio.h"
#include "platform/DebugOutput.h"

using namespace headset;

namespace {

using namespace driverlink;

// A CUnknown with nothing added, which lets the factory tests create objects under kProbeId
// without the engine.
class Probe : public CUnknown {
public:
    explicit Probe(IUnknown* outer) : CUnknown("Probe", outer) {}
};

// makeNothing reports no object at all; makeFailing builds one but sets E_FAIL in status, so the
// factory has to destroy it itself for liveObjects to come back unchanged.
CUnknown* makeNothing(IUnknown*, HRESULT*) { return nullptr; }
CUnknown* makeFailing(IUnknown* outer, HRESULT* status) {
    *status = E_FAIL;
    return new Probe(outer);
}
CUnknown* makeProbe(IUnknown* outer, HRESULT*) { return new Probe(outer); }

// An identifier that is neither the engine's class id nor IID_IUnknown, so asking for it takes the
// not-offered paths.
constexpr GUID kProbeId = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

// An outer object that only counts its references.
class Outer : public IUnknown {
public:
    // Never hands out an interface, so any QueryInterface delegated to it fails. references starts
    // at 1 for the test's own hold.
    HRESULT QueryInterface(const GUID&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    ULONG references = 1;
};

TEST(ClassFactory, CreateInstanceFailures) {
    struct Case {
        const char* what;
        CreateFunction create;
        bool withOuter;
        GUID iid;
        HRESULT answer;
    };
    const Case cases[] = {
        {"no memory", &makeNothing, false, IID_IUnknown, E_OUTOFMEMORY},
        {"construction failed", &makeFailing, false, IID_IUnknown, E_FAIL},
        {"interface not offered", &makeProbe, false, kMyAsioClassId, E_NOINTERFACE},
        {"aggregated, not IUnknown", &makeProbe, true, kProbeId, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        const FactoryTemplate entry{"Probe", &kProbeId, c.create};
        auto* factory = new CClassFactory(entry);
        factory->AddRef();
        Outer outer;
        const long before = CUnknown::liveObjects();
        // Starts non-null, so the check below proves that a failing CreateInstance writes nullptr
        // rather than leaving the pointer alone.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->CreateInstance(c.withOuter ? &outer : nullptr, c.iid, &object), c.answer) << c.what;
        EXPECT_EQ(object, nullptr) << c.what;
        EXPECT_EQ(CUnknown::liveObjects(), before) << c.what; // nothing left behind
        // A null output pointer is refused with E_POINTER, on every factory in the loop.
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
        factory->Release();
    }
}

TEST(ClassFactory, FactoryForOurClassOnly) {
    void* object = nullptr;
    EXPECT_EQ(getClassObject(kProbeId, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(getClassObject(kMyAsioClassId, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(getClassObject(kMyAsioClassId, kProbeId, &object), E_NOINTERFACE);
    // The factory also answers IID_IUnknown. QueryInterface on that pointer adds a reference for
    // IClassFactory, so the two Releases count 1 and then 0.
    ASSERT_EQ(getClassObject(kMyAsioClassId, IID_IUnknown, &object), S_OK);
    auto* unknown = static_cast<IUnknown*>(object);
    IClassFactory* factory = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST(ClassFactory, LockServerCountsUpAndDown) {
    const FactoryTemplate entry{"Probe", &kProbeId, &makeProbe};
    CClassFactory factory(entry);
    // serverLocks is shared by all factories, so it is compared with its value before the test
    // rather than with zero.
    const long before = CClassFactory::serverLocks();
    factory.LockServer(1);
    factory.LockServer(1);
    EXPECT_EQ(CClassFactory::serverLocks(), before + 2);
    factory.LockServer(0);
    factory.LockServer(0);
    EXPECT_EQ(CClassFactory::serverLocks(), before);
}

TEST(ClassFactory, WritesItsCallsToTheDebugOutput) {
    std::vector<std::string> lines;
    platform::setDebugSink([](const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); },
                           &lines);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kMyAsioClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    IASIO* asio = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, kMyAsioClassId, reinterpret_cast<void**>(&asio)), S_OK);
    asio->Release();
    factory->Release();
    platform::setDebugSink(nullptr, nullptr);
    // Exactly these two calls write a line: neither the AddRef nor the Releases add anything to
    // the sink.
    EXPECT_EQ(lines, (std::vector<std::string>{"QueryInterface", "CreateInstance"}));
}

TEST(ClassFactory, AggregatedEngineDelegatesItsReferencesToTheOuterObject) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kMyAsioClassId, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    Outer outer;
    const long before = CUnknown::liveObjects();
    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    factory->Release();
    // The aggregated engine counts as one live CUnknown, even though its IASIO references belong
    // to the outer object.
    EXPECT_EQ(CUnknown::liveObjects(), before + 1);

    IASIO* asio = nullptr;
    ASSERT_EQ(inner->QueryInterface(kMyAsioClassId, reinterpret_cast<void**>(&asio)), S_OK);
    EXPECT_EQ(outer.references, 2u); // the interface's reference is the outer object's
    asio->AddRef();
    EXPECT_EQ(outer.references, 3u);
    // The two Releases balance the QueryInterface and the AddRef, bringing outer back to its own
    // 1.
    asio->Release();
    asio->Release();
    EXPECT_EQ(outer.references, 1u);
    // IUnknown calls through the engine go to the outer object, which has no IASIO to give.
    void* object = nullptr;
    EXPECT_EQ(asio->QueryInterface(kMyAsioClassId, &object), E_NOINTERFACE);

    EXPECT_EQ(inner->Release(), 0u); // the outer object's own reference on the inner one
    EXPECT_EQ(CUnknown::liveObjects(), before);
}

} // namespace
