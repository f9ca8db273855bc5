/*
 * Runs one line of a small scripting language against COM objects and answers with a line of text
 * or a listing. Run picks the kind of statement, Reader turns the text into an Expression (a
 * literal, or a kept name followed by member calls), and Evaluator walks that chain, calling each
 * member on the result of the one before. Named results stay in names_ for later lines, and
 * describe puts values into words. A failure is thrown as a Failure from wherever it happens and
 * becomes a failed Outcome in Run.
 */
#include "platform/com/tools/automation_script.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/coclass.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/errorinfo.h"
#include "platform/com/format_message.h"
#include "platform/com/moniker.h"
#include "platform/com/guid_text.h"
#include "platform/com/safearray.h"
#include "platform/com/typelib_print.h"

namespace quor::com::automation {
namespace {

// A failed statement: its HRESULT and what went wrong, in words.
struct Failure {
    HRESULT result;
    std::string text;
};

[[noreturn]] void fail(HRESULT result, std::string text) { throw Failure{result, std::move(text)}; }
// Faults in the line itself all carry E_INVALIDARG; failures of COM calls keep their own code.
[[noreturn]] void syntax(std::string text) { fail(E_INVALIDARG, std::move(text)); }

// The cast to unsigned gives eight digits for failure codes, which are negative as HRESULTs:
// E_FAIL prints as 0x80004005.
std::string hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// The words for a failure without error information: the system's text.
std::string system_text(HRESULT result) {
    const auto text = system_message_text(result);
    if (!text) return "";
    // System messages tend to end in a line break; the trailing white space is cut so that the
    // text fits inside a one-line answer.
    std::string words = to_utf8(*text);
    while (!words.empty() && std::isspace(static_cast<unsigned char>(words.back()))) words.pop_back();
    return words;
}

// The error information the failing call left on this thread, if any.
std::string error_info_text() {
    CComPtr<IErrorInfo> info;
    // Compared with S_OK because GetErrorInfo answers S_FALSE, a success code, when there is none.
    // The call also takes the information off the thread, so it can be read only once, and soon
    // after the failure.
    if (GetErrorInfo(0, &info.p) != S_OK || !info) return "";
    BSTR description = nullptr;
    info->GetDescription(&description);
    std::string text = to_utf8(bstr_view(description));
    SysFreeString(description);
    return text;
}

// For failures outside Invoke, such as creating or binding an object. The error information wins
// over the system's text, since it comes from the component that failed.
[[noreturn]] void fail_call(HRESULT result, const std::string& what) {
    std::string text = error_info_text();
    fail(result, what + ": " + (text.empty() ? system_text(result) : text));
}

// --- reading a statement -------------------------------------------------

struct Expression;

// Arguments are whole expressions, so calls nest, as in list.Item(other.Count). The vector may be
// declared while Expression is still incomplete, but a Step can be used only after Expression is
// defined.
struct Step {
    std::string member;
    std::vector<Expression> arguments;
};

// A literal, or a kept name followed by calls.
struct Expression {
    std::optional<CComVariant> literal;
    std::string name;
    std::vector<Step> steps;
};

// A cursor over one line. Each token skips the spaces before it, a token that does not match
// leaves the cursor at its start, and syntax errors are thrown with a column counted from 1. It
// holds a view, so the line must outlive it.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool at_end() {
        skip_spaces();
        return at_ == text_.size();
    }
    // Consumes the character only on a match, so a caller can test for an optional sign and go on
    // with something else.
    bool accept(char c) {
        skip_spaces();
        if (at_ == text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    void expect(char c) {
        if (!accept(c)) syntax(std::string("expected '") + c + "' at column " + std::to_string(at_ + 1));
    }
    void expect_end() {
        if (!at_end()) syntax("unexpected text at column " + std::to_string(at_ + 1) + ": " + std::string(rest()));
    }
    // Peeks at the unread text without consuming it, for the forms that take the rest of the line
    // as it stands.
    std::string_view rest() {
        skip_spaces();
        return text_.substr(at_);
    }
    // An identifier, or empty when none starts here (the position stays).
    std::string identifier() {
        skip_spaces();
        size_t end = at_;
        // The cast matters: passing a negative char, as UTF-8 bytes can be, to the character
        // functions is undefined behaviour.
        while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
            ++end;
        // A word that begins with a digit is no identifier, so 3abc gives an empty answer and
        // stays unread.
        if (end == at_ || std::isdigit(static_cast<unsigned char>(text_[at_]))) return "";
        std::string word(text_.substr(at_, end - at_));
        at_ = end;
        return word;
    }
    size_t position() const { return at_; }
    // Takes a value from position(), to undo a look ahead.
    void rewind(size_t to) { at_ = to; }

    // The first character decides: a quote opens a text; a digit, sign or point opens a number;
    // anything else must be a word. The chain goes on only over points, so a following word such
    // as `as` or `within` is left for the caller.
    Expression expression() {
        skip_spaces();
        if (at_ == text_.size()) syntax("a value is missing at the end of the line");
        const char c = text_[at_];
        if (c == '"') return {text(), {}, {}};
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') return {number(), {}, {}};
        std::string word = identifier();
        if (word.empty()) syntax("unexpected '" + std::string(1, c) + "' at column " + std::to_string(at_ + 1));
        // The literal words are tested before kept names, so a name spelled like one of them
        // cannot be read back.
        if (word == "true" || word == "false") return {CComVariant(word == "true"), {}, {}};
        // A null of type VT_DISPATCH, not VT_EMPTY: assigning it is then a put by reference, as
        // for any other object.
        if (word == "nothing") return {CComVariant(static_cast<IDispatch*>(nullptr)), {}, {}};
        Expression chain{std::nullopt, word, {}};
        while (accept('.')) chain.steps.push_back(step());
        return chain;
    }

private:
    void skip_spaces() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
    }

    // The point before the name is already consumed. `Count` and `Count()` give the same step, one
    // without arguments.
    Step step() {
        Step step{identifier(), {}};
        if (step.member.empty()) syntax("a member name is missing at column " + std::to_string(at_ + 1));
        if (!accept('(')) return step;
        // An empty list is taken here, because expression() would reject the closing parenthesis
        // as an unexpected character.
        if (accept(')')) return step;
        do step.arguments.push_back(expression());
        while (accept(','));
        expect(')');
        return step;
    }

    CComVariant text() {
        std::string value;
        // Starts at the opening quote and steps over it. The loop ends at a bare closing quote or
        // at the end of the line.
        for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
            char c = text_[at_];
            if (c == '\\' && at_ + 1 < text_.size()) {
                c = text_[++at_];
                c = c == 'n' ? '\n' : c == 't' ? '\t' : c;
            }
            value += c;
        }
        if (at_ == text_.size()) syntax("a text has no closing quote");
        ++at_;
        return CComVariant(value.c_str());
    }

