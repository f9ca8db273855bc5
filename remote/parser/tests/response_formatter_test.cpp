// The response formatter writing into a channel whose output queue the test
// reads, with the data folder's token file and a unit converter of its own.
#include "remote/parser/kv_response_formatter.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/com/ccomvariant.h"
#include "platform/com/com_error.h"
#include "platform/com/safearray.h"
#include "remote/exchange/tests/loopback_channel.h"
#include "remote/parser/command_map.h"
#include "remote/parser/executive_messages.h"
#include "remote/parser/parsed_command.h"
#include "remote/parser/tests/fake_unit_converter.h"
#include "remote/parser/tests/parser_test_support.h"
#include "remote/parser/tokens_table.h"

namespace quor::remote {
namespace {

using testing::FakeUnitConverter;

const quor::com::ModuleResources kMessages = ExecutiveMessageResources();

// The loopback channel, also noting each send: its bytes and its end flag.
class RecordingChannel : public testing::LoopbackChannel {
public:
    // The defaulted comparison lets a test compare the whole list of sends with an expected list
    // in one step.
    struct Sent {
        std::string bytes;
        bool end;
        bool operator==(const Sent&) const = default;
    };
    // Takes its own copy of the bytes and then forwards the call, so the output queue fills as it
    // would without the recording.
    void SendResponse(ULONG count, const BYTE* bytes, bool end) override {
        sends.push_back({std::string(reinterpret_cast<const char*>(bytes), count), end});
        LoopbackChannel::SendResponse(count, bytes, end);
    }
    std::vector<Sent> sends;
};

// Takes ints so that byte values above 127 can be listed without a cast at every use.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// Gives the bytes of a value as they lie in memory, which is what the raw data format is expected
// to send.
template <class T>
std::string RawOf(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);  // the test host is little-endian
}

// A VARIANT owning a one-dimensional array of `values`, made as `vt`; the
// array keeps its own copies.
template <class T>
CComVariant ArrayOf(VARTYPE vt, std::initializer_list<T> values) {
    // The vector has lower bound 0, so the index below starts at 0 and runs in step with the
    // values.
    SAFEARRAY* array = SafeArrayCreateVector(vt, 0, static_cast<ULONG>(values.size()));
    LONG index = 0;
    for (const T& value : values) {
        // SafeArrayPutElement takes a BSTR itself but a pointer to any other kind of element.
        // Passing the address of the BSTR variable would make it copy the wrong memory.
        if constexpr (std::is_same_v<T, BSTR>)
            SafeArrayPutElement(array, &index, value);
        else
            SafeArrayPutElement(array, &index, const_cast<T*>(&value));
        ++index;
    }
    // The array is handed over by setting the fields directly, without a copy; from here the
    // CComVariant destroys it.
    CComVariant result;
    result.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    result.parray = array;
    return result;
}

// Elements may be arrays themselves: putting a VARIANT into the array copies what it holds, so the
// argument can be reused or overwritten afterwards.
CComVariant VariantArray(std::initializer_list<CComVariant> values) { return ArrayOf<CComVariant>(VT_VARIANT, values); }

// Joins a real formatter and token table to a recording channel and a fake converter. A test
// usually sets output options or format_ fields, calls Formatted() with a result, and compares the
// text that reached the channel.
class ResponseFormatter : public testing::TempRootTest {
protected:
    // The base class comes first because it provides the root that WriteFile needs, and the token
    // file must be in place before InitializeFrom reads it. The formatter comes last, since it
    // takes the converter, the channel and the tokens.
    void SetUp() override {
        TempRootTest::SetUp();
        std::ifstream in(std::filesystem::path(QUOR_DATA_DIR) / "KvTokens.xml");
        std::ostringstream content;
        content << in.rdbuf();
        WriteFile("KvTokens.xml", content.str());
        ASSERT_EQ(tokens_.InitializeFrom("C:\\KvTokens.xml"), S_OK);
        ASSERT_EQ(FakeUnitConverter::CreateInstance(&converter_), S_OK);
        formatter_ = std::make_unique<CKvResponseFormatter>(converter_);
        ASSERT_EQ(formatter_->Initialize(&channel_, nullptr, nullptr, &tokens_), S_OK);
    }
    // The formatter goes before the fixture gives up its own reference to the converter, so it
    // never outlives the object it was built with.
    void TearDown() override {
        formatter_.reset();
        converter_->Release();
        TempRootTest::TearDown();
    }

    // What the channel's output queue holds, which is then empty.
    std::string Output() {
        // The record of sends is dropped along with the queued bytes, so that the next step starts
        // with both empty.
        channel_.sends.clear();
        return channel_.TakeOutput();
    }

