// The executive's moniker on its own: parsing, display names, the persistent
// form and the comparison data that the running object table keys on.
#include "platform/com/anti_moniker.h"
#include "platform/com/errorinfo.h"
#include "platform/com/imarshal.h"
#include "platform/com/stream.h"
#include "platform/com/task_memory.h"
#include "remote/client/tests/client_fixture.h"

namespace quor::remote::testing {
namespace {

// The class serves as the parser, as the empty moniker that Load fills and as the unmarshaler, and
// its id opens the persistent form.
constexpr CLSID kZoltraneClass = "{8C7EA76B-C877-4D51-A310-6D5CB5E5C1AC}"_guid;

// Builds on ClientRootTest, not ClientTest: the modules are registered and the recording table is
// in place, but no executive is installed or started.
class MonikerTest : public ClientRootTest {
protected:
    void SetUp() override {
        ClientRootTest::SetUp();
        ASSERT_EQ(CreateBindCtx(0, &context_), S_OK);
        // The parser is taken from the class directly, so that its own results and eaten counts
        // are seen, without MkParseDisplayName in between.
        ASSERT_EQ(CoCreateInstance(kZoltraneClass, nullptr, CLSCTX_INPROC_SERVER, IParseDisplayName::iid,
                                   reinterpret_cast<void**>(&parser_)),
                  S_OK);
    }
    // The moniker allocates the text and the caller frees it with CoTaskMemFree, which accepts
    // null. A null text becomes an empty name, so a failed call shows up in the comparison as
    // well.
    std::u16string NameOf(IMoniker* moniker) {
        LPOLESTR text = nullptr;
        EXPECT_EQ(moniker->GetDisplayName(context_, nullptr, &text), S_OK);
        std::u16string name = text ? text : u"";
        CoTaskMemFree(text);
        return name;
    }
    // Calls Save itself rather than a helper that would write a class id first, so every byte
    // returned was written by the moniker.
    static std::vector<BYTE> Saved(IMoniker* moniker) {
        CComPtr<IStream> stream;
        quor::com::create_memory_stream(&stream);
        EXPECT_EQ(moniker->Save(stream, TRUE), S_OK);
        std::vector<BYTE> bytes;
        quor::com::stream_bytes(stream, bytes);
        return bytes;
    }
    // Creates an empty moniker and loads the bytes into it. The object is returned even when Load
    // is expected to fail; callers that pass an error ignore it.
    CComPtr<IMoniker> Loaded(std::vector<BYTE> bytes, HRESULT expected = S_OK) {
        CComPtr<IMoniker> moniker;
        CoCreateInstance(kZoltraneClass, nullptr, CLSCTX_INPROC_SERVER, IMoniker::iid,
                         reinterpret_cast<void**>(&moniker));
        CComPtr<IStream> stream;
        quor::com::create_memory_stream(&stream, std::move(bytes));
        EXPECT_EQ(moniker->Load(stream), expected);
        return moniker;
    }
    CComPtr<IBindCtx> context_;
    CComPtr<IParseDisplayName> parser_;
};

TEST_F(MonikerTest, ParsesBothNamesWhateverTheCase) {
    struct Case {
        const char16_t* name;
        HRESULT result;
        ULONG eaten;
        const char16_t* display;  // of the parsed moniker
    };
    const std::u16string main = kMainName;
    // The main name has 33 characters. ":Monitor" adds 8 to make 41, and the version ".1" adds 2
    // to make 35 but is missing from the display name. Characters after a complete name are left
    // uneaten and are no error: the X and the exclamation mark do not change the counts.
    const Case cases[] = {
        {kMainName, S_OK, static_cast<ULONG>(main.size()), kMainName},
        {u"quor.zoltrane:quor.morvane.kvmain:MONITOR", S_OK, 41, kMonitorName},
        {u"Quor.Zoltrane.1:QUOR.Morvane.KvMain", S_OK, 35, kMainName},
        {u"Quor.Zoltrane:QUOR.Morvane.KvMainX", S_OK, static_cast<ULONG>(main.size()), kMainName},
        {u"Quor.Zoltrane:QUOR.Morvane.KvMain:Monitor!", S_OK, 41, kMonitorName},
        {u"Quor.Zoltrane:QUOR.Wendril.Wendril", MK_E_SYNTAX, 0, nullptr},
        {u"Quor.Zoltrane", MK_E_SYNTAX, 0, nullptr},
        {u"Quor.Zoltrane:QUOR.Morvane.KvMa", MK_E_SYNTAX, 0, nullptr},
        {u"Other.Thing:QUOR.Morvane.KvMain", MK_E_SYNTAX, 0, nullptr},
    };
    for (const Case& c : cases) {
        // ParseDisplayName takes a writable string, so each case is copied out of its constant.
        std::u16string name = c.name;
        // 99 is no expected count, so the 0 of the failing cases proves that the parser resets it.
        ULONG eaten = 99;
        CComPtr<IMoniker> moniker;
        EXPECT_EQ(parser_->ParseDisplayName(context_, name.data(), &eaten, &moniker), c.result)
            << std::string(name.begin(), name.end());
        EXPECT_EQ(eaten, c.eaten) << std::string(name.begin(), name.end());
        if (c.display) {
            ASSERT_TRUE(moniker);
            EXPECT_EQ(NameOf(moniker), c.display);
        } else {
            EXPECT_FALSE(moniker);
        }
    }
}

TEST_F(MonikerTest, RefusesBadCallers) {
    std::u16string name = kMainName;
    ULONG eaten = 0;
    CComPtr<IMoniker> main;
    ASSERT_EQ(parser_->ParseDisplayName(context_, name.data(), &eaten, &main), S_OK);
    CComPtr<IMoniker> out;
    // The moniker's own ParseDisplayName, which would parse a further name to its right, is
    // refused even with good arguments.
    EXPECT_EQ(main->ParseDisplayName(context_, main, name.data(), &eaten, &out), E_UNEXPECTED);
    EXPECT_EQ(parser_->ParseDisplayName(nullptr, name.data(), &eaten, &out), E_POINTER);
    CComPtr<IErrorInfo> error;
    // GetErrorInfo hands over the thread's error object and clears it, so it has to follow the
    // failing call directly. The error names IMoniker although the call came through
    // IParseDisplayName.
    ASSERT_EQ(GetErrorInfo(0, &error), S_OK) << "the failure is described";
    CComBSTR source;
    error->GetSource(&source);
    EXPECT_EQ(std::u16string(source.m_str), u"Quor.Zoltrane.1");
    GUID iid{};
    error->GetGUID(&iid);
    EXPECT_EQ(iid, IMoniker::iid);

    void* object = nullptr;
    EXPECT_EQ(main->BindToObject(context_, main, IUnknown::iid, &object), MK_E_UNAVAILABLE);
    EXPECT_EQ(main->BindToObject(nullptr, nullptr, IUnknown::iid, &object), E_POINTER);
    // The recorder counts attempts, refused ones too, so 0 means that Register was not even
    // called.
    EXPECT_EQ(table_->Registrations(), 0) << "nothing was bound";
}

TEST_F(MonikerTest, PersistentFormRoundTrips) {
    CComPtr<IMoniker> monitor = Parse(kMonitorName);
    ASSERT_TRUE(monitor);
    const std::vector<BYTE> form = Saved(monitor);
    // 16 bytes of class id, its first three fields little-endian (8C7EA76B is stored as 6B A7 7E
    // 8C), then a four-byte version 1, then one byte for the kind, 1 for the monitor. That makes
    // the 21 bytes GetSizeMax reports.
    const std::vector<BYTE> expected = {0x6B, 0xA7, 0x7E, 0x8C, 0x77, 0xC8, 0x51, 0x4D, 0xA3, 0x10, 0x6D,
                                        0x5C, 0xB5, 0xE5, 0xC1, 0xAC, 1,    0,    0,    0,    1};
    EXPECT_EQ(form, expected);
    ULARGE_INTEGER size{};
    ASSERT_EQ(monitor->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 21u);

    CComPtr<IMoniker> copy = Loaded(form);
    EXPECT_EQ(NameOf(copy), kMonitorName);
    EXPECT_EQ(copy->IsEqual(monitor), S_OK);
    // S_FALSE is a success code, so unequal monikers have to be told apart by the exact value, not
    // by SUCCEEDED.
    EXPECT_EQ(copy->IsEqual(Parse(kMainName)), S_FALSE);
    DWORD a = 0, b = 0;
    ASSERT_EQ(copy->Hash(&a), S_OK);
    ASSERT_EQ(monitor->Hash(&b), S_OK);
    EXPECT_EQ(a, b);
    // Equal monikers must hash alike. The hash is the plain sum of the display name's UTF-16
    // units, so a change to the canonical spelling changes it too.
    DWORD sum = 0;
    for (char16_t c : std::u16string(kMonitorName)) sum += c;
    EXPECT_EQ(a, sum);

    std::vector<BYTE> other_kind = form;
    other_kind[20] = 7;  // any non-zero kind is the monitor
    EXPECT_EQ(NameOf(Loaded(other_kind)), kMonitorName);
    std::vector<BYTE> version_two = form;
    // Byte 16 is the low byte of the version, right after the class id.
    version_two[16] = 2;
    Loaded(version_two, E_UNEXPECTED);
    std::vector<BYTE> foreign = form;
    // One flipped bit makes the leading class id another one, and Load refuses it.
    foreign[0] ^= 1;
    Loaded(foreign, E_UNEXPECTED);
    // Ten bytes end inside the class id, so a short read has to fail as well.
    Loaded({form.begin(), form.begin() + 10}, E_UNEXPECTED);
}

TEST_F(MonikerTest, ComparisonDataFitsTheBuffer) {
    CComQIPtr<IROTData> data(Parse(kMonitorName));
    ASSERT_TRUE(data);
    // Full data is 17 bytes, the class id and the kind, but each part is written only if a byte is
    // left over after it. A size of 16 therefore gives nothing, 17 gives the 16 bytes of the id,
    // and only 18 gives all. The call returns S_OK each time, so the caller has to look at the
    // count.
    const std::pair<ULONG, ULONG> sizes[] = {{0, 0}, {16, 0}, {17, 16}, {18, 17}, {2048, 17}};
    for (auto [size, written] : sizes) {
        std::vector<BYTE> buffer(2048, 0xEE);
        ULONG used = 99;
        ASSERT_EQ(data->GetComparisonData(buffer.data(), size, &used), S_OK);
        EXPECT_EQ(used, written) << size;
        if (written == 17) {
            EXPECT_EQ(buffer[16], 1);
        }
        // The filler 0xEE has to survive directly behind the data, at buffer[16] for a size of 17
        // and at buffer[0] when nothing was written.
        EXPECT_EQ(buffer[written], 0xEE) << "nothing past the count";
    }
    EXPECT_EQ(data->GetComparisonData(nullptr, 17, nullptr), E_POINTER);
}

TEST_F(MonikerTest, ComposesInvertsAndGivesPaths) {
    CComPtr<IMoniker> main = Parse(kMainName);
    CComPtr<IMoniker> monitor = Parse(kMonitorName);
    ASSERT_TRUE(main && monitor);

    CComPtr<IMoniker> inverse;
    ASSERT_EQ(main->Inverse(&inverse), S_OK);
    ASSERT_TRUE(inverse);
    DWORD kind = MKSYS_NONE;
    EXPECT_EQ(inverse->IsSystemMoniker(&kind), S_OK);
    EXPECT_EQ(kind, MKSYS_ANTIMONIKER);
    EXPECT_EQ(NameOf(inverse), u"\\..");

    CComPtr<IMoniker> composite;
    // Success with a null composite is the defined answer when a moniker meets its inverse;
    // callers cannot take S_OK to mean an object.
    EXPECT_EQ(main->ComposeWith(inverse, FALSE, &composite), S_OK);
    EXPECT_FALSE(composite) << "the inverse annihilates";
    // TRUE allows only a non-generic composition. Two of these monikers have none, so the caller
    // is told to ask for a generic one, as the next call does.
    EXPECT_EQ(main->ComposeWith(monitor, TRUE, &composite), MK_E_NEEDGENERIC);
    EXPECT_FALSE(composite);
    ASSERT_EQ(main->ComposeWith(monitor, FALSE, &composite), S_OK);
    ASSERT_TRUE(composite);
    // A generic composite's name is its parts' names joined without a separator.
    EXPECT_EQ(NameOf(composite), std::u16string(kMainName) + kMonitorName);
    EXPECT_EQ(main->ComposeWith(nullptr, FALSE, &composite), E_INVALIDARG);
    EXPECT_EQ(main->ComposeWith(monitor, FALSE, nullptr), E_INVALIDARG);

    CComPtr<IMoniker> path;
    // The two share no common prefix, so the path to the other is the other moniker itself, the
    // same pointer, under the success code MK_S_HIM.
    EXPECT_EQ(main->RelativePathTo(monitor, &path), MK_S_HIM);
    EXPECT_EQ(path.p, monitor.p);
    EXPECT_EQ(main->RelativePathTo(nullptr, &path), E_INVALIDARG);
}

TEST_F(MonikerTest, MarshalsByValue) {
    CComPtr<IMoniker> monitor = Parse(kMonitorName);
    CComQIPtr<IMarshal> marshal(monitor);
    ASSERT_TRUE(marshal);
    CLSID unmarshal_class{};
    ASSERT_EQ(marshal->GetUnmarshalClass(IMoniker::iid, monitor, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL,
                                         &unmarshal_class),
              S_OK);
    // Naming its own class as unmarshaler makes the receiving side build a moniker of its own
    // instead of a proxy.
    EXPECT_EQ(unmarshal_class, kZoltraneClass);
    DWORD size = 0;
    ASSERT_EQ(marshal->GetMarshalSizeMax(IMoniker::iid, monitor, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL, &size),
              S_OK);
    EXPECT_EQ(size, 21u);

    CComPtr<IStream> stream;
    ASSERT_EQ(quor::com::create_memory_stream(&stream), S_OK);
    ASSERT_EQ(marshal->MarshalInterface(stream, IMoniker::iid, monitor, MSHCTX_LOCAL, nullptr, MSHLFLAGS_NORMAL),
              S_OK);
    std::vector<BYTE> bytes;
    ASSERT_EQ(quor::com::stream_bytes(stream, bytes), S_OK);
    EXPECT_EQ(bytes, Saved(monitor)) << "the persistent form travels";

    CComPtr<IMarshal> receiver;
    // Stands for the receiving side: an empty instance of the unmarshal class that gets nothing
    // but the bytes.
    ASSERT_EQ(CoCreateInstance(unmarshal_class, nullptr, CLSCTX_INPROC_SERVER, IMarshal::iid,
                               reinterpret_cast<void**>(&receiver)),
              S_OK);
    CComPtr<IStream> incoming;
    ASSERT_EQ(quor::com::create_memory_stream(&incoming, bytes), S_OK);
    CComPtr<IMoniker> copy;
    ASSERT_EQ(receiver->UnmarshalInterface(incoming, IMoniker::iid, reinterpret_cast<void**>(&copy)), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->IsEqual(monitor), S_OK);
    EXPECT_EQ(NameOf(copy), kMonitorName);

    // A damaged form, or an interface the moniker lacks, gives nothing.
    std::vector<BYTE> version_two = bytes;
    version_two[16] = 2;
    CComPtr<IStream> damaged;
    ASSERT_EQ(quor::com::create_memory_stream(&damaged, version_two), S_OK);
    // A non-null start value shows that the failing call itself sets the result to null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(receiver->UnmarshalInterface(damaged, IMoniker::iid, &object), E_UNEXPECTED);
    EXPECT_EQ(object, nullptr);
    // Each attempt gets a new stream, since unmarshaling moves the read position. Here the bytes
    // are good and only the requested interface is wrong.
    CComPtr<IStream> again;
    ASSERT_EQ(quor::com::create_memory_stream(&again, bytes), S_OK);
    EXPECT_EQ(receiver->UnmarshalInterface(again, IDispatch::iid, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    // The stream holds only a copy of the form and no reference to the moniker, so releasing the
    // data and disconnecting simply succeed.
    EXPECT_EQ(marshal->ReleaseMarshalData(stream), S_OK);
    EXPECT_EQ(marshal->DisconnectObject(0), S_OK);
    CComQIPtr<ISupportErrorInfo> support(monitor);
    ASSERT_TRUE(support);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IMarshal::iid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IDispatch::iid), S_FALSE);
}

}  // namespace
}  // namespace quor::remote::testing