    CComVariant number() {
        size_t end = at_;
        // Takes letters, signs and points along with digits, so 1e-5 is a single word and 12abc is
        // refused as a whole rather than read as 12 with something after it.
        while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) ||
                                      std::string_view("+-.").find(text_[end]) != std::string_view::npos))
            ++end;
        const std::string word(text_.substr(at_, end - at_));
        at_ = end;
        // The word has at least one character, since expression() comes here only on a digit, a
        // sign or a point.
        const bool negative = word[0] == '-';
        const std::string_view digits = std::string_view(word).substr(negative || word[0] == '+' ? 1 : 0);
        // At least one digit has to follow 0x. The sign is already off, so -0x10 is recognised
        // too.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
            return hexadecimal(digits.substr(2), negative, word);
        long long integer = 0;
        // from_chars does not accept a leading plus, hence the skip. The whole word has to be
        // used: for 1.5 the integer parse stops at the point, and the attempt below reads it as a
        // real. A value that fits LONG becomes one, so 2147483647 is a LONG and 2147483648 a
        // LONGLONG.
        if (auto [end_of, error] = std::from_chars(word.data() + (word[0] == '+'), word.data() + word.size(), integer);
            error == std::errc() && end_of == word.data() + word.size())
            return integer >= std::numeric_limits<LONG>::min() && integer <= std::numeric_limits<LONG>::max()
                       ? CComVariant(static_cast<LONG>(integer))
                       : CComVariant(static_cast<LONGLONG>(integer));
        // Integers too large for 64 bits end up here as well: 9223372036854775808 becomes a
        // double.
        double real = 0;
        if (auto [end_of, error] = std::from_chars(word.data() + (word[0] == '+'), word.data() + word.size(), real);
            error == std::errc() && end_of == word.data() + word.size())
            return CComVariant(real);
        syntax("not a number: " + word);
    }

    // 0x literals that fit 32 bits keep their bit pattern, as masks and codes are written; a
    // wider one is a 64-bit value, as a decimal is.
    static CComVariant hexadecimal(std::string_view digits, bool negative, const std::string& word) {
        unsigned long long value = 0;
        auto [end_of, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // On overflow from_chars still moves past all the digits, so a number that is too wide can
        // be told from one with a wrong character and gets its own message.
        const bool too_wide = error == std::errc::result_out_of_range;
        if (end_of != digits.data() + digits.size() || (error != std::errc() && !too_wide))
            syntax("not a number: " + word);
        // The limit applies to the digits before the sign, so the negation below cannot overflow.
        // It also means that -0x8000000000000000 is refused.
        if (too_wide || value > static_cast<unsigned long long>(std::numeric_limits<LONGLONG>::max()))
            syntax("out of range: " + word + " (past a signed 64-bit integer)");
        // 0xFFFFFFFF becomes the LONG -1 and 0x80004005 the LONG of that HRESULT, while
        // 0x100000000 goes on as the 64-bit 4294967296.
        if (!negative && value <= 0xFFFFFFFFull) return CComVariant(static_cast<LONG>(static_cast<ULONG>(value)));
        const LONGLONG signed_value = negative ? -static_cast<LONGLONG>(value) : static_cast<LONGLONG>(value);
        // Only negative values can fit here, as the positive ones that do have already returned:
        // -0x10 is the LONG -16, but -0xFFFFFFFF needs 64 bits.
        const bool fits =
            signed_value >= std::numeric_limits<LONG>::min() && signed_value <= std::numeric_limits<LONG>::max();
        return fits ? CComVariant(static_cast<LONG>(signed_value)) : CComVariant(signed_value);
    }

    std::string_view text_;
    size_t at_ = 0;
};

// --- calling -------------------------------------------------------------

bool is_object(const VARIANT& value) { return (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && value.punkVal; }

// How a call reaches the object: through its IDispatch, or through the table
// of the interface it was kept as.
struct Callee {
    // Set when the call goes through IDispatch; it holds its own reference.
    CComPtr<IDispatch> dispatch;
    // Borrowed from the kept value without a reference, so that value has to stay alive until the
    // call is done.
    IUnknown* pointer = nullptr;
    const MarshalledInterface* interface = nullptr;
};

Callee callee_of(const Kept& kept, const std::string& what) {
    Callee callee;
    if (is_object(kept.value)) {
        // No IDispatch is asked for here, because an interface reached by `as` may not have one.
        if (kept.interface) {
            callee.pointer = kept.value.punkVal;
            callee.interface = kept.interface;
            return callee;
        }
        // The result is not looked at: a refusal leaves the pointer null, which the test below
        // catches together with values that are no object and null objects.
        kept.value.punkVal->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&callee.dispatch.p));
    }
    if (!callee.dispatch)
        fail(DISP_E_TYPEMISMATCH, what + " is not an object" + (kept.missing.empty() ? "" : ": " + kept.missing));
    return callee;
}