    // A query of a command whose response format has `type`; its parameter
    // accepts the value-token groups `groups`.
    CKvParsedCommand& Query(LONG type, const VARIANT& result, std::vector<LONG> groups = {}) {
        // Only the type is overwritten. Unit settings a test has put into format_ stay in force
        // over several calls, which the conversion tests rely on.
        format_.type4882 = type;
        auto param = std::make_unique<CKvParamDef>();
        param->SetValueTokens(std::move(groups));
        definition_ = std::make_unique<CKvCommandDef>();
        definition_->AddParam(std::move(param));
        // The command receives plain pointers to the map, the definition and the format, so the
        // fixture keeps these alive. The returned reference holds until the next Query(), which
        // replaces both the definition and the command.
        command_ = std::make_unique<CKvParsedCommand>();
        command_->SetCommand(KV_CMD_INSTRUMENT, 1, 1, true, &map_, definition_.get());
        command_->SetResponseFormat(&format_);
        // Copies the value, arrays included, so the command owns its result and the caller's
        // VARIANT stays usable.
        VariantCopy(command_->GetResult(), &result);
        return *command_;
    }

    // The result of `type` as written, or the HRESULT that was raised.
    std::string Formatted(LONG type, const VARIANT& result, std::vector<LONG> groups = {}) {
        // Success, a returned failure and a raised error all become one string, so a table can
        // state any of the three as its expected value.
        try {
            const HRESULT hr = formatter_->FormatResult(Query(type, result, std::move(groups)));
            if (hr != S_OK) return "returned " + std::to_string(hr);
        } catch (const _com_error& error) {
            // Discards what was written before the error, which would otherwise show up at the
            // front of the next case's output.
            Output();
            return "raised " + std::to_string(error.Error());
        }
        return Output();
    }