// The table and DISPID of `name` in the interface or one of its bases.
std::pair<const DispatchTable*, DISPID> find_member(const MarshalledInterface* interface, std::u16string_view name) {
    // Goes from the derived interface to its bases, so the nearest member of that name wins. The
    // table is returned with the DISPID because the two belong together: the call must go to the
    // table in which the name was found.
    for (; interface; interface = interface->base)
        if (interface->table)
            if (const DISPID id = interface->table->id_of(name); id != DISPID_UNKNOWN) return {interface->table, id};
    return {nullptr, DISPID_UNKNOWN};
}

// Failure words for a refused Invoke: the member's own error when it raised
// one, the argument's position when one did not fit.
[[noreturn]] void fail_invoke(HRESULT result, EXCEPINFO& exception, UINT argument, size_t count,
                              const std::string& what) {
    // A server may put off filling in its texts until asked, so this has to come before the
    // description is read.
    if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
    std::string text = to_utf8(bstr_view(exception.bstrDescription));
    // The member's own code says more than the general DISP_E_EXCEPTION. It stays when scode is
    // zero.
    if (result == DISP_E_EXCEPTION && exception.scode) result = exception.scode;
    // The caller of Invoke owns these strings. The description has been copied by now.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    if (text.empty()) text = system_text(result);
    // Invoke counts in the reversed order: of 3 arguments, index 0 is the last one written and is
    // reported as argument 3. An index that was never set is the largest UINT and fails the
    // comparison.
    if ((result == DISP_E_TYPEMISMATCH || result == DISP_E_PARAMNOTFOUND) && argument < count)
        text += " (argument " + std::to_string(count - argument) + ")";
    fail(result, what + ": " + text);
}

// Finds the member by name, then calls it through the interface's table or through IDispatch.
// `flags` says whether it is a call, a get or a put; for a put the assigned value has to be the
// last of `arguments`. Failures are thrown, with `what` naming the expression.
CComVariant invoke(const Callee& object, const std::string& member, WORD flags, std::vector<CComVariant> arguments,
                   const std::string& what) {
    const std::u16string name = to_utf16(member);
    // GetIDsOfNames takes pointers to non-const text, hence the cast; `name` has to outlive the
    // lookup.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name.c_str())};
    DISPID id = DISPID_UNKNOWN;
    const DispatchTable* table = nullptr;
    if (object.interface) {
        std::tie(table, id) = find_member(object.interface, name);
        if (!table) fail(DISP_E_UNKNOWNNAME, what + ": the interface has no member " + member);
    } else if (const HRESULT found = object.dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
               FAILED(found)) {
        // Only these say the name is unknown; any other failure is the call's
        // own (a server stalled or gone), not a missing member.
        if (found == DISP_E_UNKNOWNNAME || found == DISP_E_MEMBERNOTFOUND)
            fail(found, what + ": the object has no member " + member);
        const std::string text = system_text(found);
        fail(found, what + ": the object could not be asked for " + member + (text.empty() ? "" : ": " + text));
    }
    // These are plain copies of the VARIANT structures: `arguments` still owns the texts and
    // objects and has to outlive the call, and the copies must not be cleared.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());  // Invoke takes them last first
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A put has to mark the assigned value with the named argument DISPID_PROPERTYPUT. Named
    // arguments come first, and the reversal has just moved that value to index 0.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) params.rgdispidNamedArgs = &put, params.cNamedArgs = 1;
    CComVariant result;
    EXCEPINFO exception{};
    // Stands for no argument named, so that fail_invoke can tell it from index 0.
    UINT argument = std::numeric_limits<UINT>::max();
    const HRESULT called =
        table ? table->Invoke(object.pointer, id, flags, &params, &result, &exception, &argument)
              : object.dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &exception, &argument);
    if (FAILED(called)) fail_invoke(called, exception, argument, reversed.size(), what);
    return result;
}

std::string describe(const VARIANT& value);

// The elements of an array, and the items of a list, that an answer shows.
constexpr LONG kShownElements = 16;

// Answers the plain word "array" for a null array, one of several dimensions, or one whose type or
// bounds cannot be read. An empty array has an upper bound one below the lower, so the count is 0
// and the answer is {}.
std::string describe_array(SAFEARRAY* array) {
    VARTYPE type = VT_EMPTY;
    LONG low = 0, high = -1;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetVartype(array, &type)) ||
        FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)))
        return "array";
    const LONG count = high - low + 1;
    // Byte arrays answer their length alone, not their contents.
    if (type == VT_UI1 || type == VT_I1) return std::to_string(count) + " bytes";
    std::string text = "{";
    for (LONG i = low; i <= high && i < low + kShownElements; ++i) {
        CComVariant element;
        // SafeArrayGetElement fills a whole VARIANT for VT_VARIANT arrays but a bare value for
        // others. The bare value goes into the union, whose members share one address, and setting
        // `vt` first lets the element be described and freed as its type.
        const HRESULT got = type == VT_VARIANT ? SafeArrayGetElement(array, &i, &element)
                                               : (element.vt = type, SafeArrayGetElement(array, &i, &element.bVal));
        if (FAILED(got)) element.vt = VT_EMPTY;  // nothing of it is ours to free
        text += (i == low ? "" : ", ") + describe(element);
    }
    // With 20 elements the answer shows 16 and ends in ", ... (20 elements)}".
    return text + (count > kShownElements ? ", ... (" + std::to_string(count) + " elements)}" : "}");
}

// A property got through IDispatch, or nothing when the object refuses it.
std::optional<CComVariant> get_property(IDispatch* object, DISPID id, std::vector<CComVariant> arguments) {
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    CComVariant result;
    EXCEPINFO exception{};
    if (FAILED(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &params, &result, &exception,
                              nullptr))) {
        // Nobody reads these texts, but they belong to the caller of Invoke and would leak.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        return std::nullopt;
    }
    return result;
}

// A list of the object model (a Count and a 1-based Item) answers its Count
// and its first items, "Count 2: {0, 1}"; an item that is an object shows as
// "object" (kept, it can be called). Any other object answers "object".
std::string describe_object(IUnknown* object) {
    CComPtr<IDispatch> dispatch;
    object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch.p));
    std::u16string names[] = {u"Count", u"Item"};
    DISPID ids[2] = {DISPID_UNKNOWN, DISPID_UNKNOWN};
    for (int i = 0; dispatch && i < 2; ++i) {
        LPOLESTR name = const_cast<LPOLESTR>(names[i].c_str());
        // Both names have to be known for the object to count as a list; one that is missing
        // settles the answer.
        if (FAILED(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &ids[i]))) return "object";
    }
    const std::optional<CComVariant> got = dispatch ? get_property(dispatch, ids[0], {}) : std::nullopt;
    CComVariant count;
    // The count may come in any type that converts to a 32-bit integer. A refused, unconvertible
    // or negative one means this is no list.
    if (!got || FAILED(VariantChangeType(&count, &*got, 0, VT_I4)) || count.lVal < 0) return "object";
    std::string text = "Count " + std::to_string(count.lVal) + ": {";
    for (LONG index = 1; index <= count.lVal && index <= kShownElements; ++index) {
        const std::optional<CComVariant> item = get_property(dispatch, ids[1], {CComVariant(index)});
        text += index == 1 ? "" : ", ";
        // An item that is refused shows as ?, and the others still follow. An object is not looked
        // into, so lists whose items are lists do not unfold without end.
        text += !item ? "?" : is_object(*item) ? "object" : describe(*item);
    }
    return text + (count.lVal > kShownElements ? ", ...}" : "}");
}

// Puts a value into words, for answers, for the comparison in `wait` and for elements of arrays
// and lists. VT_EMPTY reads "ok" because it is what a method without a result leaves.
std::string describe(const VARIANT& value) {
    // Tested before the switch because the array flag is combined with the element type. With
    // VT_BYREF the field points to the array pointer, so it takes one more step.
    if (value.vt & VT_ARRAY) return describe_array((value.vt & VT_BYREF) ? *value.pparray : value.parray);
    switch (value.vt) {
        case VT_EMPTY: return "ok";
        case VT_NULL: return "null";
        case VT_DISPATCH:
        case VT_UNKNOWN: return value.punkVal ? describe_object(value.punkVal) : "nothing";
        // The object model's 64-bit counts travel as a currency whose 64-bit
        // field is the count itself, not scaled by 10000.
        case VT_CY: return std::to_string(value.cyVal.int64);
        case VT_BSTR: return to_utf8(bstr_view(value.bstrVal));
        case VT_BOOL: return value.boolVal ? "true" : "false";
        case VT_ERROR: return "error " + hex(value.scode);
        default: break;
    }
    // The remaining types, numbers and dates among them, are put into text by the system's
    // conversion; a type it cannot convert is named by its number.
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return "a value of type " + std::to_string(value.vt);
    return to_utf8(bstr_view(text.bstrVal));
}

using Names = std::map<std::string, Kept, std::less<>>;

// The instrument's GetInterfaceInstance answers success and no object for a
// key it does not know: said on the line, since the failure comes only later.
std::string found_nothing(const std::string& member, const VARIANT& value, const std::string& key) {
    const bool nothing = (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) && !value.punkVal;
    return nothing && member == "GetInterfaceInstance" ? "GetInterfaceInstance found no object for key " + key : "";
}

// An answer, with the reason when it is nothing.
std::string answer(const Kept& kept) {
    return kept.missing.empty() ? describe(kept.value) : describe(kept.value) + " (" + kept.missing + ")";
}

// Works out expressions against the kept names, which it reads but never changes. It holds a
// reference, so the names must outlive it.
class Evaluator {
public:
    explicit Evaluator(const Names& names) : names_(names) {}

    // Walks the chain from left to right. `what` grows with each step, so a failure names the part
    // of the chain that was reached, such as app.Items.Open.
    Kept kept(const Expression& expression) {
        if (expression.literal) return {*expression.literal};
        Kept kept = named(expression.name);
        std::string what = expression.name;
        for (const Step& step : expression.steps) {
            // Checked before the arguments are worked out, so a chain on something that is no
            // object fails without making the calls inside the parentheses.
            const Callee object = callee_of(kept, what);
            what += "." + step.member;
            std::vector<CComVariant> values = arguments(step);
            // The key is put into words first, because the arguments are moved into the call on
            // the next line.
            const std::string key = values.empty() ? "" : describe(values.front());
            // The language writes a method and a property read alike, so both flags are passed and
            // the object decides. The new Kept carries no interface, so the steps after it go
            // through IDispatch.
            kept = {invoke(object, step.member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(values), what)};
            kept.missing = found_nothing(step.member, kept.value, key);
        }
        return kept;
    }
    CComVariant value(const Expression& expression) { return kept(expression).value; }