    RecordingChannel channel_;
    CTokensTable tokens_;
    FakeUnitConverter* converter_ = nullptr;
    std::unique_ptr<CKvResponseFormatter> formatter_;
    CKvCommandMap map_;
    CKvResponseFormatDef format_;
    std::unique_ptr<CKvCommandDef> definition_;
    std::unique_ptr<CKvParsedCommand> command_;
};

// Builds the same string as the catch branch of Formatted(), for use as an expected value.
std::string Raised(HRESULT hr) { return "raised " + std::to_string(hr); }

// Runs each writer once on the shared formatter and expects exactly one send, without the end
// flag, that also marks the response as present.
TEST_F(ResponseFormatter, EachWriterSendsItsBytesAtOnce) {
    using Writer = std::function<void(CKvResponseFormatter&)>;
    struct Case {
        const char* name;
        Writer write;
        std::string bytes;
    };
    // The micro sign is U+00B5 and must leave as the single ANSI byte B5. The inner quotes show
    // that the BSTR overload does not double them either.
    CComBSTR micro(u"5 \u00b5s \"x\"");
    // The limits and signs matter here: a CHAR of 200 is written as 200 - 256 = -56, exponents
    // have three digits, and -12345.6789 rounds to -1.234568E+004. Raw numbers go out low byte
    // first, so 0x01020304 becomes 04 03 02 01, and raw text keeps its terminating zero.
    const Case cases[] = {
        {"long", [](auto& f) { f.AddLong(-2147483647 - 1); }, "-2147483648"},
        {"short", [](auto& f) { f.AddShort(-32768); }, "-32768"},
        {"char is signed", [](auto& f) { f.AddChar(static_cast<CHAR>(200)); }, "-56"},
        {"boolean", [](auto& f) { f.AddBoolean(1); }, "1"},
        {"fixed", [](auto& f) { f.AddFixed(0.5); }, "0.500000"},
        {"fixed, large", [](auto& f) { f.AddFixed(-1e20); }, "-100000000000000000000.000000"},
        {"exponential, three exponent digits", [](auto& f) { f.AddExponential(0.5); }, "5.000000E-001"},
        {"exponential, rounded", [](auto& f) { f.AddExponential(-12345.6789); }, "-1.234568E+004"},
        {"exponential, large exponent", [](auto& f) { f.AddExponential(1e-300); }, "1.000000E-300"},
        {"exponential, zero", [](auto& f) { f.AddExponential(0.0); }, "0.000000E+000"},
        {"text", [](auto& f) { f.AddText("OFF"); }, "OFF"},
        {"quoted, quotes not doubled", [](auto& f) { f.AddQuotedString("a\"b"); }, "\"a\"b\""},
        {"quoted BSTR, ANSI", [&](auto& f) { f.AddQuotedString(micro.m_str); }, "\"5 \xb5s \"x\"\""},
        {"quoted null BSTR", [](auto& f) { f.AddQuotedString(BSTR{}); }, "\"\""},
        {"expression", [](auto& f) { f.AddExpression("1+2"); }, "(1+2)"},
        {"expression BSTR", [](auto& f) { f.AddExpression(CComBSTR(u"@1:3").m_str); }, "(@1:3)"},
        {"unit separator", [](auto& f) { f.AddUnitSeparator(); }, ";"},
        {"data separator", [](auto& f) { f.AddDataSeparator(); }, ","},
        {"raw long", [](auto& f) { f.AddRawLong(0x01020304); }, Bytes({4, 3, 2, 1})},
        {"raw short", [](auto& f) { f.AddRawShort(-2); }, Bytes({0xFE, 0xFF})},
        {"raw char", [](auto& f) { f.AddRawChar(0x80); }, Bytes({0x80})},
        {"raw float", [](auto& f) { f.AddRawFloat(1.0f); }, Bytes({0, 0, 0x80, 0x3F})},
        {"raw double", [](auto& f) { f.AddRawDouble(-2.0); }, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0})},
        {"raw text", [](auto& f) { f.AddRawText("ab"); }, std::string("ab\0", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag and the record are cleared for every case; otherwise a writer that does nothing
        // would pass on the traces of the one before it.
        formatter_->SetHasResponse(false);
        channel_.sends.clear();
        c.write(*formatter_);
        EXPECT_EQ(channel_.sends, (std::vector<RecordingChannel::Sent>{{c.bytes, false}}));
        EXPECT_TRUE(formatter_->HasResponse());
        EXPECT_EQ(Output(), c.bytes);
    }
    // None of the writers above may set this mark; the next-but-one test covers those that do.
    EXPECT_FALSE(formatter_->IsIndefiniteResponse());
}

// Ending a response is a send of zero bytes whose end flag is true. It counts as a response even
// though no data came before it.
TEST_F(ResponseFormatter, EndResponseSendsNothingWithTheEndFlag) {
    formatter_->EndResponse();
    EXPECT_EQ(channel_.sends, (std::vector<RecordingChannel::Sent>{{"", true}}));
    EXPECT_TRUE(formatter_->HasResponse());
}

TEST_F(ResponseFormatter, IndefiniteTextMarksTheResponse) {
    formatter_->AddIndefiniteText("QUOR,Morvane,0,1.0");
    EXPECT_TRUE(formatter_->IsIndefiniteResponse());
    // Clearing the mark in between makes the BSTR overload prove that it sets the mark itself.
    formatter_->SetIndefiniteResponse(false);
    formatter_->AddIndefiniteText(CComBSTR(u"x").m_str);
    EXPECT_TRUE(formatter_->IsIndefiniteResponse());
    EXPECT_EQ(Output(), "QUOR,Morvane,0,1.0x");
}

// The number of decimals for text output is taken from the digits stored for format 0, whichever
// format is current. After Reset() those digits are 0, yet six decimals are written, so 0 selects
// the usual six.
TEST_F(ResponseFormatter, PrecisionIsTheDigitsOfDataFormatZero) {
    ASSERT_EQ(formatter_->SetDataFormat(0, 3), S_OK);
    formatter_->AddFixed(0.5);
    formatter_->AddExponential(0.5);
    EXPECT_EQ(Output(), "0.5005.000E-001");
    // The current format's digits do not count.
    ASSERT_EQ(formatter_->SetDataFormat(4, 2), S_OK);
    formatter_->AddFixed(0.25);
    EXPECT_EQ(Output(), "0.250");
    formatter_->Reset();
    formatter_->AddFixed(0.25);
    EXPECT_EQ(Output(), "0.250000");
    // The most digits a format takes.
    ASSERT_EQ(formatter_->SetDataFormat(0, 64), S_OK);
    formatter_->AddFixed(1.0);
    EXPECT_EQ(Output(), "1." + std::string(64, '0'));
    // The largest double has 309 digits before the point: with the sign, the point and 64 decimals
    // that makes 375 characters, so the text must not be cut to a small buffer.
    formatter_->AddFixed(-1.7976931348623157e308);
    EXPECT_EQ(Output().size(), 1 + 309 + 1 + 64u);
}

// Values are written without prefix or leading zeros, and hexadecimal in lower case. 255 is 3*64 +
// 7*8 + 7, hence 377 in octal, and 0 still gives one digit in every radix.
TEST_F(ResponseFormatter, RegisterValuesInEveryRadix) {
    struct Case {
        LONG radix;
        const char* of255;
        const char* of0;
        const char* of5;
    };
    const Case cases[] = {{KV_RADIX_DECIMAL, "255", "0", "5"},
                          {KV_RADIX_BINARY, "11111111", "0", "101"},
                          {KV_RADIX_HEXADECIMAL, "ff", "0", "5"},
                          {KV_RADIX_OCTAL, "377", "0", "5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radix);
        ASSERT_EQ(formatter_->SetRadix(c.radix), S_OK);
        formatter_->AddRadixInteger(255);
        EXPECT_EQ(Output(), c.of255);
        formatter_->AddRadixInteger(0);
        EXPECT_EQ(Output(), c.of0);
        formatter_->AddRadixInteger(5);
        EXPECT_EQ(Output(), c.of5);
    }
}

TEST_F(ResponseFormatter, OutputSettingsOutOfRangeChangeNothing) {
    ASSERT_EQ(formatter_->SetRadix(KV_RADIX_OCTAL), S_OK);
    // Both neighbours of the valid range are refused, and the octal setting made before must
    // survive.
    EXPECT_EQ(formatter_->SetRadix(4), KV_E_ILLEGAL_PARAMETER_VALUE);
    EXPECT_EQ(formatter_->SetRadix(-1), KV_E_ILLEGAL_PARAMETER_VALUE);
    EXPECT_EQ(formatter_->GetRadix(), KV_RADIX_OCTAL);

    // A format in range is accepted even when its digits are not: 70 exceeds the limit of 64, so
    // the format becomes 4 while its digits stay at 16. With -1 the digits of format 6 likewise
    // stay at 64, but 0 is a valid count and is stored.
    EXPECT_EQ(formatter_->SetDataFormat(4, 70), S_OK);
    EXPECT_EQ(formatter_->GetDataFormat(), 4);
    EXPECT_EQ(formatter_->GetDigits(4), 16);
    EXPECT_EQ(formatter_->SetDataFormat(6, -1), S_OK);
    EXPECT_EQ(formatter_->GetDigits(6), 64);
    EXPECT_EQ(formatter_->SetDataFormat(7, 0), S_OK);
    EXPECT_EQ(formatter_->GetDigits(7), 0);
    // Formats run from 0 to 7. A refused call leaves the last accepted one, 7, current.
    EXPECT_EQ(formatter_->SetDataFormat(8, 3), KV_E_ILLEGAL_PARAMETER_VALUE);
    EXPECT_EQ(formatter_->SetDataFormat(-1, 3), KV_E_ILLEGAL_PARAMETER_VALUE);
    EXPECT_EQ(formatter_->GetDataFormat(), 7);

    formatter_->Reset();
    EXPECT_EQ(formatter_->GetRadix(), KV_RADIX_DECIMAL);
    EXPECT_EQ(formatter_->GetDataFormat(), 0);
    // Indexed by data format. Reset() must bring back these digits as well as the radix and the
    // current format.
    const SHORT defaults[] = {0, 0, 0, 0, 16, 0, 64, 16};
    for (LONG format = 0; format < kDataFormatCount; ++format) EXPECT_EQ(formatter_->GetDigits(format), defaults[format]);
}

// The bits are written as a signed decimal number, followed by a name in parentheses if the
// pattern has one. They are passed as integers because handling a signalling NaN as a
// floating-point value can change its bits.
TEST_F(ResponseFormatter, PatternsOfValuesThatAreNotNumbers) {
    struct FloatCase {
        DWORD bits;
        const char* text;
    };
    // The lowest bits choose the name, 1 to 4 for the marked patterns; 5 has none and leaves the
    // bare number. As a signed number 0xFF800003 is 4286578691 - 4294967296 = -8388605.
    const FloatCase floats[] = {
        {0x7F800001, "2139095041 (Underrange)"}, {0x7F800002, "2139095042 (Overrange)"},
        {0xFF800003, "-8388605 (Invalid)"},      {0xFF800004, "-8388604 (Inactive)"},
        {0x7F800000, "2139095040 (Pos. Infinity)"}, {0xFF800000, "-8388608 (Neg. Infinity)"},
        {0x7FC00000, "2143289344 (NaN)"},        {0xFFC00000, "-4194304 (NaN)"},
        {0x7F800005, "2139095045"},
    };
    for (const FloatCase& c : floats) {
        SCOPED_TRACE(c.text);
        formatter_->AddSpecialFloat(c.bits);
        EXPECT_EQ(Output(), c.text);
    }
    struct DoubleCase {
        ULONGLONG bits;
        const char* text;
    };
    // The marks are those of the floats moved up by 29 bits, as happens when a float is widened to
    // a double: 1 becomes 0x20000000 and 4 becomes 0x80000000.
    const DoubleCase doubles[] = {
        {0x7FF0000020000000, "9218868437764276224 (Underrange)"},
        {0x7FF0000040000000, "9218868438301147136 (Overrange)"},
        {0x7FF0000060000000, "9218868438838018048 (Invalid)"},
        {0xFFF0000080000000, "-4503597479886848 (Inactive)"},
        {0x7FF0000000000000, "9218868437227405312 (Pos. Infinity)"},
        {0xFFF0000000000000, "-4503599627370496 (Neg. Infinity)"},
        {0x7FF8000000000000, "9221120237041090560 (NaN)"},
        {0xFFF8000000000000, "-2251799813685248 (NaN)"},
        // Any other pattern: its low 32 bits alone.
        {0x7FF00000FFFFFFFF, "-1"},
    };
    for (const DoubleCase& c : doubles) {
        SCOPED_TRACE(c.text);
        formatter_->AddSpecialDouble(c.bits);
        EXPECT_EQ(Output(), c.text);
    }
}

// Covers single values, one response type per row. Values are first coerced to what the type
// needs, so a number can become a quoted string and "-12" an integer, while a text that is no
// number raises.
TEST_F(ResponseFormatter, ResultsByResponseType) {
    struct Case {
        const char* name;
        LONG type;
        CComVariant result;
        std::vector<LONG> groups;
        std::string expected;
    };
    // For character data the groups are searched in the order given, and a number found in none of
    // them is written as it is. Token groups also force the value to be a number: "abc" passes
    // without groups but raises a type mismatch with them. An unknown response type is returned as
    // E_FAIL and not raised.
    const Case cases[] = {
        {"boolean from a number", 0, CComVariant(LONG(5)), {}, "1"},
        {"boolean false", 0, CComVariant(false), {}, "0"},
        {"boolean true", 0, CComVariant(true), {}, "1"},
        {"character data, token of the first group that has it", 3, CComVariant(LONG(1)), {2, 1}, "BINARY"},
        {"character data, token of a later group", 3, CComVariant(LONG(7)), {1, 3}, "UINTEGER"},
        {"character data matching no token", 3, CComVariant(LONG(9)), {1, 2}, "9"},
        {"character data, text without token groups", 3, CComVariant("abc"), {}, "abc"},
        {"integer, rounded", 4, CComVariant(2.6), {}, "3"},
        {"integer from text", 4, CComVariant("-12"), {}, "-12"},
        {"fixed", 5, CComVariant(0.5), {}, "0.500000"},
        {"exponential", 6, CComVariant(0.5), {}, "5.000000E-001"},
        {"fixed, a marked pattern", 5, CComVariant(std::bit_cast<double>(0x7FF0000040000000ULL)), {},
         "9218868438301147136 (Overrange)"},
        {"quoted string", 12, CComVariant("say \"hi\""), {}, "\"say \"hi\"\""},
        {"quoted string from a number", 12, CComVariant(LONG(42)), {}, "\"42\""},
        {"expression", 13, CComVariant("1,2"), {}, "(1,2)"},
        {"unknown response type", 7, CComVariant(LONG(1)), {}, "returned " + std::to_string(E_FAIL)},
        {"integer from text that is no number", 4, CComVariant("abc"), {}, Raised(DISP_E_TYPEMISMATCH)},
        {"character data, token groups and a text", 3, CComVariant("abc"), {1}, Raised(DISP_E_TYPEMISMATCH)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Formatted(c.type, c.result, c.groups), c.expected);
    }
}

// Query() installs a format, so the test takes it away again. The command then succeeds silently
// and must not count as having responded.
TEST_F(ResponseFormatter, WithoutResponseFormatNothingIsWritten) {
    CKvParsedCommand& command = Query(5, CComVariant(1.0));
    command.SetResponseFormat(nullptr);
    EXPECT_EQ(formatter_->FormatResult(command), S_OK);
    EXPECT_TRUE(channel_.sends.empty());
    EXPECT_FALSE(formatter_->HasResponse());
}

TEST_F(ResponseFormatter, NumbersAreConvertedToTheOutputUnit) {
    // The fake multiplies by this factor whatever the units are, so a changed number proves that
    // the converter was called: 0.25 becomes 0.5 even from 10000 to 10000.
    converter_->factor = 2.0;
    // The server's unit is converted into itself too.
    format_.unit_invoke_out = 10000;
    EXPECT_EQ(Formatted(5, CComVariant(0.25)), "0.500000");
    ASSERT_EQ(converter_->conversions.size(), 1u);
    EXPECT_EQ(converter_->conversions[0].from, 10000);
    EXPECT_EQ(converter_->conversions[0].to, 10000);

    // The unit a local property of the command's map holds.
    const CComVariant unit(LONG(10003));
    map_.GetLocalProperties().Define(7, &unit, 0);
    format_.id_prop_unit_out = 7;
    EXPECT_EQ(Formatted(6, CComVariant(1.5)), "3.000000E+000");
    EXPECT_EQ(converter_->conversions.back().to, 10003);

    // Property 8 was never defined, which must raise an error and not fall back to the server's
    // unit.
    format_.id_prop_unit_out = 8;
    EXPECT_EQ(Formatted(5, CComVariant(1.0)), Raised(KV_E_LOCAL_PROPERTY_NOT_FOUND));

    // A failing converter raises its own error.
    format_.id_prop_unit_out = 0;
    format_.unit_invoke_out = converter_->failing_unit;
    EXPECT_EQ(Formatted(5, CComVariant(1.0)), Raised(E_INVALIDARG));

    // Without a server unit nothing is converted, whatever the property says.
    converter_->conversions.clear();
    // The missing server unit is decided first: the undefined property 8, which raised above, is
    // not even looked up.
    format_.unit_invoke_out = kNoUnit;
    format_.id_prop_unit_out = 8;
    EXPECT_EQ(Formatted(5, CComVariant(1.0)), "1.000000");
    EXPECT_TRUE(converter_->conversions.empty());
}

// Type 15 writes the bare elements and type 10 puts them into a definite-length block. Text
// elements are separated by commas, raw ones follow each other directly.
TEST_F(ResponseFormatter, ArraysInAsciiAndRaw) {
    // Both patterns are made from their bits, as they have no literal. In raw output they must
    // arrive unchanged, in text as number and name.
    const double overrange = std::bit_cast<double>(0x7FF0000040000000ULL);
    const float inactive = std::bit_cast<float>(0x7F800004U);
    // The strings are copied into the arrays, so one pair can serve both text cases.
    CComBSTR a(u"a"), b(u"b\u00b5");
    struct Case {
        const char* name;
        LONG type;
        LONG data_format;
        CComVariant result;
        std::string expected;
    };
    // A block starts with #, the number of length digits, and the length. Two floats take 13 + 1 +
    // 13 = 27 characters, hence #227; in raw form they take 8 bytes, hence #18, and an empty array
    // still gives #10. Raw shorts are widened to 32 bits, and raw texts end in a zero byte instead
    // of being quoted.
    const Case cases[] = {
        {"floats", 15, 0, ArrayOf<FLOAT>(VT_R4, {1.0f, 0.25f}), "1.000000E+000,2.500000E-001"},
        {"floats, raw", 15, KV_DATA_FORMAT_RAW, ArrayOf<FLOAT>(VT_R4, {1.0f, 0.25f}), RawOf(1.0f) + RawOf(0.25f)},
        {"floats in a block", 10, 0, ArrayOf<FLOAT>(VT_R4, {1.0f, 0.25f}), "#227" "1.000000E+000,2.500000E-001"},
        {"floats in a block, raw", 10, KV_DATA_FORMAT_RAW, ArrayOf<FLOAT>(VT_R4, {1.0f, 0.25f}),
         "#18" + RawOf(1.0f) + RawOf(0.25f)},
        {"empty block", 10, 0, ArrayOf<LONG>(VT_I4, {}), "#10"},
        {"marked floats", 15, 0, ArrayOf<FLOAT>(VT_R4, {inactive}), "2139095044 (Inactive)"},
        {"marked floats, raw, unchanged", 15, KV_DATA_FORMAT_RAW, ArrayOf<FLOAT>(VT_R4, {inactive}), RawOf(inactive)},
        {"doubles", 15, 0, ArrayOf<DOUBLE>(VT_R8, {-2.0, overrange}), "-2.000000E+000,9218868438301147136 (Overrange)"},
        {"doubles, raw", 15, KV_DATA_FORMAT_RAW, ArrayOf<DOUBLE>(VT_R8, {-2.0, overrange}), RawOf(-2.0) + RawOf(overrange)},
        {"shorts", 15, 0, ArrayOf<SHORT>(VT_I2, {-3, 32767}), "-3,32767"},
        {"shorts, raw as 32 bits", 15, KV_DATA_FORMAT_RAW, ArrayOf<SHORT>(VT_I2, {-3}), RawOf(LONG(-3))},
        {"unsigned shorts", 15, 0, ArrayOf<USHORT>(VT_UI2, {65535}), "65535"},
        {"longs", 15, 0, ArrayOf<LONG>(VT_I4, {-2147483647 - 1, 7}), "-2147483648,7"},
        {"unsigned longs outside 32-bit signed", 15, 0, ArrayOf<ULONG>(VT_UI4, {4000000000u}), "-2147483648"},
        {"texts", 15, 0, ArrayOf<BSTR>(VT_BSTR, {a.m_str, b.m_str}), "\"a\",\"b\xb5\""},
        {"texts, raw", 15, KV_DATA_FORMAT_RAW, ArrayOf<BSTR>(VT_BSTR, {a.m_str, b.m_str}), std::string("a\0b\xb5\0", 5)},
        {"booleans are not written", 15, 0, ArrayOf<VARIANT_BOOL>(VT_BOOL, {VARIANT_TRUE}), Raised(E_UNEXPECTED)},
        {"not an array", 15, 0, CComVariant(LONG(1)), Raised(E_UNEXPECTED)},
        {"not an array, in a block", 10, 0, CComVariant(LONG(1)), Raised(E_UNEXPECTED)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The formatter is shared by the cases, so the data format is set for each; a raw case
        // would otherwise carry over into the next one. The -1 leaves the digits alone.
        ASSERT_EQ(formatter_->SetDataFormat(c.data_format, -1), S_OK);
        EXPECT_EQ(Formatted(c.type, c.result), c.expected);
    }
}

// Integer elements drop the fraction after conversion: 3 * 1.5 = 4.5 gives 4 and -4.5 gives -4.
// This differs from a single integer result, where 2.6 is rounded to 3.
TEST_F(ResponseFormatter, ArrayElementsAreConvertedAndTruncated) {
    converter_->factor = 1.5;
    format_.unit_invoke_out = 20000;
    EXPECT_EQ(Formatted(15, ArrayOf<SHORT>(VT_I2, {3, -3})), "4,-4");
    EXPECT_EQ(Formatted(15, ArrayOf<DOUBLE>(VT_R8, {1.0})), "1.500000E+000");
    // Not-a-number patterns are not given to the converter.
    converter_->conversions.clear();
    // Infinity stands for the patterns that are no numbers. An empty conversion list shows that it
    // bypassed the converter, although a unit is set.
    EXPECT_EQ(Formatted(15, ArrayOf<FLOAT>(VT_R4, {std::bit_cast<float>(0x7F800000U)})), "2139095040 (Pos. Infinity)");
    EXPECT_TRUE(converter_->conversions.empty());
    // Conversion applies to raw output too: the long 3 is sent as 4 and the float 2.0 as 3.0.
    ASSERT_EQ(formatter_->SetDataFormat(KV_DATA_FORMAT_RAW, -1), S_OK);
    EXPECT_EQ(Formatted(15, ArrayOf<LONG>(VT_I4, {3})), RawOf(LONG(4)));
    EXPECT_EQ(Formatted(15, ArrayOf<FLOAT>(VT_R4, {2.0f})), RawOf(3.0f));
}

// The factor of 10 makes it visible which elements were converted: the scalar 1 stays 1, while the
// nested 1 and 2 become 10 and 20.
TEST_F(ResponseFormatter, VariantArraysWriteEachElementByItsType) {
    converter_->factor = 10.0;
    format_.unit_invoke_out = 20000;
    const CComVariant nested = ArrayOf<SHORT>(VT_I2, {1, 2});
    // An empty VARIANT leaves an empty field between two commas, but an empty nested array adds
    // neither field nor comma. A BYTE of 200 is written as a signed char, -56.
    const CComVariant mixed =
        VariantArray({CComVariant(LONG(1)), CComVariant(), CComVariant(0.5), CComVariant("x"), CComVariant(CHAR(-1)),
                      CComVariant(BYTE(200)), CComVariant(SHORT(-2)), nested, ArrayOf<LONG>(VT_I4, {}),
                      CComVariant(FLOAT(0.25f)), CComVariant(std::bit_cast<double>(0xFFF0000000000000ULL))});
    // Scalars unconverted; the nested array in line, converted.
    EXPECT_EQ(Formatted(15, mixed),
              "1,,5.000000E-001,\"x\",-1,-56,-2,10,20,2.500000E-001,-4503599627370496 (Neg. Infinity)");

    ASSERT_EQ(formatter_->SetDataFormat(KV_DATA_FORMAT_RAW, -1), S_OK);
    // A scalar SHORT keeps its two bytes here, whereas the shorts of the nested array are widened
    // to 32 bits as in any raw array.
    const CComVariant raw = VariantArray({CComVariant(LONG(1)), CComVariant(SHORT(-2)), CComVariant(BYTE(200)),
                                          CComVariant(FLOAT(0.5f)), CComVariant("x"), nested});
    EXPECT_EQ(Formatted(15, raw), RawOf(LONG(1)) + RawOf(SHORT(-2)) + Bytes({200}) + RawOf(0.5f) +
                                     std::string("x\0", 2) + RawOf(LONG(10)) + RawOf(LONG(20)));
    // An empty element, which is an empty field in text, is refused in raw output.
    EXPECT_EQ(Formatted(15, VariantArray({CComVariant()})), Raised(E_UNEXPECTED));
}

// Covers element types, labels and shapes the formatter must reject by raising, so that no array
// is read as something it is not.
TEST_F(ResponseFormatter, RefusedArrays) {
    // A boolean element is refused inside a VARIANT array just as an array of booleans is.
    const CComVariant variant_bool = VariantArray({CComVariant(true)});
    EXPECT_EQ(Formatted(15, variant_bool), Raised(E_UNEXPECTED));
    // The VARIANT says one element type, the array holds another.
    CComVariant mismatch = ArrayOf<DOUBLE>(VT_R8, {1.0});
    mismatch.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(Formatted(15, mismatch), Raised(E_INVALIDARG));
    // Restores the true type, so that the VARIANT matches its array again when it is destroyed.
    mismatch.vt = VT_ARRAY | VT_R8;
    // Two dimensions.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    CComVariant square;
    square.vt = VT_ARRAY | VT_I4;
    square.parray = SafeArrayCreate(VT_I4, 2, bounds);
    EXPECT_EQ(Formatted(15, square), Raised(E_INVALIDARG));
    // Arrays nested in VARIANT arrays without end are refused, not followed.
    CComVariant deep = ArrayOf<LONG>(VT_I4, {1});
    // Each round wraps a copy of the previous array in a new one, giving 40 levels around a single
    // long. The error shows that nesting is limited below that depth.
    for (int level = 0; level < 40; ++level) deep = VariantArray({deep});
    EXPECT_EQ(Formatted(15, deep), Raised(E_UNEXPECTED));
    // A failure inside a block leaves the channel ready for the next block.
    EXPECT_EQ(Formatted(10, variant_bool), Raised(E_UNEXPECTED));
    EXPECT_EQ(Formatted(10, ArrayOf<LONG>(VT_I4, {5})), "#115");
}

// A setting is reported through the same token lookup as character data, using the groups of the
// queried command's parameter. Without groups no radix name is written.
TEST_F(ResponseFormatter, NamesOfRadixAndDataFormat) {
    ASSERT_EQ(formatter_->SetRadix(KV_RADIX_HEXADECIMAL), S_OK);
    formatter_->AddRadixName(Query(3, CComVariant(), {1, 2}));
    EXPECT_EQ(Output(), "HEXADECIMAL");
    formatter_->AddRadixName(Query(3, CComVariant(), {}));
    EXPECT_EQ(Output(), "");

    ASSERT_EQ(formatter_->SetDataFormat(6, 10), S_OK);
    formatter_->AddDataFormatName(Query(3, CComVariant(), {3}));
    // The digits of the current format follow the name after a comma. They are written even when
    // no name is found, which leaves the comma in front.
    EXPECT_EQ(Output(), "REAL,10");
    formatter_->AddDataFormatName(Query(3, CComVariant(), {}));
    EXPECT_EQ(Output(), ",10");
}

// After Uninitialize() the writers must raise an error instead of using a missing channel. The
// block case checks the same for the path through FormatResult, with E_POINTER as the code.
TEST_F(ResponseFormatter, WithoutChannelWritersRaise) {
    formatter_->Uninitialize();
    EXPECT_THROW(formatter_->AddLong(1), _com_error);
    EXPECT_THROW(formatter_->EndResponse(), _com_error);
    EXPECT_EQ(Formatted(10, ArrayOf<LONG>(VT_I4, {5})), Raised(E_POINTER));
    // Failed writes must not mark a response as present, or a caller would wait to end one that
    // never began.
    EXPECT_FALSE(formatter_->HasResponse());
}

}  // namespace
}  // namespace quor::remote