    // Assigns to the last member of the chain. For a.b.c(1) = 2 the owner is a.b, the member is c,
    // and the arguments are 1 and then 2. The target needs at least one step, which Run checks
    // before calling.
    void put(const Expression& target, const CComVariant& assigned) {
        Expression owner = target;
        const Step last = owner.steps.back();
        owner.steps.pop_back();
        const std::string what = text_of(owner) + "." + last.member;
        const Callee object = callee_of(kept(owner), text_of(owner));
        std::vector<CComVariant> all = arguments(last);
        // Has to come last: invoke() reverses the arguments and marks the first one after that as
        // the value.
        all.push_back(assigned);
        // Objects, a null one included, are assigned by reference, like Set in Basic; everything
        // else is a plain put.
        const bool by_reference = assigned.vt == VT_DISPATCH || assigned.vt == VT_UNKNOWN;
        invoke(object, last.member, by_reference ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, std::move(all),
               what);
    }

private:
    Kept named(const std::string& name) const {
        const auto found = names_.find(name);
        if (found == names_.end()) fail(DISP_E_UNKNOWNNAME, name + " names nothing kept");
        return found->second;
    }

    // Works the arguments out from left to right; each can be a chain with calls of its own.
    std::vector<CComVariant> arguments(const Step& step) {
        std::vector<CComVariant> values;
        for (const Expression& argument : step.arguments) values.push_back(value(argument));
        return values;
    }

    // The text for messages leaves out the arguments: a.Item(3).Name reads a.Item.Name.
    static std::string text_of(const Expression& expression) {
        std::string text = expression.name;
        for (const Step& step : expression.steps) text += "." + step.member;
        return text;
    }

    const Names& names_;
};

// Makes a new object from its ProgID. An unregistered name and a class that cannot be created fail
// with different words.
CComVariant create(std::string_view prog_id) {
    const std::u16string name = to_utf16(prog_id);
    CLSID clsid{};
    if (const HRESULT found = CLSIDFromProgID(name.c_str(), &clsid); FAILED(found))
        fail_call(found, "progid:" + std::string(prog_id) + " is not registered");
    CComPtr<IDispatch> object;
    // CLSCTX_ALL accepts a server in this process or in another one.
    if (const HRESULT made = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IDispatch::iid,
                                              reinterpret_cast<void**>(&object.p));
        FAILED(made))
        fail_call(made, "progid:" + std::string(prog_id));
    return CComVariant(object.p);
}

// Binds to whatever the moniker's display name refers to, which may be an object that already
// exists, whereas create() asks for a new one.
CComVariant bind(std::string_view display_name) {
    const std::u16string name = to_utf16(display_name);
    CComPtr<IDispatch> object;
    if (const HRESULT bound = CoGetObject(name.c_str(), nullptr, IDispatch::iid, reinterpret_cast<void**>(&object.p));
        FAILED(bound))
        fail_call(bound, "moniker:" + std::string(display_name));
    return CComVariant(object.p);
}

// The result is a view into the same text, so it lives only as long as the text does.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The IID of the interface that the object's class names `wanted`, from the
// class's type information.
IID interface_named(IUnknown* object, std::string_view wanted, const std::string& what) {
    CComPtr<IProvideClassInfo> provider;
    CComPtr<ITypeInfo> coclass;
    TYPEATTR* attributes = nullptr;
    // The three steps depend on each other, and the first that fails ends the chain: the object
    // offers its class information, that gives the class, and the class gives its attributes.
    if (FAILED(object->QueryInterface(IProvideClassInfo::iid, reinterpret_cast<void**>(&provider.p))) ||
        FAILED(provider->GetClassInfo(&coclass.p)) || FAILED(coclass->GetTypeAttr(&attributes)))
        fail(E_NOINTERFACE, what + " does not tell which interfaces it has");
    // The count is copied out because the attributes are gone after the release.
    const UINT count = attributes->cImplTypes;
    coclass->ReleaseTypeAttr(attributes);
    for (UINT i = 0; i < count; ++i) {
        HREFTYPE reference = 0;
        CComPtr<ITypeInfo> implemented;
        BSTR name = nullptr;
        // An entry that cannot be resolved is passed over, so one broken reference does not hide
        // the interfaces after it.
        if (FAILED(coclass->GetRefTypeOfImplType(i, &reference)) ||
            FAILED(coclass->GetRefTypeInfo(reference, &implemented.p)) ||
            FAILED(implemented->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
            continue;
        // The case has to match here, unlike in the name of a library.
        const bool same = to_utf8(bstr_view(name)) == wanted;
        SysFreeString(name);
        if (same && SUCCEEDED(implemented->GetTypeAttr(&attributes))) {
            // Copied before the release for the same reason as the count above.
            const IID iid = attributes->guid;
            implemented->ReleaseTypeAttr(attributes);
            return iid;
        }
    }
    fail(E_NOINTERFACE, what + " has no interface " + std::string(wanted));
}

// `EXPR as INTERFACE`: the object's interface of that name, called through
// its table from then on (an interface without IDispatch has no other road).
Kept as_interface(const Kept& kept, std::string_view wanted, const std::string& what) {
    if (!is_object(kept.value)) fail(DISP_E_TYPEMISMATCH, what + " is not an object");
    const IID iid = interface_named(kept.value.punkVal, wanted, what);
    const MarshalledInterface* interface = find_marshalled_interface(iid);
    // Calls will go through this table, so an interface known only from type information is of no
    // use here.
    if (!interface || !interface->table)
        fail(E_NOINTERFACE, "the interface " + std::string(wanted) + " has no table in this process");
    CComPtr<IUnknown> pointer;
    // The class description only says that the interface is implemented; this asks the object
    // itself and gets the pointer to call on.
    if (const HRESULT asked = kept.value.punkVal->QueryInterface(iid, reinterpret_cast<void**>(&pointer.p));
        FAILED(asked))
        fail_call(asked, what + " as " + std::string(wanted));
    return {CComVariant(pointer.p), interface};
}

// `NAME =` at the start of the line: a binding, whose name is returned.
std::string binding_name(Reader& reader) {
    const size_t start = reader.position();
    std::string name = reader.identifier();
    // For `a = 1` this consumes both the name and the sign. For `a.b = 1` the word is followed by
    // a point, so the line is rewound and Run reads it as an assignment to a member.
    if (!name.empty() && reader.accept('=')) return name;
    reader.rewind(start);
    return "";
}

// `wait EXPR == VALUE [within SECONDS]`: EXPR got again every 10 ms until it
// answers what VALUE answers, for SECONDS at most (10 by default).
std::string wait_for(Reader& reader, const Names& names) {
    const Expression watched = reader.expression();
    reader.expect('=');
    reader.expect('=');
    Evaluator evaluator(names);
    // The wanted value is worked out once, before the waiting starts. What is compared is the text
    // of both sides, so the number 1 and the text "1" are equal.
    const std::string wanted = describe(evaluator.value(reader.expression()));
    double seconds = 10;
    if (!reader.at_end()) {
        if (reader.identifier() != "within") syntax("expected 'within SECONDS' after the value");
        // Only a literal counts as the bound. A name or a call gives an empty value, which
        // converts to 0 and is refused below.
        const CComVariant bound = Reader(reader.rest()).expression().literal.value_or(CComVariant());
        CComVariant real;
        // Written as !(x > 0) so that a NaN is refused as well as zero and negatives.
        if (FAILED(VariantChangeType(&real, &bound, 0, VT_R8)) || !(real.dblVal > 0) || real.dblVal > 3600)
            syntax("within takes a number of seconds from 0 to 3600");
        seconds = real.dblVal;
    }
    // The steady clock is not moved by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The value is read before the deadline is looked at, so even a tiny bound gets one try.
        // An expression that fails ends the wait at once, since the failure is thrown. The
        // deadline is tested only between reads, so a slow call can run past it.
        std::string seen = describe(evaluator.value(watched));
        if (seen == wanted) return seen;
        if (std::chrono::steady_clock::now() >= deadline)
            fail(HRESULT_FROM_WIN32(ERROR_TIMEOUT), "still " + seen + " after " + describe(CComVariant(seconds)) +
                                                        " s, not " + wanted);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a property has no event to wait on
    }
}

// ---- members: what an object offers, read from its type information ------

// The word a listing gives a parameter without a name: its type.
// The entry a VT_USERDEFINED type names, by its name.
std::string referenced_word(ITypeInfo* info, HREFTYPE reference) {
    CComPtr<ITypeInfo> referenced;
    BSTR name = nullptr;
    if (FAILED(info->GetRefTypeInfo(reference, &referenced.p)) ||
        FAILED(referenced->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr)))
        return "object";
    std::string text = to_utf8(bstr_view(name));
    SysFreeString(name);
    return text;
}

// Names a type for a listing. Pointers unwind one level at a time: a pointer to a BSTR is text*, a
// pointer to an interface is just the interface's name, and a pointer to that gets one star.
std::string type_word(ITypeInfo* info, const TYPEDESC& type) {
    // An interface pointer names its interface.
    if (type.vt == VT_PTR && type.lptdesc && type.lptdesc->vt == VT_USERDEFINED)
        return referenced_word(info, type.lptdesc->hreftype);
    if (type.vt == VT_PTR && type.lptdesc) return type_word(info, *type.lptdesc) + "*";
    if (type.vt == VT_USERDEFINED) return referenced_word(info, type.hreftype);
    if (type.vt & VT_ARRAY) return "array";
    switch (type.vt) {
        case VT_I2: return "short";
        case VT_I4:
        case VT_INT: return "long";
        case VT_R4: return "float";
        case VT_R8: return "double";
        case VT_CY: return "currency";
        case VT_DATE: return "date";
        case VT_BSTR: return "text";
        case VT_DISPATCH: return "object";
        case VT_BOOL: return "boolean";
        case VT_VARIANT: return "variant";
        case VT_UNKNOWN: return "unknown";
        case VT_UI1: return "byte";
        default: return "type " + std::to_string(type.vt);
    }
}

std::string_view kind_word(INVOKEKIND kind) {
    switch (kind) {
        case INVOKE_PROPERTYGET: return "get";
        case INVOKE_PROPERTYPUT: return "put";
        case INVOKE_PROPERTYPUTREF: return "putref";
        default: return "method";
    }
}

struct Documentation {
    std::string name, help;
};
// MEMBERID_NIL asks for the type itself instead of a member. A name that cannot be read shows as
// ?, so the listing goes on.
Documentation documentation_of(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr, doc = nullptr;
    if (FAILED(info->GetDocumentation(id, &name, &doc, nullptr, nullptr))) return {"?", ""};
    Documentation text{to_utf8(bstr_view(name)), to_utf8(bstr_view(doc))};
    SysFreeString(name);
    SysFreeString(doc);
    return text;
}

std::string with_help(std::string text, const std::string& help) { return help.empty() ? text : text + " - " + help; }

// The names GetNames answers for a member: its own, then its parameters'.
std::vector<std::string> names_of(ITypeInfo* info, const FUNCDESC& function) {
    // One slot for the member's own name and one for each parameter, so the name of parameter i is
    // at i + 1.
    std::vector<BSTR> names(static_cast<std::size_t>(function.cParams) + 1, nullptr);
    UINT count = 0;
    std::vector<std::string> all;
    if (FAILED(info->GetNames(function.memid, names.data(), static_cast<UINT>(names.size()), &count))) return all;
    // Fewer names than slots can come back, so only the first `count` are copied and freed.
    for (UINT i = 0; i < count; ++i) {
        all.push_back(to_utf8(bstr_view(names[i])));
        SysFreeString(names[i]);
    }
    return all;
}

bool is_result(const ELEMDESC& param) { return (param.paramdesc.wParamFlags & PARAMFLAG_FRETVAL) != 0; }

// The [out, retval] parameter of the member at `index` of `view` (the
// interface view of a dual, which lists it), by name or else by the type
// it points at; empty for none.
std::string result_word(ITypeInfo* view, UINT index) {
    FUNCDESC* function = nullptr;
    if (!view || FAILED(view->GetFuncDesc(index, &function))) return "";
    std::string word;
    // A member without parameters gives -1, which the next test rules out. Only the last parameter
    // can be the result.
    const SHORT last = function->cParams - 1;
    if (last >= 0 && is_result(function->lprgelemdescParam[last])) {
        const std::vector<std::string> names = names_of(view, *function);
        const TYPEDESC& type = function->lprgelemdescParam[last].tdesc;
        // The member's name takes index 0, so this parameter's name is at last + 1. Without one,
        // the type behind the pointer is named, as a result is passed by address.
        word = static_cast<std::size_t>(last) + 1 < names.size() ? names[last + 1]
                                                                : type_word(view, type.lptdesc ? *type.lptdesc : type);
    }
    view->ReleaseFuncDesc(function);
    return word;
}

// "  KIND Name(param, ...) -> result - help"; a parameter without a name
// shows its type, and so does the value a put assigns, which has none.
std::string member_line(ITypeInfo* info, const FUNCDESC& function, const std::string& result) {
    const std::vector<std::string> names = names_of(info, function);
    const Documentation member = documentation_of(info, function.memid);
    const bool assigns = function.invkind == INVOKE_PROPERTYPUT || function.invkind == INVOKE_PROPERTYPUTREF;
    std::string line = "  " + std::string(kind_word(function.invkind)) + " " + member.name;
    std::string params;
    for (SHORT i = 0; i < function.cParams; ++i) {
        const ELEMDESC& param = function.lprgelemdescParam[i];
        // The result is shown after the arrow, not among the parameters.
        if (is_result(param)) continue;
        const std::size_t at = static_cast<std::size_t>(i) + 1;
        // Falls back to the type when the name is missing or empty, and for the last parameter of
        // a put. An indexed put reads, for example, "put Item(index, variant)".
        const bool named = at < names.size() && !names[at].empty() && !(assigns && i == function.cParams - 1);
        params += (params.empty() ? "" : ", ") + (named ? names[at] : type_word(info, param.tdesc));
    }
    if (!params.empty()) line += "(" + params + ")";
    if (!result.empty()) line += " -> " + result;
    return with_help(line, member.help);
}

// What describes an interface that an object was reached as: the
// registered library that names it, else a library of this process, else
// the interface's table.
CComPtr<ITypeInfo> described_interface(const MarshalledInterface& interface) {
    CComPtr<ITypeLib> library;
    CComPtr<ITypeInfo> info;
    if (SUCCEEDED(load_interface_type_library(interface.iid, &library.p)) &&
        SUCCEEDED(library->GetTypeInfoOfGuid(interface.iid, &info.p)))
        return info;
    // The first library may have loaded without describing this interface. It has to be released
    // before its pointer is handed out again to be overwritten, or its reference would leak.
    library.Release();
    if (SUCCEEDED(detail::containing_type_library(interface.iid, &library.p, nullptr)) &&
        SUCCEEDED(library->GetTypeInfoOfGuid(interface.iid, &info.p)))
        return info;
    return interface.described ? CComPtr<ITypeInfo>(interface.described()) : nullptr;
}

// The type information a listing starts from: the object's own through
// IDispatch, or, for an object reached as an interface, that interface's.
CComPtr<ITypeInfo> listed_type_info(const Kept& kept, const std::string& what) {
    CComPtr<ITypeInfo> info;
    // A value reached by `as` is listed as that interface, even if the object has an IDispatch
    // that describes something else.
    if (kept.interface && is_object(kept.value)) {
        info = described_interface(*kept.interface);
        if (!info) fail(TYPE_E_ELEMENTNOTFOUND, what + ": nothing describes the interface it was reached as");
        return info;
    }
    const Callee object = callee_of(kept, what);
    UINT infos = 0;
    if (FAILED(object.dispatch->GetTypeInfoCount(&infos)) || infos == 0 ||
        FAILED(object.dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info.p)) || !info)
        fail(TYPE_E_ELEMENTNOTFOUND, what + " gives no type information");
    return info;
}

// A dual's interface view, where [out, retval] parameters are listed; the
// type information itself for an interface, which lists them already.
CComPtr<ITypeInfo> results_view(ITypeInfo* info, const TYPEATTR& attributes) {
    if (attributes.typekind != TKIND_DISPATCH) return info;
    HREFTYPE reference = 0;
    CComPtr<ITypeInfo> view;
    // For a dual interface, the index -1 asks for the other view of the same interface. If there
    // is none, `view` stays null and the listing shows no results.
    if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference)))
        info->GetRefTypeInfo(reference, &view.p);
    return view;
}

// Each interface's name and help, then its members, from the object's own
// down the interfaces it derives from, as far as IDispatch.
std::string member_listing(const Kept& kept, const std::string& what) {
    CComPtr<ITypeInfo> info = listed_type_info(kept, what);
    std::string listing;
    // The limit ends the walk if type information names bases in a circle.
    for (int depth = 0; info && depth < 32; ++depth) {
        TYPEATTR* attributes = nullptr;
        if (FAILED(info->GetTypeAttr(&attributes))) break;
        const GUID guid = attributes->guid;
        const WORD functions = attributes->cFuncs, bases = attributes->cImplTypes;
        // Has to come before the attributes are released, since it still reads them.
        const CComPtr<ITypeInfo> results = results_view(info, *attributes);
        info->ReleaseTypeAttr(attributes);
        // The members of IDispatch and IUnknown are the same for every object and are left out.
        if (guid == IDispatch::iid || guid == IUnknown::iid) break;
        const Documentation type = documentation_of(info, MEMBERID_NIL);
        listing += (listing.empty() ? "" : "\n") + with_help(type.name, type.help);
        for (UINT i = 0; i < functions; ++i) {
            FUNCDESC* function = nullptr;
            // A member that cannot be described is skipped; the rest are still listed.
            if (FAILED(info->GetFuncDesc(i, &function))) continue;
            listing += "\n" + member_line(info, *function, result_word(results, i));
            info->ReleaseFuncDesc(function);
        }
        HREFTYPE reference = 0;
        CComPtr<ITypeInfo> base;
        // Reference 0 is the interface this one derives from. With no base, or one that cannot be
        // reached, the listing ends with what it has.
        if (bases == 0 || FAILED(info->GetRefTypeOfImplType(0, &reference)) ||
            FAILED(info->GetRefTypeInfo(reference, &base.p)))
            break;
        info = base;
    }
    return listing;
}

// ---- library: a registered type library, printed whole ---------------------

std::string library_name(ITypeLib* library) {
    BSTR name = nullptr;
    // The index -1 stands for the library itself, not for one of its types.
    if (FAILED(library->GetDocumentation(-1, &name, nullptr, nullptr, nullptr))) return "";
    std::string text = to_utf8(bstr_view(name));
    SysFreeString(name);
    return text;
}

bool same_name(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many characters from
    // `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// `library NAME|LIBID`: the registered library of that LIBID, or of that
// name (compared without case), as a browser shows it.
std::string library_print(std::string_view wanted) {
    wanted = trimmed(wanted);
    if (wanted.empty()) syntax("a library's name or {LIBID} is missing after 'library'");
    // The brace decides: a text that starts with one has to be a valid LIBID and is never tried as
    // a name.
    const bool by_libid = wanted.front() == '{';
    const std::optional<GUID> libid = by_libid ? parse_guid(wanted) : std::nullopt;
    if (by_libid && !libid) syntax("not a LIBID: " + std::string(wanted));
    for (const RegisteredTypeLibrary& r : registered_type_libraries()) {
        if (libid && r.libid != *libid) continue;
        CComPtr<ITypeLib> library;
        const HRESULT loaded = LoadRegTypeLib(r.libid, r.major, r.minor, r.lcid, &library.p);
        // A library asked for by LIBID has to load, or the reason is reported. In a search by
        // name, one that does not load is passed over, because its name cannot be learned.
        if (FAILED(loaded) && libid) fail(loaded, "library " + std::string(wanted) + " does not load");
        // A name is known only once the library is loaded, so this search loads the registered
        // libraries one after another until one matches.
        if (FAILED(loaded) || (!libid && !same_name(library_name(library), wanted))) continue;
        std::string printed = print_type_library(library);
        // An answer carries no line break at its end, so the one after the last line is dropped.
        if (!printed.empty() && printed.back() == '\n') printed.pop_back();
        return printed;
    }
    fail(TYPE_E_LIBNOTREGISTERED, "no library " + std::string(wanted) + " is registered");
}

// `members EXPR`: the listing of what EXPR's object offers.
std::string members_of(Reader& reader, const Names& names) {
    const Expression expression = reader.expression();
    // Comes before the expression is worked out, so a line with something left over makes no
    // calls.
    reader.expect_end();
    std::string what = expression.name;
    for (const Step& step : expression.steps) what += "." + step.member;
    return member_listing(Evaluator(names).kept(expression), what);
}

}  // namespace

// The try covers the whole body, so a Failure from any depth ends up in the handler below. Other
// exceptions pass through to the caller.
Outcome AutomationScript::Run(std::string_view line) try {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') return {};
    Reader reader(line);
    // The space is part of the test, so a name such as waiting is not taken for the statement.
    if (line.starts_with("wait ")) {
        reader.identifier();
        return {true, wait_for(reader, names_)};
    }
    if (line.starts_with("members ")) {
        reader.identifier();
        return {true, members_of(reader, names_)};
    }
    // 8 is the length of "library " with its space.
    if (line.starts_with("library ")) return {true, library_print(line.substr(8))};
    if (std::string name = binding_name(reader); !name.empty()) {
        const std::string_view rest = reader.rest();
        // What follows either prefix is taken raw up to the end of the line, so it needs no quotes
        // and may contain signs that an expression would trip over.
        Kept kept{rest.starts_with("progid:")    ? create(trimmed(rest.substr(7)))
                  : rest.starts_with("moniker:") ? bind(trimmed(rest.substr(8)))
                                                 : CComVariant()};
        // An empty value means that neither prefix was there: create() and bind() return an object
        // or throw.
        if (kept.value.vt == VT_EMPTY) {
            const Expression expression = reader.expression();
            kept = Evaluator(names_).kept(expression);
            if (reader.identifier() == "as") {
                const std::string wanted = reader.identifier();
                if (wanted.empty()) syntax("an interface name is missing after 'as'");
                kept = as_interface(kept, wanted, name);
            }
            reader.expect_end();
        }
        std::string text = answer(kept);
        // The name is set last, so a line that fails leaves the earlier value of that name in
        // place.
        names_[name] = std::move(kept);
        return {true, text};
    }
    const Expression target = reader.expression();
    if (reader.accept('=')) {
        // put() takes the last step off the chain and so needs one. A line such as `a = 1` has
        // already been handled as a binding.
        if (target.steps.empty()) syntax("only a member of an object takes a value");
        const Expression assigned = reader.expression();
        reader.expect_end();
        Evaluator evaluator(names_);
        // The value is worked out before the owner of the target, and both only after the whole
        // line has been read.
        evaluator.put(target, evaluator.value(assigned));
        return {true, "ok"};
    }
    reader.expect_end();
    return {true, answer(Evaluator(names_).kept(target))};
} catch (const Failure& failure) {
    return {false, "failed " + hex(failure.result) + ": " + failure.text};
}

}  // namespace quor::com::automation
